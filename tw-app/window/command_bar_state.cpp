/*
 * Works out what the command bar should offer for the window's current location and hands it over.
 * An update classifies the address, combines the page kind with preferences, search state and the
 * command snapshot into one context, then sets the filter button and the sort lock. The network
 * drives in that context come from a list cached on the window's widget, filtered and stripped of
 * duplicates when built. The cache is refilled only by an explicit rebuild, so a change of drives
 * shows after rebuild_network_drive_commands has run.
 */
#include "tw-app/window/command_bar_state.hpp"

#include <optional>

#include "tw-app/window/actions/help.hpp"
#include "tw-app/window/actions/places.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/organize.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/network/network_places.hpp"

namespace tw {

namespace {

constexpr const char* kDrivesKey = "tw-network-drive-commands";

using DriveCell = std::optional<std::vector<MappedDrive>>;

DriveCell& drive_cell(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  if (auto* cell = static_cast<DriveCell*>(g_object_get_data(object, kDrivesKey))) return *cell;
  auto* made = new DriveCell;
  // The widget owns the cell: GObject runs the deleter when the widget is finalized or the key is
  // set again, so references to the cell must not outlive the widget.
  g_object_set_data_full(object, kDrivesKey, made, +[](gpointer data) { delete static_cast<DriveCell*>(data); });
  return *made;
}

std::optional<SchemeKind> scheme_kind(std::string_view address) {
  auto scheme = address_scheme(address);
  if (!scheme) return std::nullopt;
  return location_scheme_kind(scheme->scheme);
}

bool is_ordinary(PageKind kind) {
  return kind == PageKind::Gallery || kind == PageKind::RecycleBin || kind == PageKind::Recent ||
         kind == PageKind::RecentLocations || kind == PageKind::Folder;
}

}  // namespace

std::vector<MappedDrive> network_drive_commands_from(std::span<const DriveName> drives) {
  std::vector<MappedDrive> out;
  std::vector<std::string> keys;
  for (const DriveName& drive : drives) {
    if (drive.root_address.empty()) continue;
    // A cloud drive is an account, not a network drive: it has its own Disconnect.
    const auto kind = scheme_kind(drive.root_address);
    if (!kind || (*kind != SchemeKind::Smb && *kind != SchemeKind::Server)) continue;
    // A bare SMB server has no share to act on, so it is dropped before any key is made.
    if (is_smb_server_address(drive.root_address)) continue;
    // A share by its share key; any other drive by its normalised address, so that a second
    // SFTP or FTP drive is listed (and can be disconnected) too.
    std::string key;
    // Host "nas", port 445 and path "/media" give the key "nas:445/media", so two spellings of one
    // share that parse alike collapse into one entry.
    if (const auto share = smb_share_of(drive.root_address))
      key = share->host + ":" + std::to_string(share->port) + share->path;
    if (key.empty()) {
      key = normalise_location(drive.root_address).value_or(drive.root_address);
      while (key.size() > 1 && key.ends_with('/')) key.pop_back();
      key.insert(0, "\n");  // never equal to a share key
    }
    // The first drive with a key wins and keeps its own display name and address; later ones are
    // dropped, and the order of the input is kept.
    if (std::ranges::find(keys, key) != keys.end()) continue;
    keys.push_back(key);
    out.push_back({drive.display_name, drive.root_address});
  }
  return out;
}

bool supports_disk_usage(std::string_view address) {
  if (!parse_address(address)) return false;
  const auto kind = scheme_kind(address);
  if (!kind) return false;
  switch (*kind) {
    case SchemeKind::Local:
    case SchemeKind::Device:
    case SchemeKind::Server: return true;
    // SMB needs a share: a server address alone lists shares and has no disk usage of its own.
    case SchemeKind::Smb: return !is_smb_server_address(address);
    default: return false;
  }
}

void rebuild_network_drive_commands(BrowserWindow& window) {
  const Environment env = location_environment(window);
  drive_cell(window) = network_drive_commands_from(env.drives);
}

std::vector<MappedDrive> network_drive_commands(BrowserWindow& window) {
  if (!drive_cell(window)) rebuild_network_drive_commands(window);
  // Returns a copy, so callers may move or change it without touching the cache. The dereference
  // relies on the rebuild above having filled the cell.
  return *drive_cell(window);
}

bool search_without_filter_bar(BrowserWindow& window) {
  return SearchBox::has_search_text(window.parts().search_box) && !window.preferences_snapshot().show_search_filter_bar;
}

void update_command_bar(BrowserWindow& window) {
  // Checked here as well as in the overload, so that no command snapshot is taken when there is
  // nothing to update.
  if (window.parts().command_bar == nullptr || window.current_location().empty()) return;
  update_command_bar(window, command_context(window));
}

void update_command_bar(BrowserWindow& window, const FileCommandState& commands) {
  TwCommandBar* bar = window.parts().command_bar;
  const std::string address = window.current_location();
  if (bar == nullptr || address.empty()) return;
  const Preferences prefs = window.preferences_snapshot();
  const PageKind kind = classify_location_text(address);
  const bool special = kind == PageKind::Home || kind == PageKind::ThisPc || kind == PageKind::Network ||
                       kind == PageKind::Settings;
  // A search without its filter bar overrides the page kind: even on Home the page then does not
  // count as fixed, and pinning is not hidden.
  const bool fixed_page = !search_without_filter_bar(window) && (special || address.starts_with("tw-zip:"));
  const bool disk_usage_kind = kind == PageKind::Home || kind == PageKind::Settings || is_ordinary(kind);

  SeeMoreContext context;
  context.can_undo = commands.undo_available;
  context.can_redo = commands.redo_available;
  context.mapped_drives = network_drive_commands(window);
  context.pin_hidden = fixed_page;
  context.own_commands = prefs.own_menu_commands;
  context.settings_entry = !prefs.show_settings_button;
  context.select_matching = prefs.select_matching_in_more_menu;
  context.command_palette = prefs.command_palette;
  // With the preference off the field keeps the default it has in the context, which is not the
  // same as assigning false here.
  if (prefs.advanced_bulk_rename) context.bulk_rename = commands.selected >= 2;
  // The page test comes first, so the system information app is looked up only on ThisPc.
  context.system_properties = kind == PageKind::ThisPc && bool(find_system_info_app());
  context.organize = organizer_available(window);
  context.analyze = disk_usage_kind && prefs.disk_usage_analyzer && prefs.own_menu_commands && supports_disk_usage(address);
  context.page = kind == PageKind::ThisPc ? MorePage::ThisPc : kind == PageKind::Network ? MorePage::Network : MorePage::Other;
  // The context is moved from here; nothing below may read it.
  CommandBar::set_more_context(bar, std::move(context));

  const bool filter = kind == PageKind::Home && prefs.home_quick_access && !SearchBox::has_search_text(window.parts().search_box);
  if (GtkWidget* button = CommandBar::command(bar, "filter-command")) {
    gtk_widget_set_visible(button, filter);
    // The menu is closed along with its button, so that it does not stay open on a page that has
    // no filter.
    if (!filter && GTK_IS_MENU_BUTTON(button)) gtk_menu_button_popdown(GTK_MENU_BUTTON(button));
  }
  CommandBar::set_filter_shown(bar, filter);
  // The gallery keeps its own order, newest photo first.
  CommandBar::set_sort_locked(bar, kind == PageKind::Gallery);
}

}  // namespace tw
