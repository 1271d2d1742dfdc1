/*
 * Builds the settings section that shows the indexed folders, takes typed folders and offers
 * candidates, and keeps it in step with the search cache. Creation assembles the widgets, stores
 * their shared state on the section under one key, and runs the first update from the cache's
 * snapshot; later updates find the state through that key. What the user asks for becomes an
 * IndexCommand passed to run_index_command and does not touch the rows here. Rows change only when
 * update is called with a new set of roots.
 */
#include <algorithm>
#include <memory>

#include "tw-app/search/cache.hpp"
#include "tw-app/settings_page/indexed_folder_row.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr const char* kList = "tw-indexed-folder-list";

// Holds plain pointers without references of its own, so it is only usable while the section's
// widgets live. The section owns this struct as object data and deletes it when that data is
// dropped.
struct IndexedFolderList {
  TwSettingsGroup* group = nullptr;
  TwIndexSuggestions* suggestions = nullptr;
  // What the group showed last, compared by update to decide on a rebuild. It starts empty, which
  // agrees with the placeholder that create appends before the first update.
  std::vector<DescribedRoot> rows;
};

GtkWidget* empty_label() {
  GtkWidget* label = setting_description_label(
      translate("No folders are indexed. Add one below. Folders pinned to Quick access are indexed while “Index "
                "pinned folders automatically” is on."),
      "setting-description");
  gtk_widget_add_css_class(label, "empty-group");
  return label;
}

void add_typed_folder(TwSettingsPage* page, GtkEntry* entry) {
  // Not trimmed: the normaliser decides what the text names, and an empty one says why.
  IndexCommand command{IndexCommand::Kind::AddTypedFolder, gtk_editable_get_text(GTK_EDITABLE(entry)), {},
                       SettingsPage::origin(page)};
  run_index_command(page, std::move(command));
  // The command already holds its own copy of the text, so clearing here cannot alter it. The
  // entry is emptied whatever the outcome of the command.
  gtk_editable_set_text(GTK_EDITABLE(entry), "");
}

TwSettingsGroup* add_folder_group(TwSettingsPage* page) {
  TwSettingsGroup* group = SettingsGroup::create(translate("Add folders to the index"));
  TwSettingRow* row = SettingRow::create({"Add a folder",
                                          "A path relative to the folder you came from, or a share such as "
                                          "\\\\nas\\share.",
                                          "custom directory path local disk smb nas"});
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), translate("Add a folder: /home/you/Projects or \\\\nas\\share").c_str());
  set_accessible_name(entry, translate("Folder to cache"));
  gtk_widget_set_hexpand(entry, TRUE);
  gtk_editable_set_width_chars(GTK_EDITABLE(entry), 12);
  gtk_editable_set_max_width_chars(GTK_EDITABLE(entry), 36);
  GtkWidget* index = setting_button(translate("Index"), ButtonStyle::Accent);
  SettingRow::set_control(row, entry, false);
  SettingRow::set_control(row, index, true);
  SettingRow::keep_stacked(row);
  auto* weak = new WeakObject<TwSettingsPage>(page);
  // One handler serves both signals. For "clicked" the source is the button, which carries the
  // entry as "tw-entry"; for "activate" the source is the entry itself, where that lookup gives
  // null and the cast of source is used.
  auto run = +[](GtkWidget* source, gpointer data) {
    Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    auto* entry = GTK_ENTRY(g_object_get_data(G_OBJECT(source), "tw-entry"));
    add_typed_folder(page.get(), entry != nullptr ? entry : GTK_ENTRY(source));
  };
  // Borrowed pointer: the button takes no reference on the entry, so the two have to stay together
  // in this row.
  g_object_set_data(G_OBJECT(index), "tw-entry", entry);
  g_signal_connect_data(entry, "activate", G_CALLBACK(run), weak,
                        +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); },
                        GConnectFlags(0));
  // Needs a WeakObject of its own, since each connection deletes its data when it goes; sharing
  // the first one would free it twice.
  g_signal_connect_data(index, "clicked", G_CALLBACK(run), new WeakObject<TwSettingsPage>(page),
                        +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); },
                        GConnectFlags(0));
  SettingsGroup::append(group, row);
  SettingsGroup::update_visibility(group);
  return group;
}

}  // namespace

void IndexedFoldersPage::cache_folder(TwSettingsPage* page, std::string uri, std::string label) {
  run_index_command(page, {IndexCommand::Kind::AddFolder, std::move(uri), std::move(label), {}});
}

void IndexedFoldersPage::stop_caching_folder(TwSettingsPage* page, std::string uri) {
  // Sends RemoveFolder; StopIndexing is a separate kind of command.
  run_index_command(page, {IndexCommand::Kind::RemoveFolder, std::move(uri), {}, {}});
}

// The empty braces rely on the default kind, RefreshAll, so changing that default would change
// this call.
void IndexedFoldersPage::refresh_all(TwSettingsPage* page) { run_index_command(page, {}); }

TwSettingsSection* IndexedFoldersPage::create(TwSettingsPage* page) {
  TwSettingsSection* section = SettingsSection::create(
      "Indexed folders",
      "Check a folder to index the names and paths of its files and subfolders. SMB folders work too. File contents "
      "are never cached. Open a protected share and sign in before indexing it.",
      true);
  GtkBox* body = SettingsSection::body(section);
  auto* list = new IndexedFolderList;
  list->group = SettingsGroup::create(translate("Indexed folders"));
  SettingsGroup::append(list->group, empty_label());
  gtk_box_append(body, GTK_WIDGET(list->group));
  gtk_box_append(body, GTK_WIDGET(add_folder_group(page)));
  list->suggestions = IndexSuggestions::create(page);
  gtk_box_append(body, GTK_WIDGET(list->suggestions));
  gtk_box_append(body, settings_note("Info", translate("Local changes update the index after a short debounce. "
                                                       "Watching uses up to 8,192 directories; timed checks cover any "
                                                       "remaining ones. Disk roots skip system/temporary folders, "
                                                       "nested mounts and symlinks. Select each mounted volume "
                                                       "separately. Initial scans are limited to 1 million entries.")));
  // From here the section owns the list. This has to come before the update below, which reads the
  // list back from the section.
  g_object_set_data_full(G_OBJECT(section), kList, list, +[](gpointer data) { delete static_cast<IndexedFolderList*>(data); });
  std::vector<IndexRoot> roots;
  // With the cache gone or no snapshot yet, roots stays empty and the section opens with its
  // placeholder.
  if (auto cache = SettingsPage::context(page).search_cache.lock())
    if (auto snapshot = cache->roots_snapshot()) roots = snapshot->roots;
  update(section, SettingsPage::index_candidates(page), roots, page);
  return section;
}

void IndexedFoldersPage::update(TwSettingsSection* sub_page, const std::vector<IndexCandidate>& candidates,
                                const std::vector<IndexRoot>& roots, TwSettingsPage* page) {
  // The result is used without a null check, so sub_page must be a section made by create.
  auto* list = static_cast<IndexedFolderList*>(g_object_get_data(G_OBJECT(sub_page), kList));
  std::vector<IndexRoot> enabled;
  // Roots in any other caching state get no row, and do not keep their folder out of the
  // suggestions either.
  std::ranges::copy_if(roots, std::back_inserter(enabled),
                       [](const IndexRoot& root) { return root.caching == RootCaching::Enabled; });
  std::vector<IndexCandidate> offered;
  std::ranges::copy_if(candidates, std::back_inserter(offered), [&](const IndexCandidate& candidate) {
    return std::ranges::none_of(enabled, [&](const IndexRoot& root) {
      return without_trailing_slash(root.uri) == without_trailing_slash(candidate.uri);
    });
  });
  // Done ahead of the early return below, so a change in the candidates reaches the table even
  // when the rows stay the same.
  IndexSuggestions::set_candidates(list->suggestions, offered);
  // Takes the full candidates rather than offered, which has just lost the very entries that match
  // the enabled roots.
  std::vector<DescribedRoot> rows = describe_index_roots(enabled, candidates);
  // Scans report often; rows are rebuilt only when something shown changed.
  if (rows_shown_equal(rows, list->rows)) return;
  SettingsGroup::clear_rows(list->group);
  for (const DescribedRoot& row : rows) SettingsGroup::append(list->group, build_indexed_folder_row(row, page));
  // Clearing also took away any placeholder, so going from one folder to none has to add it again.
  if (rows.empty()) SettingsGroup::append(list->group, empty_label());
  // Moved only after the last use of rows, and only on a rebuild, so the stored list keeps
  // matching the widgets on screen.
  list->rows = std::move(rows);
  // The rows are new widgets, so the page's narrow layout has to be applied to them again.
  SettingsPage::apply_narrow_layout(page);
}

}  // namespace tw
