// The window's side of file command availability: what the snapshot reads from the window.
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/actions/selection_ops.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/paste.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/recycle_bin_place.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {

std::optional<std::string> current_folder_uri(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr || FolderPane::of(pane).state() != PaneState::Landing) return std::nullopt;
  return selected_quick_access_folder(FolderPane::of(pane).landing());
}

bool home_favourites_shown(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  GtkBox* landing = pane != nullptr ? FolderPane::of(pane).landing() : nullptr;
  return landing != nullptr && gtk_widget_has_css_class(GTK_WIDGET(landing), "home-favorites-shown");
}

namespace {

// What the selected entries of the shown folder say of themselves: a share root or an item no
// file operation takes, an item read-only by where it lies (a snapshot, an archive, a cloud
// drive), a Recent files row.
void add_selected_item_facts(BrowserWindow& window, FileCommandState& state) {
  TwFolderPane* pane = active_pane(window);
  // A pane given back to the pool, or one showing a landing page, keeps a stale selection.
  if (state.selected == 0 || pane == nullptr || !FolderPane::of(pane).attached() ||
      FolderPaneWidget::shown_selection(pane) == nullptr)
    return;
  const auto snapshots = window_snapshot_sources(window);
  for (TwFileItem* item : FolderPane::of(pane).model().selected_items()) {
    const Entry& entry = file_item::entry(item).entry;
    const AddressFacts& facts = file_item::address_facts(item);
    if (facts.smb_share_root || (!entry.meta.recent_target && (entry.is_virtual || !entry.can_operate)))
      state.non_file_selected = true;
    if (facts.read_only_by_path || is_snapshot_address(snapshots, entry.uri)) state.read_only_selected = true;
    if (facts.recent_row) state.recent_selected = true;
  }
}

}  // namespace

FileCommandState command_context(BrowserWindow& window, std::vector<std::string>* selected_out) {
  FileCommandState state;
  const std::string location = window.current_location();
  const bool page = location.empty() || location.starts_with("tw:");
  state.in_archive = location.starts_with("tw-zip:");
  state.archive_editable = state.in_archive && archive_folder_accepts_changes(location);
  state.in_recycle_bin = location == "trash:///";
  if (const auto split = address_scheme(location)) state.cloud = location_scheme_kind(split->scheme) == SchemeKind::Cloud;
  // A folder of a known snapshot takes nothing: the job's write guard would refuse it after the
  // choice. A failed listing takes no new item, but keeps Paste on, so that the paste says why
  // it cannot go there.
  state.accepts_items = location_accepts_new_items(window_snapshot_sources(window), location);
  state.can_add = state.accepts_items && !shows_unwritable_listing(window);
  state.folder_read_only = folder_read_only(window, location);
  state.searching = SearchBox::has_search_text(window.parts().search_box);
  auto selected = selected_item_addresses(window);
  state.selected = selected.size();
  // Members of an archive that cannot be rewritten can be copied out, not changed.
  state.read_only_selected = state.in_archive && !state.archive_editable && state.selected > 0;
  for (const std::string& address : selected) {
    if (address.starts_with("tw:")) state.non_file_selected = true;
    if (address.starts_with("recent:")) state.recent_selected = true;
  }
  add_selected_item_facts(window, state);
  // Only a chosen Quick access tile is a folder the commands act on without a selection; it is a
  // home favourite only while the favourites are shown.
  if (page && current_folder_uri(window)) {
    state.current_folder = true;
    state.home_favourite = home_favourites_shown(window);
  }
  // Copy takes the chosen drive tiles; a phone or camera alone is no drive to copy.
  state.drive_selected = page && !without_device_locations(this_pc_tile_addresses(window)).empty();
  if (TwFolderPane* pane = active_pane(window)) state.has_items = FolderPane::of(pane).item_count() > 0;
  // The bin's own listing may not be shown (a test view, a search): ask the bin itself then.
  // A search that matches nothing leaves the bin as full as it is.
  if (state.in_recycle_bin && !state.has_items)
    state.has_items = state.selected > 0 || (state.searching && recycle_bin_count(window) > 0);
  FileOperations& journal = window_journal(window);
  state.undo_available = journal.next_step_caption(JournalDirection::Undo).has_value();
  state.redo_available = journal.next_step_caption(JournalDirection::Redo).has_value();
  state.other_file_manager_commands = window.preferences_snapshot().linux_file_manager_commands;
  state.clipboard = clipboard_kind(window);
  if (selected_out != nullptr) *selected_out = std::move(selected);
  return state;
}

bool shows_unwritable_listing(BrowserWindow& window) {
  if (const TabState* tab = window.tabs().active_tab(); tab != nullptr && tab->load.error) return true;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr || FolderPane::of(pane).state() != PaneState::Empty) return false;
  GtkLabel* notice = FolderPane::of(pane).empty_page().message;
  return notice != nullptr && gtk_widget_get_visible(GTK_WIDGET(notice));
}

bool command_allowed(BrowserWindow& window, FileCommand command) {
  FileCommandState state = FileCommandState::with_jobs(command_context(window), command, running_job_count(window));
  return FileCommandState::allows(state, command);
}

}  // namespace tw
