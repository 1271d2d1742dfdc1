// The Search category's "Instant search" group: what the search cache indexes, and the
// indexed-folders sub-page behind its "Manage…" button.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/settings_page/choice_list.hpp"
#include "tw-app/settings_page/index_candidates.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

// The sub-page listing the indexed folders, each with a check that turns its caching on or off.
class IndexedFoldersPage {
 public:
  [[nodiscard]] static TwSettingsSection* create(TwSettingsPage* page);
  static void update(TwSettingsSection* sub_page, const std::vector<IndexCandidate>& candidates,
                     const std::vector<IndexRoot>& roots, TwSettingsPage* page);
  // The commands: caching a folder (with its label) or turning its caching off; each shows
  // a failure through the page's message.
  static void cache_folder(TwSettingsPage* page, std::string uri, std::string label);
  static void stop_caching_folder(TwSettingsPage* page, std::string uri);
  // Every cached folder is scanned again.
  static void refresh_all(TwSettingsPage* page);
};

struct CacheFolderRow {
  TwSettingRow* row = nullptr;
  GtkSwitch* switch_ = nullptr;
  std::optional<IndexCandidate> candidate;
};

// Shared by the frequent switch's handler and its read and write tasks.
struct FrequentSwitchState {
  unsigned change_count = 0;
  bool writing = false;
};

struct InstantSearchGroup {
  TwSettingsGroup* group = nullptr;
  CacheFolderRow cache_folder;
  GtkSwitch* pin_switch = nullptr;
  GtkSwitch* frequent_switch = nullptr;
  GtkSwitch* watch_switch = nullptr;
  TwChoiceList* interval = nullptr;
  std::shared_ptr<FrequentSwitchState> frequent = std::make_shared<FrequentSwitchState>();

  static void update_cache_folder_row(InstantSearchGroup& group, TwSettingsPage* page,
                                      const std::vector<IndexCandidate>& candidates, const std::vector<IndexRoot>& roots,
                                      const std::optional<std::string>& origin);
  static void clear_cache_folder_row(InstantSearchGroup& group);
};

// Built once with the page: the Cache this folder row cleared, the pinned switch on, and the
// pinned and frequent switches' refreshers registered.
[[nodiscard]] std::unique_ptr<InstantSearchGroup> build_instant_search_group(TwSettingsPage* page);

}  // namespace tw
