#include <algorithm>

#include "tw-app/search/cache.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr const char* kGroup = "tw-indexed-folders-group";

// Runs a command of the search cache for the page; a failure shows through its message.
void run_cache_command(TwSettingsPage* page, std::move_only_function<void(SearchCache&, SearchCache::Done)> command) {
  SettingsPage::spawn_context_job(page, [command = std::move(command)](TwSettingsPage* page,
                                                                       const SettingsContext& context) mutable {
    WeakObject<TwSettingsPage> weak(page);
    SearchCache::Done shown = [weak](SearchCacheResult<void> done) {
      if (done) return;
      if (Ref<TwSettingsPage> page = weak.lock()) SettingsPage::emit_message(page.get(), done.error().message());
    };
    std::shared_ptr<SearchCache> cache = context.search_cache.lock();
    if (!cache) return shown(std::unexpected(SearchCacheError{SearchCacheError::NotRunning{}}));
    command(*cache, std::move(shown));
  });
}

void run_root_command(TwSettingsPage* page, std::string uri, std::string label, bool disable) {
  run_cache_command(page, [uri = std::move(uri), label = std::move(label), disable](SearchCache& cache,
                                                                                    SearchCache::Done shown) mutable {
    cache.add_root(std::move(uri), std::move(label), disable, std::move(shown));
  });
}

// One folder of the list: checked while it is cached.
TwSettingRow* folder_row(TwSettingsPage* page, const std::string& uri, const std::string& label, bool enabled) {
  Ref<GFile> file = Ref<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
  char* shown = g_file_get_parse_name(file.get());
  TwSettingRow* row = SettingRow::create_described({label.empty() ? std::string(shown) : label, shown, ""});
  g_free(shown);
  GtkCheckButton* check = GTK_CHECK_BUTTON(gtk_check_button_new());
  gtk_check_button_set_active(check, enabled);
  gtk_accessible_update_property(GTK_ACCESSIBLE(check), GTK_ACCESSIBLE_PROPERTY_LABEL, uri.c_str(), -1);
  g_object_set_data_full(G_OBJECT(check), "tw-uri", g_strdup(uri.c_str()), g_free);
  g_object_set_data_full(G_OBJECT(check), "tw-label", g_strdup(label.c_str()), g_free);
  g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkCheckButton* check, TwSettingsPage* page) {
    if (SettingsPage::syncing_controls(page)) return;
    const char* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(check), "tw-uri"));
    const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(check), "tw-label"));
    if (gtk_check_button_get_active(check))
      IndexedFoldersPage::cache_folder(page, uri, label);
    else
      IndexedFoldersPage::stop_caching_folder(page, uri);
  }), page);
  SettingRow::set_control(row, GTK_WIDGET(check));
  return row;
}

}  // namespace

void IndexedFoldersPage::cache_folder(TwSettingsPage* page, std::string uri, std::string label) {
  run_root_command(page, std::move(uri), std::move(label), false);
}

void IndexedFoldersPage::stop_caching_folder(TwSettingsPage* page, std::string uri) {
  run_root_command(page, std::move(uri), "", true);
}

void IndexedFoldersPage::refresh_all(TwSettingsPage* page) {
  run_cache_command(page, [](SearchCache& cache, SearchCache::Done shown) {
    cache.refresh_roots(std::nullopt, std::move(shown));
  });
}

TwSettingsSection* IndexedFoldersPage::create(TwSettingsPage* page) {
  TwSettingsSection* section = SettingsSection::create(
      "Indexed folders",
      "Check a folder to index the names and paths of its files and subfolders. SMB folders work too. File contents are never cached. Open a protected share and sign in before indexing it.",
      true);
  TwSettingsGroup* group = SettingsGroup::create("");
  gtk_box_append(SettingsSection::body(section), GTK_WIDGET(group));
  g_object_set_data(G_OBJECT(section), kGroup, group);
  std::vector<IndexRoot> roots;
  if (auto cache = SettingsPage::context(page).search_cache.lock())
    if (auto snapshot = cache->roots_snapshot()) roots = snapshot->roots;
  update(section, SettingsPage::index_candidates(page), roots, page);
  return section;
}

void IndexedFoldersPage::update(TwSettingsSection* sub_page, const std::vector<IndexCandidate>& candidates,
                                const std::vector<IndexRoot>& roots, TwSettingsPage* page) {
  auto* group = TW_SETTINGS_GROUP(g_object_get_data(G_OBJECT(sub_page), kGroup));
  SyncingControls syncing(page);
  SettingsGroup::clear_rows(group);
  for (const IndexRoot& root : roots)
    SettingsGroup::append(group, folder_row(page, root.uri, root.label, root.caching == RootCaching::Enabled));
  for (const IndexCandidate& candidate : candidates) {
    const bool listed = std::ranges::any_of(roots, [&](const IndexRoot& root) {
      return without_trailing_slash(root.uri) == without_trailing_slash(candidate.uri);
    });
    if (!listed) SettingsGroup::append(group, folder_row(page, candidate.uri, candidate.label, false));
  }
  SettingsPage::apply_narrow_layout(page);
}

}  // namespace tw
