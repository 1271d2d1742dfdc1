// The settings page's fields, shared by the files of the page itself (shell, building,
// navigation, search); nothing outside this folder includes it.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/settings_page/index_candidates.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/search_query.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

// One refresher of the page's values and the controls it shows. Their weak notifies clear them
// here, so a reload sees on the main thread, without taking a lock per object, which refreshers
// still have their controls: a reload runs hundreds of refreshers in every open window.
class ValueRefresher {
 public:
  explicit ValueRefresher(std::function<void()> run) : run_(std::move(run)) {}
  ValueRefresher(std::initializer_list<gpointer> controls, std::function<void(TwSettingsPage*)> show);
  ValueRefresher(const ValueRefresher&) = delete;
  ValueRefresher& operator=(const ValueRefresher&) = delete;
  ~ValueRefresher();

  // Nothing once one of its controls is gone.
  void run(TwSettingsPage* page) const;

 private:
  static void forget(gpointer data, GObject* gone);

  std::function<void()> run_;
  std::function<void(TwSettingsPage*)> show_;
  std::vector<GObject*> controls_;
  bool lost_ = false;
};

struct SettingsPageState {
  std::optional<SettingsContext> context;
  bool syncing_controls = false;
  std::vector<std::unique_ptr<ValueRefresher>> refreshers;
  // One read of the stored preferences for all refreshers of a reload; the last read otherwise.
  std::optional<Preferences> reload_preferences;
  Preferences read_preferences;
  std::vector<std::function<void()>> map_hooks;
  std::optional<std::string> origin;
  std::vector<IndexCandidate> candidates;
  std::vector<IndexRoot> roots;
  SettingsTarget target;
  std::unique_ptr<InstantSearchGroup> instant_search;
  TwStatusCard* search_status = nullptr;
  // By category and by sub-page, in their declaration order.
  std::array<TwSettingsSection*, kSettingsCategoryIds.size()> category_sections{};
  std::array<GtkBox*, kSettingsCategoryIds.size()> category_pages{};
  std::array<TwSettingsSection*, kSettingsSubpages.size()> subpage_sections{};
  GtkBox* results_box = nullptr;
  GtkLabel* match_count = nullptr;
  SearchQuery query;
  // A search shown a part per frame: the next section and body item to apply the query to,
  // and the frame callback that goes on with them.
  struct Staging {
    std::size_t section = 0;
    GtkWidget* item = nullptr;
    bool pending = false;
    guint tick = 0;
  } staging;
  std::vector<std::pair<Ref<GObject>, gulong>> connections;
  bool built = false;
  bool narrow = false;
};

}  // namespace tw

struct _TwSettingsPage {
  GtkBox parent_instance;
  GtkBox* navigation;
  GtkLabel* heading;
  GtkLabel* subtitle;
  GtkSearchEntry* search;
  GtkListBox* category_list;
  GtkButton* back;
  GtkImage* back_glyph;
  GtkStack* views;
  tw::SettingsPageState* state;
};

namespace tw {

// A search is active while the query holds a word.
[[nodiscard]] bool search_active(TwSettingsPage* page);

// The category pages and sub-pages, made once by the page's build (in building.cpp).
[[nodiscard]] std::array<TwSettingsSection*, kSettingsCategoryIds.size()> build_settings_categories(
    TwSettingsPage* page);
[[nodiscard]] std::array<TwSettingsSection*, kSettingsSubpages.size()> build_settings_subpages(
    TwSettingsPage* page);

}  // namespace tw
