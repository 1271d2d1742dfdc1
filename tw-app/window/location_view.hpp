// What the window shows around its panes for the active location: the address bar's crumbs and
// text, the window title, the navigation actions and the sidebar's selection, in one pass after
// every location change; and the window's side of the address bar (editing, Escape).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-core/session/tab/history.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/settings/model/sub_records.hpp"

namespace tw {

// Every mount of the volume monitor with its root's address.
void each_mount(const std::function<void(GMount* mount, const std::string& root_address)>& visit);
void each_mount_of(GVolumeMonitor* monitor, const std::function<void(GMount* mount, const std::string& root_address)>& visit);
std::string mount_name(GMount* mount);
// The local folders that hold network mounts (GVfs's FUSE folder, kernel shares, sshfs), from
// the mount table as it is now.
std::vector<std::string> local_network_folders();
// The names context of the window: home, drives and server names, as last gathered (once when
// first asked, then after each change the volume monitor or the context reports).
Environment location_environment(BrowserWindow& window);
// The drives of the window's environment, as last gathered.
std::vector<SidebarDrive> location_drives(BrowserWindow& window);
// Gathers the window's environment again; true when it or the drives the volume monitor shows
// (their flags included) changed.
bool refresh_location_environment(BrowserWindow& window);
// How often the window's environment was gathered.
[[nodiscard]] std::uint64_t location_environment_gatherings(BrowserWindow& window);
// The Desktop to Videos folders of the context as crumb anchors (file: addresses).
std::vector<CrumbAnchor> known_folder_anchors(BrowserWindow& window);
// The window's mounted local drives other than "/", as crumb anchors.
std::vector<CrumbAnchor> local_mount_anchors(BrowserWindow& window);
// A known folder or pin path as an address (paths become file: addresses).
std::string place_path_address(const std::string& path);

// The name of a tab's current entry: the place, "Search Results in {place}" for a search, and
// "{query} - {results}" when asked with the query and one was typed.
std::string history_entry_title(const Environment& env, const HistoryEntry& entry, bool with_query);
// The current entry of the active tab; null without one.
const HistoryEntry* active_history_entry(BrowserWindow& window);

// Whether Properties and Previous versions apply: to the selection, else to the shown place.
struct PropertiesActions {
  bool properties = false;
  bool previous_versions = false;
  friend bool operator==(const PropertiesActions&, const PropertiesActions&) = default;
};
PropertiesActions properties_actions_for(const std::string& address, std::size_t selected);
void update_properties_actions(BrowserWindow& window, std::size_t selected);

void update_location_chrome(BrowserWindow& window);
// The previous-version banner follows the active pane's address and the preference that marks them.
void update_snapshot_banner(BrowserWindow& window);
void update_address_crumbs(BrowserWindow& window, const std::string& address);
void update_address_bar(BrowserWindow& window);
void update_title(BrowserWindow& window);
void edit_address(BrowserWindow& window);
// The « menu: the collapsed crumbs, then Home, This PC, Network and Recycle Bin.
void show_earlier_folders(BrowserWindow& window, GtkWidget* anchor, const std::vector<GtkWidget*>& hidden);
// Tells the folder tree the shown folder (none for the pages that are no folder).
void sync_folder_tree(BrowserWindow& window);
// Opens the folder tree to the shown folder and gives it the focus; false when the active tab
// shows no folder or the tree cannot (hidden, unmapped, no folder given to it).
bool reveal_in_folder_tree(BrowserWindow& window);
void set_folder_tree_options(BrowserWindow& window, const FolderTreeOptions& options);
// "{place} - Tidewell".
std::string window_title_text(const std::string& place);

// Connects the entry's Escape and text handling (once, when the window is wired).
void connect_address_bar(BrowserWindow& window);
// Once, when the window is built: the address bar and sidebar from the preferences, then the
// window's first view-preferences pass.
void build_location_chrome(BrowserWindow& window);
// The sidebar icon sizes a settings file may ask for; others fall back to the default.
bool sidebar_icon_size_allowed(std::uint32_t size);

}  // namespace tw
