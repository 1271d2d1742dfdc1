/*
 * Builds and opens the sidebar's context menus and handles the clicks and keys that act on its
 * rows. Mouse, keyboard and lookup by name all end in a point in list coordinates;
 * show_sidebar_menu_in_style has sidebar_menu turn that point into a model and shows it in a
 * popover. The point is kept in the sidebar's state, from which sidebar_more_options opens the
 * classic menu at the same spot. List rows, state->entries and state->hidden are matched by index,
 * so they must keep the same order. install_sidebar_menu connects the input handlers to the list.
 */
#include "tw-app/window/sidebar/menu.hpp"

#include <gtk/gtk.h>

#include <limits>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/actions/help.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/command_bar/command_menus.hpp"
#include "tw-app/window/context_menu/entry_builders.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/folder_tree/tree_menu.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/network_facts.hpp"
#include "tw-app/window/place_popup/place_popup.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/window/recycle_bin_place.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-app/window/sidebar/sidebar_state.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/crumbs.hpp"

namespace tw {

namespace {

using A = WindowAction;

// Null while the sidebar is in no window, or in one that is not a browser window. The menu
// builders accept that and leave out or empty the entries that need the window.
BrowserWindow* window_of(TwSidebar* sidebar) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(sidebar));
  return root != nullptr && TW_IS_BROWSER_WINDOW(root) ? &BrowserWindow::of(TW_BROWSER_WINDOW(root)) : nullptr;
}

// The address, or any other text such as a section key or icon size, becomes the action's string
// parameter. Without it the item's target stays as MenuItem::create left it.
MenuItem entry(const std::string& label, const char* glyph, A action, const std::optional<std::string>& address = std::nullopt) {
  MenuItem item = MenuItem::create(label, glyph, action);
  if (address) item.target = MenuItem::make_parameter(g_variant_new_string(address->c_str()));
  return item;
}

// The check is fixed when the menu is built, and the action is the opposite of the present state.
// If `hidden` holds "network", the Network item is unchecked and runs ShowSection with "network";
// otherwise it is checked and runs HideSection.
MenuItem section_check(const char* label, const char* glyph, const char* key, const TextList& hidden) {
  const bool shown = std::ranges::find(hidden, key) == hidden.end();
  MenuItem item = entry(translate(label), glyph, shown ? A::HideSection : A::ShowSection, std::string(key));
  item.set_fixed_check(shown);
  return item;
}

// Without preferences no section counts as hidden. With `extra` off the menu ends after its first
// four entries.
std::vector<MenuItem> background_menu(TwSidebar* sidebar, const std::optional<Preferences>& prefs, bool extra) {
  const TextList hidden = prefs ? prefs->hidden_sidebar_sections : TextList{};
  std::vector<MenuItem> items;
  items.push_back(section_check("Show This PC", "Laptop", "thisPc", hidden));
  items.push_back(section_check("Show Network", "Network", "network", hidden));
  MenuItem tree = entry(translate("Show all folders"), "Folder", A::FolderTree);
  tree.check = MenuCheck::FromActionState;
  items.push_back(std::move(tree));
  items.push_back(expand_to_current_entry(FolderTree::options(Sidebar::folder_tree(sidebar))));
  if (!extra) return items;
  items.push_back(MenuItem::make_separator());
  items.push_back(entry(translate("Add entry\u2026"), "Add", A::AddPlace));
  MenuItem all = entry(translate("Show all entries"), "View", A::SidebarShowAll);
  all.check = MenuCheck::FromActionState;
  // With nothing hidden the entry stays in the menu but is refused, so the menu keeps its shape.
  if (!Sidebar::something_hidden(sidebar)) all.availability = MenuAvailability::Refused;
  items.push_back(std::move(all));
  items.push_back(MenuItem::make_separator());
  const std::pair<const char*, const char*> sizes[] = {{"Automatic icon size", "0"}, {"Small icons", "16"},
                                                       {"Medium icons", "22"}, {"Large icons", "32"},
                                                       {"Huge icons", "48"}};
  // All five items share one action and differ only in the string parameter, so the action's state
  // decides which of the radio items is marked.
  for (auto [label, size] : sizes) {
    MenuItem item = entry(translate(label), "ViewAll", A::SidebarIconSize, std::string(size));
    item.radio = true;
    item.check = MenuCheck::FromActionState;
    items.push_back(std::move(item));
  }
  return items;
}

// The drive whose mount root is the address, with the monitor's facts.

// "New" for a folder: its entries create there; reading the templates again starts now, for
// the next menu.
MenuItem new_in_entry(BrowserWindow* window, const std::string& address) {
  std::vector<MenuItem> templates;
  if (window != nullptr) {
    templates = template_submenu(known_templates(*window));
    template_menu_refresh_task(*window);
  }
  // The ordinary New items carry no folder of their own, so new_in_place_items rewrites each of
  // them to name this address.
  return MenuItem::create(translate("New"), "Add", A::NewIn, new_in_place_items(new_item_menu(std::move(templates)), address));
}

// The menu of a section's heading row. The first of the section's two texts is the key that the
// toggle action receives; the collapsed state picks both label and arrow. Without a window the
// network drive entry is built from an empty list, and Properties is left out.
std::vector<MenuItem> head_menu(TwSidebar* sidebar, const SidebarEntry& row, const std::string& address) {
  std::vector<MenuItem> items;
  if (auto text = sidebar_section_text(row.section)) {
    const bool collapsed = is_collapsed(*sidebar->state, row.section);
    items.push_back(entry(translate(collapsed ? "Expand" : "Collapse"), collapsed ? "ChevronRight16" : "ChevronDown16",
                          A::ToggleSidebarSection, text->first));
  }
  items.push_back(entry(translate("Open in new tab"), "OpenInNewTab", A::OpenTab, address));
  items.push_back(entry(translate("Open in new window"), "OpenInNewWindow", A::OpenWindow, address));
  if (row.section == SidebarSection::ThisPc)
    items.push_back(entry(translate("Add a network location"), "AddNetworkLocation", A::AddNetworkLocation));
  items.push_back(entry(translate("Map network drive\u2026"), "MapNetworkDrive", A::MapNetworkLocation));
  BrowserWindow* window = window_of(sidebar);
  items.push_back(network_drive_entry(window != nullptr ? network_drive_commands(*window) : std::vector<MappedDrive>{}));
  if (row.section == SidebarSection::ThisPc && window != nullptr && find_system_info_app())
    items.push_back(entry(translate("Properties"), "Properties", A::SystemProperties));
  return items;
}

// Gives the file commands for the row's folder, which a compact menu shows as a strip and
// sidebar_menu moves to the end of a classic one. A row without an address gets none. A pin of the
// user's own can get Cut, Copy, Paste, Rename and Delete, in that order; an unpinned local folder
// gets Copy and, where allowed, Paste.
std::vector<MenuItem> folder_strip(TwSidebar* sidebar, const SidebarEntry& row) {
  std::vector<MenuItem> strip;
  const std::string* address = row.address();
  if (address == nullptr) return strip;
  // A share is an ordinary folder too: it may be pasted into, only not copied or moved.
  const bool ordinary = row.kind != 1 && row.section != SidebarSection::None && row.section != SidebarSection::Recent &&
                        !is_special_or_virtual_location(*address);
  // Headings, special places and virtual locations show Rename and Delete refused, and none of the
  // other commands.
  if (!ordinary) {
    for (auto [label, glyph, action] : {std::tuple{"Rename", "Rename", A::RenameFolder}, std::tuple{"Delete", "Delete", A::TrashFolder}}) {
      MenuItem item = entry(translate(label), glyph, action, *address);
      item.availability = MenuAvailability::Refused;
      strip.push_back(std::move(item));
    }
    return strip;
  }
  BrowserWindow* window = window_of(sidebar);
  // A known folder shown in Quick access is no pin of the user's own: it is not moved, renamed
  // or deleted from here.
  const bool changes = row.pinned && window != nullptr && is_user_pin(*window, *address) && !is_smb_server_or_share(*address);
  if (changes) strip.push_back(entry(translate("Cut"), "Cut", A::CutFolder, *address));
  if (!is_smb_server_or_share(*address)) strip.push_back(entry(translate("Copy"), "Copy", A::CopyFolder, *address));
  if (window != nullptr && folder_tree_paste_allowed(*window, *address))
    strip.push_back(entry(translate("Paste"), "Paste", A::PasteIntoFolder, *address));
  if (changes) {
    strip.push_back(entry(translate("Rename"), "Rename", A::RenameFolder, *address));
    strip.push_back(entry(translate("Delete"), "Delete", A::TrashFolder, *address));
  }
  return strip;
}

// Packs each item's command into one string parameter for "win.new-in": place, action and the
// action's own parameter, with the character 0x1F between them. Action A with parameter T in place
// P becomes P, 0x1F, A, 0x1F, T. Both separators are written even without a string parameter, so
// the third field is then empty but still there. Submenus are rewritten first, to any depth.
void rewrite_new_in(std::vector<MenuItem>& items, std::string_view place) {
  for (MenuItem& item : items) {
    if (item.separator) continue;
    rewrite_new_in(item.submenu, place);
    // A bare submenu head runs nothing of its own.
    if (item.action.empty()) continue;
    std::string text(place);
    text += '\x1f';
    text += item.action;
    text += '\x1f';
    GVariant* target = item.target.get();
    // g_variant_get_string accepts only these three types, so the type is tested before the value
    // is read.
    if (target != nullptr && (g_variant_is_of_type(target, G_VARIANT_TYPE_STRING) ||
                              g_variant_is_of_type(target, G_VARIANT_TYPE_OBJECT_PATH) ||
                              g_variant_is_of_type(target, G_VARIANT_TYPE_SIGNATURE)))
      text += g_variant_get_string(target, nullptr);
    // The old action and target are overwritten only now, after both have been copied into `text`;
    // `target` points into the item and must not be read after the next assignment.
    item.action = "win.new-in";
    item.target = MenuItem::make_parameter(g_variant_new_string(text.c_str()));
  }
}

}  // namespace

// None when no drive is known at this address. Callers use that to fall back to another menu or to
// facts from the row itself.
std::optional<PlaceMenuTarget> drive_target(const std::string& address) {
  std::optional<SidebarDrive> known = drive_at(address);
  if (!known) return std::nullopt;
  return drive_place(*known);
}

place_target::Drive drive_place(const SidebarDrive& known) {
  place_target::Drive drive;
  drive.address = known.address;
  drive.can_disconnect = known.can_unmount;
  drive.can_eject = known.can_eject;
  drive.can_stop = known.can_stop;
  drive.has_disk_tool = known.has_device;
  // Narrower than the drive's own flag: a removable optical drive gives removable false and
  // optical true, and any kind other than 0 gives removable false too.
  drive.removable = known.removable && known.kind == 0 && !known.optical;
  drive.optical = known.optical;
  drive.drive_kind = known.kind;
  return drive;
}

// Quick access also holds entries that are not the user's pins; only kind 8 counts here. Addresses
// are compared with same_place rather than as plain text.
bool is_user_pin(BrowserWindow& window, std::string_view address) {
  for (const QuickAccessEntry& entry : window.network_facts().quick_access)
    if (entry.kind == 8 && same_place(entry.uri, address)) return true;
  return false;
}

PlaceMenuFacts sidebar_place_menu_flags(TwSidebar* sidebar, const PlaceMenuTarget& place) {
  return place_menu_flags(place, GTK_WIDGET(sidebar));
}

// The classic menu for a pinned folder. `facts` decides on the commands for the folder itself, and
// `user_pin` adds Edit only together with them. Unpin is offered in either case.
std::vector<MenuItem> place_submenu(const std::string& address, const PlaceMenuFacts& facts, bool user_pin) {
  std::vector<MenuItem> items;
  items.push_back(entry(translate("Open"), "Folder", A::GoTo, address));
  items.push_back(entry(translate("Open in new tab"), "OpenInNewTab", A::OpenTab, address));
  items.push_back(entry(translate("Open in new window"), "OpenInNewWindow", A::OpenWindow, address));
  items.push_back(open_in_terminal_entry(address));
  if (facts.own_commands) {
    items.push_back(entry(translate("Open folder with\u2026"), "Apps", A::OpenWithOf, address));
    // State 2 leaves the entry out. State 0 shows it checked and any other state unchecked.
    if (facts.cache_state != 2) {
      MenuItem cache = entry(translate("Cache this folder for search"), "Search", A::CacheFolderOf, address);
      cache.set_fixed_check(facts.cache_state == 0);
      items.push_back(std::move(cache));
    }
    if (auto scheme = address_scheme(address); scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb)
      items.push_back(entry(translate("Sign out of server\u2026"), "Eject", A::SignOut, address));
  }
  items.push_back(MenuItem::make_separator());
  if (facts.own_commands && user_pin) items.push_back(entry(translate("Edit\u2026"), "Rename", A::EditPin, address));
  items.push_back(entry(translate("Unpin from Quick access"), "tw-pin-off-20-symbolic", A::Unpin, address));
  items.push_back(MenuItem::make_separator());
  items.push_back(entry(translate("Previous versions"), "History", A::PreviousVersionsOf, address));
  items.push_back(entry(translate("Properties"), "Properties", A::PropertiesOf, address));
  return items;
}

// Names the special kind of place behind a row, for place_menu. None means that the row is no such
// place, or lacks the volume or address its kind needs; sidebar_menu then goes by the row's other
// properties.
std::optional<PlaceMenuTarget> sidebar_place_target(TwSidebar* sidebar, const SidebarEntry& row) {
  switch (row.place) {
    case SidebarPlaceKind::RecycleBin: {
      BrowserWindow* window = window_of(sidebar);
      // Without a window the bin is reported as empty, since the count comes from the window.
      return place_target::RecycleBin{window != nullptr && recycle_bin_count(*window) > 0};
    }
    case SidebarPlaceKind::RecentFiles: return place_target::RecentFiles{};
    case SidebarPlaceKind::RecentLocations: return place_target::RecentLocations{};
    case SidebarPlaceKind::UnmountedDrive:
      if (const auto* volume = std::get_if<sidebar_target::Volume>(&row.target)) return place_target::UnmountedVolume{volume->id};
      return std::nullopt;
    case SidebarPlaceKind::MountedPath:
      if (const std::string* address = row.address()) {
        place_target::Drive drive;
        drive.address = *address;
        // The monitor's facts where it knows the drive; else what the row's button tells.
        if (std::optional<PlaceMenuTarget> known = drive_target(*address)) return known;
        // The row has one button, which either ejects or disconnects, so at most one of the two is
        // set here. Without a button target both stay false.
        drive.can_eject = row.button_target && row.button_ejects;
        drive.can_disconnect = row.button_target && !row.button_ejects;
        drive.removable = drive.can_eject;
        if (is_device_location(*address)) drive.drive_kind = 1;
        return drive;
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Returns the menu for the point, or none when nothing should open. Below the last row it is the
// background menu. On a row, the branches run from the special to the general: a hidden row, a
// drive, a compact pin, then the rest. The strip, Hide, the section entry and More options are
// added afterwards, so a row that matches no branch may still get a menu from those. `compact` is
// the modern style.
std::optional<ContextMenuModel> sidebar_menu(TwSidebar* sidebar, bool compact, double, double y) {
  BrowserWindow* window = window_of(sidebar);
  std::optional<Preferences> prefs;
  if (window != nullptr) prefs = window->preferences_snapshot();
  // Without a window there are no preferences, and the fuller menu is shown.
  const bool extra = !prefs || prefs->more_navigation_pane_menu_items;
  GtkListBoxRow* hit = gtk_list_box_get_row_at_y(sidebar->list, saturated_int(y));
  if (hit == nullptr) return ContextMenuModel{background_menu(sidebar, prefs, extra), {}};
  const int index = gtk_list_box_row_get_index(hit);
  const auto& entries = sidebar->state->entries;
  // The list and the entries can differ in length; an index outside the entries opens no menu.
  if (index < 0 || std::size_t(index) >= entries.size()) return std::nullopt;
  const SidebarEntry& row = entries[std::size_t(index)];
  // 0 is a visible row, 1 a row hidden by itself, and 2 or more a row whose section is hidden. A
  // row beyond the end of the vector counts as visible.
  const std::uint8_t hidden = std::size_t(index) < sidebar->state->hidden.size() ? sidebar->state->hidden[std::size_t(index)] : 0;
  ContextMenuModel model;
  if (hidden == 1) {
    // Only an address can be shown again; anything else opens no (empty) menu.
    const std::string* address = row.address();
    if (address == nullptr) return std::nullopt;
    model.items.push_back(entry(translate("Show"), "View", A::ShowPlace, *address));
    return model;
  }
  const bool hidden_section = hidden >= 2;
  const std::string* address = row.address();
  // A row in a hidden section gets none of its usual commands; the section entry further down
  // offers to show the section again.
  if (!hidden_section) {
    std::optional<PlaceMenuTarget> place = sidebar_place_target(sidebar, row);
    // A pinned folder that is a drive's mount root gets the drive's menu.
    if (!place && row.pinned && address != nullptr && window != nullptr) {
      // The file system root is tested first and gets a Drive with nothing but its address set,
      // without asking drive_target.
      if (same_place(*address, "file:///")) place = place_target::Drive{.address = "file:///"};
      else if (std::optional<PlaceMenuTarget> drive = drive_target(*address)) place = std::move(drive);
    }
    if (place && std::holds_alternative<place_target::Drive>(*place)) {
      model = place_menu(*place, sidebar_place_menu_flags(sidebar, *place), compact);
    } else if (compact && row.pinned && address != nullptr) {
      model.items = {entry(translate("Open in new tab"), "OpenInNewTab", A::OpenTab, *address),
                     entry(translate("Open in new window"), "OpenInNewWindow", A::OpenWindow, *address),
                     entry(translate("Unpin from Quick access"), "tw-pin-off-20-symbolic", A::Unpin, *address),
                     compress_to_entry(*address),
                     entry(translate("Copy as path"), "CopyTo", A::CopyPathOf, *address),
                     new_in_entry(window, *address),
                     entry(translate("Properties"), "Properties", A::PropertiesOf, *address),
                     MenuItem::make_separator(), open_in_terminal_entry(*address)};
      // Index 6 is Properties, counting from 0 through the list above. An entry inserted or
      // removed before it must change this index as well.
      model.items[6].accel_label = "Alt+Enter";
      model.strip = folder_strip(sidebar, row);
    } else {
      if (const auto* saved = std::get_if<sidebar_target::SavedSearch>(&row.target)) {
        for (auto [label, glyph, action] : {std::tuple{"Open", "Search", A::OpenSavedSearch},
                                            std::tuple{"Remove from navigation pane", "Cancel", A::ForgetSavedSearch}}) {
          if (!model.items.empty()) model.items.push_back(MenuItem::make_separator());
          MenuItem item = MenuItem::create(translate(label), glyph, action);
          // The action takes two strings, the folder and the search text, so entry(), which makes
          // a single string, cannot be used here.
          item.target = MenuItem::make_parameter(g_variant_new("(ss)", saved->folder.c_str(), saved->text.c_str()));
          model.items.push_back(std::move(item));
        }
      } else if (row.pinned && address != nullptr) {
        model.items = place_submenu(*address, sidebar_place_menu_flags(sidebar, place_target::PinnedFolder{.address = *address}),
                                    window != nullptr && is_user_pin(*window, *address));
      } else if (row.kind == 1 && address != nullptr) {
        model.items = head_menu(sidebar, row, *address);
      } else if (row.section == SidebarSection::None && !place && address != nullptr) {
        model.items = {entry(translate("Open in new tab"), "OpenInNewTab", A::OpenTab, *address),
                       entry(translate("Open in new window"), "OpenInNewWindow", A::OpenWindow, *address)};
        // The pin action gets no address from this item, unlike the entries above it.
        if (*address != "tw:gallery") model.items.push_back(entry(translate("Pin current folder to Quick access"), "Pin", A::PinFolder));
      } else if (place) {
        // Always the classic items, even in a compact menu. Only the items are taken from the
        // model; the strip comes from folder_strip below.
        model.items = place_menu(*place, sidebar_place_menu_flags(sidebar, *place), false).items;
      }
      model.strip = folder_strip(sidebar, row);
    }
  }
  // The tail.
  if (!compact && !model.strip.empty() && !model.items.empty()) {
    model.items.push_back(MenuItem::make_separator());
    for (MenuItem& item : model.strip) model.items.push_back(std::move(item));
    model.strip.clear();
  }
  // Pinned rows are removed by unpinning and headings by hiding their section, so neither gets
  // Hide. It needs an address, which is also what the Show entry of a hidden row requires.
  if (address != nullptr && !row.pinned && row.kind != 1 && extra && !hidden_section) {
    if (!model.items.empty()) model.items.push_back(MenuItem::make_separator());
    model.items.push_back(entry(translate("Hide"), "View", A::HidePlace, *address));
  }
  // With `extra` off, the entry still appears for This PC, Network and hidden sections. Compact
  // menus of pinned rows leave it out in any case.
  if (auto text = sidebar_section_text(row.section);
      text && !(compact && row.pinned) &&
      (extra || hidden_section || row.section == SidebarSection::ThisPc || row.section == SidebarSection::Network)) {
    if (!model.items.empty()) model.items.push_back(MenuItem::make_separator());
    const std::string label = translate_format(hidden_section ? "Show section \u201c{name}\u201d" : "Hide section \u201c{name}\u201d",
                                               {{"name", text->second}});
    model.items.push_back(entry(label, "View", hidden_section ? A::ShowSection : A::HideSection, text->first));
  }
  if (model.items.empty() && model.strip.empty()) return std::nullopt;
  // Added only after the test for an empty menu; otherwise a row with no commands would open a
  // menu holding nothing but More options. A hidden section's menu does without it.
  if (compact && !hidden_section) model.items = append_more_options_entry(std::move(model.items), true, A::SidebarMoreOptions);
  return model;
}

// Without a window the modern style is used.
bool sidebar_menu_modern(TwSidebar* sidebar) {
  BrowserWindow* window = window_of(sidebar);
  return window == nullptr || window->preferences_snapshot().context_menu == ContextMenuStyle::Win11;
}

// Null means that no menu was shown, which callers use to decide whether the click or key was
// handled. `modern` is also passed on as sidebar_menu's `compact`.
TwMenuPopover* show_sidebar_menu_in_style(TwSidebar* sidebar, bool modern, bool from_keyboard, double x, double y) {
  std::optional<ContextMenuModel> model = sidebar_menu(sidebar, modern, x, y);
  if (!model) return nullptr;
  // Stored in list coordinates, before the conversion below, because sidebar_more_options passes
  // the point back into this function.
  sidebar->state->menu_point = std::pair{x, y};
  sidebar->state->menu_from_keyboard = from_keyboard;
  graphene_point_t at;
  graphene_point_t from;
  graphene_point_init(&from, float(x), float(y));
  // The popover is attached to the sidebar while the point belongs to the list inside it, so the
  // point is converted; using it directly would misplace the menu whenever the two origins differ,
  // as after scrolling.
  if (!gtk_widget_compute_point(GTK_WIDGET(sidebar->list), GTK_WIDGET(sidebar), &from, &at)) return nullptr;
  TwMenuPopover* popover = MenuPopover::attached_to(GTK_WIDGET(sidebar), "sidebar-menu");
  MenuPopover& menu = MenuPopover::of(popover);
  menu.set_legacy(!modern, from_keyboard);
  menu.set_items(std::move(model->items));
  menu.set_styled_items(modern, std::move(model->strip));
  menu.popup_at_rect(GdkRectangle{saturated_int(at.x), saturated_int(at.y), 1, 1}, from_keyboard);
  return popover;
}

TwMenuPopover* show_sidebar_menu(TwSidebar* sidebar, double x, double y) {
  return show_sidebar_menu_in_style(sidebar, sidebar_menu_modern(sidebar), false, x, y);
}

namespace {

// The point `dx` into the row, at its middle, in list coordinates.
std::optional<std::pair<double, double>> row_point(TwSidebar* sidebar, GtkWidget* row, double dx) {
  graphene_rect_t b;
  if (!gtk_widget_compute_bounds(row, GTK_WIDGET(sidebar->list), &b)) return std::nullopt;
  // A row that starts at y 80 and is 32 high gives y 96. The middle lies well inside the row, so
  // sidebar_menu finds the same row again from the y alone.
  return std::pair{double(b.origin.x) + dx, double(b.origin.y + b.size.height / 2)};
}

// A folder whose properties can be shown: the three schemes are excluded even if the address is
// classified as a folder.
bool plain_folder(const std::string& address) {
  return classify_location_text(address) == PageKind::Folder && !address.starts_with("trash:") &&
         !address.starts_with("recent:") && !address.starts_with("network:");
}

}  // namespace

// Opens the menu at the row with the keyboard focus, 24 units from its left edge. Null if the
// focus is not on a list row or the row has no bounds within the list.
TwMenuPopover* sidebar_menu_for_focused(TwSidebar* sidebar, bool modern) {
  GtkWidget* child = gtk_widget_get_focus_child(GTK_WIDGET(sidebar->list));
  if (child == nullptr || !GTK_IS_LIST_BOX_ROW(child)) return nullptr;
  const auto point = row_point(sidebar, child, 24);
  if (!point) return nullptr;
  TwMenuPopover* popover = show_sidebar_menu_in_style(sidebar, modern, true, point->first, point->second);
  if (popover != nullptr)
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(sidebar)); root != nullptr && GTK_IS_WINDOW(root))
      MenuPopover::of(popover).refocus_on_close(GTK_WINDOW(root), child);
  return popover;
}

// Takes the first entry with exactly this name. If that one has no row or no bounds the search
// ends with null, even if a later entry has the same name.
TwMenuPopover* sidebar_menu_for_name(TwSidebar* sidebar, const std::string& name) {
  const auto& entries = sidebar->state->entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name != name) continue;
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(sidebar->list, int(i));
    const auto point = row != nullptr ? row_point(sidebar, GTK_WIDGET(row), 60) : std::nullopt;
    if (!point) return nullptr;
    return show_sidebar_menu_in_style(sidebar, sidebar_menu_modern(sidebar), false, point->first, point->second);
  }
  return nullptr;
}

// Reopens the last menu in classic style at its stored point, and keeps whether it came from the
// keyboard. Null if no menu has been opened yet.
TwMenuPopover* sidebar_more_options(TwSidebar* sidebar) {
  const auto point = sidebar->state->menu_point;
  if (!point) return nullptr;
  return show_sidebar_menu_in_style(sidebar, false, sidebar->state->menu_from_keyboard, point->first, point->second);
}

std::vector<MenuItem> sidebar_places_menu_items(TwSidebar* sidebar) {
  std::vector<MenuItem> items;
  std::optional<SidebarSection> last;
  for (const SidebarEntry& row : sidebar->state->entries) {
    const std::string* address = row.address();
    if (address == nullptr) continue;
    // `last` changes only on rows with an address, so skipped rows cause no separator, and none
    // stands first, last or next to another.
    if (last && *last != row.section) items.push_back(MenuItem::make_separator());
    last = row.section;
    items.push_back(entry(row.name, row.glyph.empty() ? "Folder" : row.glyph.c_str(), A::GoTo, *address));
  }
  return items;
}

void fill_sidebar_places_menu(TwBrowserWindow* window, TwMenuPopover* popover) {
  if (window == nullptr) return g_debug("Failed to upgrade `window`");
  if (popover == nullptr) return g_debug("Failed to upgrade `popover`");
  MenuPopover::of(popover).set_items(sidebar_places_menu_items(BrowserWindow::of(window).parts().sidebar));
}

// The menu is made at its first opening: the button shows only in a narrow window.
void install_places_menu(TwBrowserWindow* window, GtkMenuButton* button) {
  // The button owns the weak reference made here and deletes it through the last argument. It does
  // not keep the window alive, so the callback has to lock it and may get null. The popover is
  // created once, but its items are set anew at each opening and so follow the current entries.
  gtk_menu_button_set_create_popup_func(
      button,
      +[](GtkMenuButton* b, gpointer data) {
        Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
        if (gtk_menu_button_get_popover(b) == nullptr) gtk_menu_button_set_popover(b, GTK_WIDGET(MenuPopover::create()));
        GtkWidget* popover = GTK_WIDGET(gtk_menu_button_get_popover(b));
        fill_sidebar_places_menu(alive.get(), popover != nullptr && TW_IS_MENU_POPOVER(popover) ? TW_MENU_POPOVER(popover) : nullptr);
      },
      new WeakObject<TwBrowserWindow>(window), +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
}

bool sidebar_menu_key(TwSidebar* sidebar, guint keyval, GdkModifierType state) {
  // Masking leaves out Caps Lock and the like, which would otherwise make the comparisons below
  // fail.
  const GdkModifierType mods = GdkModifierType(state & gtk_accelerator_get_default_mod_mask());
  if (keyval == GDK_KEY_Menu && mods == 0) return sidebar_menu_for_focused(sidebar, sidebar_menu_modern(sidebar)) != nullptr;
  // Shift+F10 has its own style setting, while the Menu key follows the usual one. If no menu
  // opens the result is false and the key goes on to other handlers.
  if (keyval == GDK_KEY_F10 && mods == GDK_SHIFT_MASK)
    return sidebar_menu_for_focused(sidebar, sidebar_shift_f10_menu_style(GTK_WIDGET(sidebar)) == ContextMenuStyle::Win11) !=
           nullptr;
  return false;
}

bool sidebar_properties_key(TwSidebar* sidebar) {
  std::optional<SidebarEntry> entry = Sidebar::focused_entry(sidebar);
  if (!entry) return false;
  if (const std::string* address = entry->address()) {
    if (plain_folder(*address))
      gtk_widget_activate_action(GTK_WIDGET(sidebar), "win.properties-of", "s", address->c_str());
    else if (entry->kind == 1 && *address == "tw:pc" && find_system_info_app())
      gtk_widget_activate_action(GTK_WIDGET(sidebar), "win.system-properties", nullptr);
  }
  // True for any focused entry, even one for which nothing was opened, so the key goes no further.
  // Only a missing focused entry lets it pass.
  return true;
}

// Gives the row's address and the action to run on release. Ctrl opens a background tab, and
// Ctrl+Shift uses "win.open-tab" instead. None without Ctrl, outside the rows, on a row without an
// address, or on the expander, whose own click must keep working.
std::optional<std::pair<std::string, std::string>> sidebar_ctrl_click_target(TwSidebar* sidebar, double x, double y,
                                                                           GdkModifierType state) {
  if ((state & GDK_CONTROL_MASK) == 0) return std::nullopt;
  GtkListBoxRow* row = gtk_list_box_get_row_at_y(sidebar->list, int(y));
  if (row == nullptr) return std::nullopt;
  const int index = gtk_list_box_row_get_index(row);
  const auto& entries = sidebar->state->entries;
  if (index < 0 || std::size_t(index) >= entries.size() || entries[std::size_t(index)].address() == nullptr) return std::nullopt;
  if (Sidebar::on_expander(sidebar, x, y)) return std::nullopt;
  return std::pair{*entries[std::size_t(index)].address(),
                   std::string((state & GDK_SHIFT_MASK) != 0 ? "win.open-tab" : "win.open-tab-background")};
}

// Returns whether the action was found and activated; a row without a location gives false.
bool sidebar_middle_click_open(TwSidebar* sidebar, double y, GdkModifierType state) {
  // Anywhere on the row, its expand button too.
  std::optional<std::string> address = Sidebar::location_at_y(sidebar, y);
  if (!address) return false;
  return gtk_widget_activate_action(GTK_WIDGET(sidebar), (state & GDK_SHIFT_MASK) ? "win.open-tab" : "win.open-tab-background",
                                    "s", address->c_str());
}

void install_sidebar_menu(TwSidebar* sidebar) {
  // A middle click (pressed, then released without being stopped) opens the row in a tab.
  install_middle_click(GTK_WIDGET(sidebar->list),
                       [weak = WeakObject<TwSidebar>(sidebar)](GtkWidget*, GdkModifierType state, double, double y) {
                         Ref<TwSidebar> alive = weak.lock();
                         if (!alive) return g_debug("Failed to upgrade `sidebar`");
                         sidebar_middle_click_open(alive.get(), y, state);
                       });

  // The menu opens when the button is let go, so the press can still become something else.
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer data) {
    auto* self = TW_SIDEBAR(data);
    // Shift with the secondary button opens the classic menu, whatever style is set.
    const bool shift = (gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)) & GDK_SHIFT_MASK) != 0;
    // The click is claimed only if a menu appeared; otherwise other gestures may still handle it.
    if (show_sidebar_menu_in_style(self, sidebar_menu_modern(self) && !shift, false, x, y) != nullptr)
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  }), sidebar);
  // The list takes ownership of the controller, here and for those below, so none of them is
  // released in this function.
  gtk_widget_add_controller(GTK_WIDGET(sidebar->list), GTK_EVENT_CONTROLLER(click));

  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
    return sidebar_menu_key(TW_SIDEBAR(data), keyval, state);
  }), sidebar);
  gtk_widget_add_controller(GTK_WIDGET(sidebar->list), keys);
  // The Properties keys follow the user's keys for Properties, rebuilt when those change.
  GtkEventController* properties = gtk_shortcut_controller_new();
  gtk_widget_add_controller(GTK_WIDGET(sidebar->list), properties);
  Ref<GtkShortcutAction> show = adopt(gtk_callback_action_new(
      +[](GtkWidget* list, GVariant*, gpointer) -> gboolean {
        // The action is created without user data, so it finds its sidebar by going up from the
        // list on which the key was pressed.
        GtkWidget* owner = gtk_widget_get_ancestor(list, TW_TYPE_SIDEBAR);
        return owner != nullptr && sidebar_properties_key(TW_SIDEBAR(owner));
      },
      nullptr, nullptr));
  install_refreshable(GTK_SHORTCUT_CONTROLLER(properties), show.get(),
                      command_rebuild("win.properties", {"<Alt>Return", "<Alt>KP_Enter"}));

  // Ctrl-click opens the row in a tab: remembered on press, run on release.
  GtkGesture* ctrl = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(ctrl), GDK_BUTTON_PRIMARY);
  // In the capture phase this gesture sees the press before the handlers of the list and its rows,
  // so Ctrl-click can be told apart from an ordinary click.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(ctrl), GTK_PHASE_CAPTURE);
  g_signal_connect(ctrl, "pressed", G_CALLBACK(+[](GtkGestureClick* g, int, double x, double y, gpointer data) {
    auto* self = TW_SIDEBAR(data);
    self->state->ctrl_click =
        sidebar_ctrl_click_target(self, x, y, gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(g)));
    // An ordinary press is given up at once, which leaves it to the list's normal handling.
    if (!self->state->ctrl_click) gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_DENIED);
  }), sidebar);
  g_signal_connect(ctrl, "released", G_CALLBACK(+[](GtkGestureClick* g, int, double, double, gpointer data) {
    auto* self = TW_SIDEBAR(data);
    // Taken and cleared in one step, so a press opens at most one tab. The row is the one under
    // the press; the release position is not looked at.
    auto click = std::exchange(self->state->ctrl_click, std::nullopt);
    if (!click) return;
    gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
    gtk_widget_activate_action(GTK_WIDGET(self), click->second.c_str(), "s", click->first.c_str());
  }), sidebar);
  // A press that is held too long, moved away or cancelled is forgotten, so a later release cannot
  // open its row.
  for (const char* signal : {"stopped", "cancel"})
    g_signal_connect_swapped(ctrl, signal, G_CALLBACK(+[](gpointer data) { TW_SIDEBAR(data)->state->ctrl_click.reset(); }), sidebar);
  gtk_widget_add_controller(GTK_WIDGET(sidebar->list), GTK_EVENT_CONTROLLER(ctrl));
}

// Works on its own copy of the items, so a caller that does not move its list in keeps it
// unchanged.
std::vector<MenuItem> new_in_place_items(std::vector<MenuItem> items, std::string_view place) {
  rewrite_new_in(items, place);
  return items;
}

}  // namespace tw
