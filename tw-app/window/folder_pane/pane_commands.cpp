/*
 * Carries out window commands on the active pane's items: starting outside tools, opening tabs,
 * moving the focus, copying and cutting, and naming the place that follows a removal. The commands
 * fetch the active pane at the time of the call and do nothing without one. Outside tools go
 * through one path, from a list of desktop ids to an application, then to a list of files and
 * GIO's launch, with failures shown as a toast. Item pointers taken from the model are borrowed,
 * so results meant to last are copied out as entries or addresses.
 */
#include "tw-app/window/folder_pane/pane_commands.hpp"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <array>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/file_drop/archive_copies.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

constexpr std::array<const char*, 4> kCompareTools = {"org.gnome.Meld.desktop",
                                                      "org.kde.kompare.desktop",
                                                      "org.kde.kdiff3.desktop", "diffuse.desktop"};
constexpr std::array<const char*, 3> kSearchTools = {
    "org.kde.kfind.desktop", "org.xfce.Catfish.desktop", "gnome-search-tool.desktop"};

}  // namespace

std::span<const char* const> external_tool_ids(ExternalTool tool) {
  if (tool == ExternalTool::Compare) return kCompareTools;
  return kSearchTools;
}

GAppInfo* find_external_tool(ExternalTool tool) {
  for (const char* id : external_tool_ids(tool)) {
    // This gives null when no desktop file of that id is installed, so the loop simply goes on to
    // the next id.
    GDesktopAppInfo* info = g_desktop_app_info_new(id);
    if (info == nullptr) continue;
    if (g_app_info_supports_files(G_APP_INFO(info)) || g_app_info_supports_uris(G_APP_INFO(info)))
      return G_APP_INFO(info);
    // The constructor handed over a reference; an application that takes neither files nor
    // addresses must give it back before the next one is tried.
    g_object_unref(info);
  }
  return nullptr;
}

GError* launch_app_info(GAppInfo* app, const std::vector<Ref<GFile>>& files,
                        GAppLaunchContext* context) {
  GList* list = nullptr;
  // Walking backwards and prepending keeps the files in their given order without searching for
  // the list's end each time. The list borrows the file objects, so freeing it later drops the
  // links alone, and `files` must live until the launch returns.
  for (auto it = files.rbegin(); it != files.rend(); ++it) list = g_list_prepend(list, it->get());
  GError* error = nullptr;
  g_app_info_launch(app, list, context, &error);
  g_list_free(list);
  return error;
}

GError* launch_with_addresses(GAppInfo* app, const std::vector<std::string>& addresses,
                              GtkWidget* widget) {
  std::vector<Ref<GFile>> files;
  // This GIO call takes both addresses with a scheme and plain paths, so callers may pass either.
  for (const std::string& address : addresses)
    files.push_back(adopt(g_file_new_for_commandline_arg(address.c_str())));
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(widget));
  GError* error = launch_app_info(app, files, G_APP_LAUNCH_CONTEXT(context));
  g_object_unref(context);
  return error;
}

void launch_external_tool(BrowserWindow& window, ExternalTool tool,
                          const std::vector<std::string>& addresses) {
  // The reference from the search is adopted here, so the early return and the normal end both
  // release it.
  Ref<GAppInfo> app = adopt(find_external_tool(tool));
  if (!app)
    return window.show_toast(
        tool == ExternalTool::Compare
            ? translate("No file comparison tool is installed. Install Meld to compare files.")
            : translate("No search tool is installed."));
  if (GError* error = launch_with_addresses(app.get(), addresses, GTK_WIDGET(window.widget()))) {
    window.show_toast(system_error_from_glib(error).text());
    g_error_free(error);
  }
}

void compare_selected_files(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  const std::vector<std::string> addresses =
      uris_of_items(FolderPane::of(pane).model().selected_items());
  if (addresses.size() == 2) launch_external_tool(window, ExternalTool::Compare, addresses);
}

void search_in_folder(BrowserWindow& window) {
  const std::string address = window.current_location();
  // Pages that are not folders have no place to search, and neither has an empty address; both end
  // quietly without starting the tool.
  if (address.empty() || classify_location_text(address) != PageKind::Folder) return;
  launch_external_tool(window, ExternalTool::Search, {address});
}

void open_selection_in_tabs(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  // The addresses are gathered before the first tab opens, so the pane and its positions are not
  // read again while the window changes.
  std::vector<std::string> addresses;
  for (guint position : FolderPane::of(pane).selected_positions())
    if (auto address = navigable_address_at(pane, position)) addresses.push_back(std::move(*address));
  // Each opens behind the current tab; a failure shows in the toast and the rest still open.
  for (const std::string& address : addresses) window.open_address(address, true);
}

void focus_items_from_search(BrowserWindow& window, bool select_first) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  FolderPane& folder = FolderPane::of(pane);
  // A search that found nothing has no item to go to: the keys stay in the box, the words
  // selected, so that the next ones typed replace them instead of going nowhere.
  TwSearchBox* box = window.parts().search_box;
  if (folder.item_count() == 0 && box != nullptr && SearchBox::has_search_text(box)) {
    GtkWidget* entry = GTK_WIDGET(SearchBox::entry(box));
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    return;
  }
  // The focus moves before the count is looked at, so a pane without items still takes the keys
  // from the search box.
  folder.focus_items();
  if (folder.item_count() == 0) return;
  // This copy is taken before anything is selected. If it is empty the target is position 0,
  // whether or not that item has just been selected, and the last call moves focus and scroll
  // without touching the selection.
  const std::vector<guint> selected = folder.selected_positions();
  if (selected.empty() && select_first)
    select_exactly(folder.model().selection(), std::vector<guint>{0});
  select_focus_scroll(pane, selected.empty() ? 0 : selected.front(), false);
}

void search_box_leaves_to_items(BrowserWindow& window) { focus_items_from_search(window, false); }

void context_menu_closed_focus(BrowserWindow& window, GtkWidget* remembered) {
  if (remembered == nullptr) return;
  // Drawable means visible and mapped. A widget that was hidden or whose view was switched cannot
  // usefully take the focus, so its column decides instead.
  if (gtk_widget_is_drawable(remembered)) {
    gtk_widget_grab_focus(remembered);
    return;
  }
  const BrowserWindowParts& parts = window.parts();
  std::optional<PaneSide> side;
  if (parts.start_pane_column != nullptr && gtk_widget_is_ancestor(remembered, GTK_WIDGET(parts.start_pane_column)))
    side = PaneSide::Start;
  else if (parts.end_pane_column != nullptr && gtk_widget_is_ancestor(remembered, GTK_WIDGET(parts.end_pane_column)))
    side = PaneSide::End;
  // A remembered widget outside both pane columns, or one no longer in the window's tree, gives no
  // side, and the focus stays where it is.
  if (!side) return;
  if (TwFolderPane* pane = PanePool::of(window).current_pane(*side)) FolderPane::of(pane).focus_items();
}

namespace {

std::optional<std::string> focused_sidebar_address(BrowserWindow& window) {
  TwSidebar* sidebar = window.parts().sidebar;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  if (sidebar == nullptr || focus == nullptr || !gtk_widget_is_ancestor(focus, GTK_WIDGET(sidebar))) return std::nullopt;
  const std::optional<SidebarEntry> entry = Sidebar::focused_entry(sidebar);
  const std::string* address = entry ? entry->address() : nullptr;
  // The program's own pages (This PC, the gallery, ...) are no folder to copy: on their rows, as
  // on headings, tags and searches, the pane's selection is copied.
  if (address == nullptr || address->empty() || address->starts_with("tw:")) return std::nullopt;
  return *address;
}

bool is_recycle_bin(std::string_view address) {
  if (address.ends_with('/')) address.remove_suffix(1);
  return address == "trash://";
}

// A share root, or an item that no file operation takes (virtual, or listed as not operable).
bool inoperable(TwFileItem* item) {
  const Entry& e = file_item::entry(item).entry;
  if (file_item::address_facts(item).smb_share_root) return true;
  // A Recent row stands for a target elsewhere, so it passes before its own virtual and operable
  // marks are read. The share root test above still applies to it.
  if (e.meta.recent_target) return false;
  return e.is_virtual || !e.can_operate;
}

}  // namespace

// The window's class is settled before the panes are visited, because each pane reads it back.
// With "item-checks-wait" set and Ctrl up, "checks-on-ctrl" is added and the boxes hide; holding
// Ctrl removes it and they show.
void refresh_item_checks(BrowserWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  const bool waiting = gtk_widget_has_css_class(widget, "item-checks-wait") && !gtk_widget_has_css_class(widget, "ctrl-held");
  if (waiting) gtk_widget_add_css_class(widget, "checks-on-ctrl");
  else gtk_widget_remove_css_class(widget, "checks-on-ctrl");
  for (TwFolderPane* pane : window.panes()) refresh_pane_item_checks(window, pane);
}

void refresh_pane_item_checks(BrowserWindow& window, TwFolderPane* pane) {
  // A pane without cell owners has no cells to tell, and is passed over.
  if (const auto owners = FolderPaneWidget::cell_owners(pane)) {
    const bool waiting = gtk_widget_has_css_class(GTK_WIDGET(window.widget()), "checks-on-ctrl");
    owners->set_check_boxes_shown(!waiting);
    // A box drawn clear must not catch the press meant for its item.
    owners->set_item_checks_take_clicks(!waiting);
  }
}

// Tries the possible sources in a fixed order: sidebar place or This PC tiles, a chosen home page
// tile, then the pane's selection. The first that applies ends the call even when it copies
// nothing, so a refused cut never falls through to a selection the user was not looking at.
void copy_selection_action(BrowserWindow& window, bool cut) {
  std::vector<std::string> places;
  if (auto address = focused_sidebar_address(window)) places.push_back(*address);
  else places = this_pc_tile_addresses(window);
  if (!places.empty()) {
    // Places in lists are copied as items; cutting a place would move a drive or a pin.
    places = without_device_locations(std::move(places));
    if (!cut && !places.empty()) copy_items_to_clipboard(window, ClipboardMode::Copy, places);
    // This return stands outside the test above: a cut, or a list that became empty by filtering,
    // must not go on to the pane's items.
    return;
  }
  // A Quick access tile chosen on the home page stands for its folder, whichever road asks.
  if (auto folder = current_folder_uri(window)) {
    // Cut takes the tile only while the page shows its favourites.
    if (cut && !home_favourites_shown(window)) return;
    copy_items_to_clipboard(window, cut ? ClipboardMode::Move : ClipboardMode::Copy, {*folder});
    return;
  }
  if (is_recycle_bin(window.current_location())) return;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  if (FolderPaneWidget::shown_selection(pane) == nullptr) {
    // A view of plain files that is not the pane's own has no item facts to check.
    if (auto selected = selected_item_addresses(window); !selected.empty())
      copy_items_to_clipboard(window, cut ? ClipboardMode::Move : ClipboardMode::Copy, selected);
    return;
  }
  const std::vector<TwFileItem*> items = FolderPane::of(pane).model().selected_items();
  if (items.empty()) return;
  // One Recent row in the selection is enough to refuse the whole cut, here without a message.
  // Copying such rows goes on.
  if (cut && std::ranges::any_of(items, [](TwFileItem* i) { return file_item::address_facts(i).recent_row; })) return;
  if (std::ranges::any_of(items, inoperable))
    return window.show_toast(translate("Open the share first, then select its files or folders."));
  const std::vector<std::string> uris = uris_of_items(items);
  // This comes after the check for inoperable items and before the plain clipboard call, since
  // members of an archive must be turned into copies before other programs can use them.
  if (all_zip_locations(uris)) {
    if (cut) return window.show_toast(translate("Items in an archive are read-only. Use Copy, then Paste where you want them."));
    // Other programs and file operations cannot read members where they are: copies go instead.
    if (auto members = archive_members_of(uris)) return copy_archive_items_task(window, std::move(*members));
    return;
  }
  if (cut && std::ranges::any_of(items, [](TwFileItem* i) { return file_item::address_facts(i).read_only_by_path; }))
    return window.show_toast(translate("Previous versions are read-only. Use Restore a copy."));
  copy_items_to_clipboard(window, cut ? ClipboardMode::Move : ClipboardMode::Copy, uris);
}

std::vector<TwFileItem*> selected_file_items(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  // A pane given back to the pool keeps a stale selection.
  if (pane == nullptr || !FolderPane::of(pane).attached()) return {};
  return FolderPane::of(pane).model().selected_items();
}

// The entries are copied by value, so unlike the item pointers they stay usable after the main
// loop has run again.
std::vector<Entry> selected_entries(BrowserWindow& window) {
  std::vector<Entry> out;
  for (TwFileItem* item : selected_file_items(window)) out.push_back(file_item::entry(item).entry);
  return out;
}

// Positions are those before the removal. Of 6 items with 1 and 3 selected the answer is 4; with 2
// and 5 selected nothing follows 5, so the walk upwards gives 4; with every item selected there is
// none.
std::optional<guint> position_after_removal(const std::vector<guint>& selected, guint count) {
  if (selected.empty()) return std::nullopt;
  const guint last = *std::ranges::max_element(selected);
  if (last + 1 < count) return last + 1;
  // The test lowers p before the body runs, so the body sees last - 1 down to 0 and the unsigned
  // counter never wraps inside it; with last at 0 it does not run.
  for (guint p = last; p-- > 0;)
    if (!contains_position(p, selected)) return p;
  return std::nullopt;
}

// Must be asked before the items go. It returns an address instead of a position because positions
// shift once rows are removed.
std::optional<std::string> focus_after_removal_address(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return std::nullopt;
  FolderPane& folder = FolderPane::of(pane);
  const auto position = position_after_removal(folder.selected_positions(), folder.item_count());
  if (!position) return std::nullopt;
  auto entry = folder.entry_at(*position);
  if (!entry) return std::nullopt;
  return entry->uri;
}

std::vector<std::string> terminal_addresses(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  // The search through the list keeps the order of first appearance: two files of one folder give
  // that folder once, at the place of the first. Its cost grows with the number of different
  // places.
  const auto add = [&](std::string address) {
    if (std::ranges::find(out, address) == out.end()) out.push_back(std::move(address));
  };
  for (const Entry& entry : entries) {
    if (entry.is_dir) {
      // For a folder the Recent target comes first, then the target it points to, then its own
      // address, so the terminal opens in the real place behind a link or row.
      add(entry.meta.recent_target.value_or(entry.target_uri.value_or(entry.uri)));
      continue;
    }
    // An item whose address has no parent adds nothing, so the result can be empty even when
    // entries were given.
    if (auto parent = parent_location(entry.meta.recent_target.value_or(entry.uri)))
      add(std::move(*parent));
  }
  return out;
}

}  // namespace tw
