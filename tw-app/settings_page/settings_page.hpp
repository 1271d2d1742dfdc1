// The Settings page of a window. Signals "back-to-files" (no arguments): the user leaves it;
// "message" (one text): a sentence to show the user, such as a failed write; "finished" (one
// text): a task of the page completed, shown only while the user wants such notes.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/settings_page/settings_target.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/search/index_root.hpp"
#include "tw-core/settings/model/preferences.hpp"
#include "tw-core/settings/model/settings.hpp"
#include "tw-core/search/service.hpp"
#include "tw-core/update/passwordless.hpp"

G_BEGIN_DECLS
#define TW_TYPE_SETTINGS_PAGE (tw_settings_page_get_type())
G_DECLARE_FINAL_TYPE(TwSettingsPage, tw_settings_page, TW, SETTINGS_PAGE, GtkBox)
G_END_DECLS

typedef struct _TwStatusCard TwStatusCard;
typedef struct _TwSettingsSection TwSettingsSection;
typedef struct _TwCategoryRow TwCategoryRow;

namespace tw {

class SearchCache;
struct IndexCandidate;
struct DefaultAppsService;

using SettingsSaveResult = std::expected<void, SettingsError>;
// The imported settings' locations that are not on this computer.
using SettingsImportResult = std::expected<ImportReport, SettingsError>;

// What the page reaches through its window: the application context's services.
struct SettingsContext {
  std::weak_ptr<SearchCache> search_cache;
  // The Quick access folders of the current settings.
  std::function<std::vector<PinRecord>()> quick_access_folders;
  // The stored preferences, and a change of some of them queued on the settings store; the
  // completion hears how the save went, on the main context.
  std::function<Preferences()> preferences;
  std::function<void(PreferencesPatch, std::function<void(const SettingsSaveResult&)>)> change_preferences;
  // A copy of the whole settings document, for an export.
  std::function<SettingsData()> settings_data;
  // Replaces the settings by an exported text in one transaction.
  std::function<void(std::string, std::function<void(const SettingsImportResult&)>)> import_settings;
  // Edits the stored view options in one settings transaction, on the record it reads.
  std::function<void(std::function<void(ViewOptions&)>, std::function<void(const SettingsSaveResult&)>)> change_view_options;
  // Edits the stored custom shortcuts in one settings transaction, on the map it reads; the
  // completion hears false (and nothing is written) when the edit would pass the store's limit.
  std::function<void(std::function<void(ShortcutMap&)>, std::function<void(const SettingsSaveResult&, bool)>)>
      change_custom_shortcuts;
  // Sets or (with none) removes the custom icon of a file kind or ending in one transaction.
  std::function<void(std::string, std::optional<std::string>, std::function<void(const SettingsSaveResult&)>)>
      set_file_icon;
  // The window's skin (a TwSkin), which the Appearance rows make follow the stored look.
  Ref<GObject> skin;
  // Gives the menu button the window menu of its window, rebuilt each time it opens.
  std::function<void(GtkMenuButton*)> attach_window_menu;
  // The keys of accelerator names as people read them.
  std::function<std::vector<std::string>(const std::vector<std::string>&)> key_labels;
  // Turns Pure Windows mode on or off in one settings transaction.
  std::function<void(bool, std::function<void(const SettingsSaveResult&)>)> set_windows_mode;
  // The desktop integration that Default apps reads and changes.
  std::shared_ptr<DefaultAppsService> default_apps;
  // The application's updates (a TwUpdates), whose state About shows.
  Ref<GObject> updates;
  // Only a build that installs its own updates offers them without a password; the change asks
  // for an administrator and `done` hears whether it failed and the state that holds after it.
  std::optional<PasswordlessSupport> passwordless;
  std::function<void(const PasswordlessSupport&, bool, std::function<void(bool failed, bool enabled)>)>
      set_passwordless;
  // Objects and their signals (without arguments) after which every bound control is read again.
  std::vector<std::pair<Ref<GObject>, const char*>> refresh_signals;
};

class SettingsPage {
 public:
  static GtkButton* back_button(TwSettingsPage* page);
  static GtkSearchEntry* search_entry(TwSettingsPage* page);

  // The window binds its page once, when it is created.
  static void bind(TwSettingsPage* page, SettingsContext context);
  // A page used before its window bound it is a program fault.
  [[nodiscard]] static const SettingsContext& context(TwSettingsPage* page);
  // Runs the job on the main context with the page's context, unless the page is gone by then.
  static void spawn_context_job(TwSettingsPage* page, std::move_only_function<void(TwSettingsPage*, const SettingsContext&)> job);

  // Set while code puts stored values into controls; control handlers ignore changes then.
  [[nodiscard]] static bool syncing_controls(TwSettingsPage* page);
  static void set_syncing_controls(TwSettingsPage* page, bool syncing);
  // The stored preferences as a refresher shows them: during a reload every refresher reads the
  // same copy. The reference holds until the next call.
  [[nodiscard]] static const Preferences& preferences(TwSettingsPage* page);
  // Callbacks run, in order, whenever the page reloads its values.
  static void add_value_refresher(TwSettingsPage* page, std::function<void()> refresher);
  // Runs like those, handed the page, while each of `controls` exists. The page holds the
  // refresher and watches the controls, so the refresher may keep plain pointers to them.
  static void add_control_refresher(TwSettingsPage* page, std::initializer_list<gpointer> controls,
                                    std::function<void(TwSettingsPage*)> refresher);
  static void reload_values(TwSettingsPage* page);
  // Runs, in order, each time the page is mapped.
  static void add_map_hook(TwSettingsPage* page, std::function<void()> hook);
  // A handler on an object outside the page, disconnected when the page goes.
  static void keep_connection(TwSettingsPage* page, GObject* source, gulong handler);

  static void emit_message(TwSettingsPage* page, const std::string& text);
  // Saves a change of one row; a failure is told through "message", and every page of every
  // window reads its controls again once the change is saved.
  static void change_setting(TwSettingsPage* page, PreferencesPatch patch);
  // Changes the stored view options; told like a changed setting.
  static void change_view_options(TwSettingsPage* page, std::function<void(ViewOptions&)> edit);
  // Turns Pure Windows mode on or off; told like a changed setting.
  static void set_windows_mode(TwSettingsPage* page, bool on);
  // A failed save, told while the page (may be null) still exists.
  static void report_save_result(TwSettingsPage* page, const SettingsSaveResult& result);
  // Narrow exactly while the window is at most 960 pixels wide.
  static void set_narrow(TwSettingsPage* page, bool narrow);
  [[nodiscard]] static bool narrow(TwSettingsPage* page);
  // Every row built so far takes the page's width rule; builders call it after adding rows.
  static void apply_narrow_layout(TwSettingsPage* page);
  static void emit_finished(TwSettingsPage* page, const std::string& text);

  // Builds what lies below the page once; everything that shows something calls it first.
  static void build_pages(TwSettingsPage* page);
  // Wraps a section for the stack under that name; returns the wrapping box.
  static GtkBox* add_stack_page(TwSettingsPage* page, const char* name, TwSettingsSection* section);
  // Shows the page built; with a target, the search emptied and the target shown.
  static void open(TwSettingsPage* page, std::optional<SettingsTarget> target);
  // A launch request's search text (empty empties the field).
  static void set_search_text(TwSettingsPage* page, const std::string& text);
  // The category or sub-page shown while no search runs.
  [[nodiscard]] static SettingsTarget target(TwSettingsPage* page);

  // The folder the user came to Settings from, the candidates and the roots of the index.
  static void update_cache_folder_row(TwSettingsPage* page, const std::vector<IndexCandidate>& candidates,
                                      const std::vector<IndexRoot>& roots, std::optional<std::string> origin);
  [[nodiscard]] static std::optional<std::string> origin(TwSettingsPage* page);
  // The candidates the window handed over last.
  [[nodiscard]] static const std::vector<IndexCandidate>& index_candidates(TwSettingsPage* page);
  // The status card at the head of the Search category.
  [[nodiscard]] static TwStatusCard* search_status_card(TwSettingsPage* page);
  // The Instant search group, or null when it was not built.
  [[nodiscard]] static struct InstantSearchGroup* instant_search(TwSettingsPage* page);
};

// Which page of the stack is shown: the target's own page, or the search results.
class SettingsNavigation {
 public:
  // Stores the target and shows it; during a search the results stay, scrolled to the category.
  static void show(TwSettingsPage* page, SettingsTarget target);
  // From a sub-page to its category, or out of a search; true when there was nothing to leave.
  static bool back(TwSettingsPage* page);
  // The category list marks the target's category, or nothing while a search runs.
  static void sync_category_selection(TwSettingsPage* page);
  [[nodiscard]] static TwSettingsSection* section_of(TwSettingsPage* page, SettingsCategory category);
  [[nodiscard]] static TwSettingsSection* subpage_section(TwSettingsPage* page, SettingsSubpage subpage);
  [[nodiscard]] static std::vector<TwCategoryRow*> category_rows(TwSettingsPage* page);
  [[nodiscard]] static GtkScrolledWindow* shown_scroller(TwSettingsPage* page);
  static void focus_shown_page(TwSettingsPage* page);
  static void focus_selected_category(TwSettingsPage* page);
  // The name of the stack page shown.
  [[nodiscard]] static std::string shown(TwSettingsPage* page);
};

// Scrolls the target's top to 24 pixels below the top of the view once the page is laid out;
// nothing happens when the target has gone by then.
void scroll_into_view(GtkScrolledWindow* scroller, GtkWidget* target);

// Syncing set for a scope, restored afterwards.
class SyncingControls {
 public:
  explicit SyncingControls(TwSettingsPage* page) : page_(page), was_(SettingsPage::syncing_controls(page)) {
    SettingsPage::set_syncing_controls(page, true);
  }
  ~SyncingControls() { SettingsPage::set_syncing_controls(page_, was_); }
  SyncingControls(const SyncingControls&) = delete;
  SyncingControls& operator=(const SyncingControls&) = delete;

 private:
  TwSettingsPage* page_;
  bool was_;
};

}  // namespace tw
