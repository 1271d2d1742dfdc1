// Properties, previous versions and picture actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tw-app/photo_rotate/rotate_task.hpp"
#include "tw-app/properties/item_window.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/window/actions/window_action.hpp"

namespace tw {

// Turns an open properties window of the same location and kind to the tab and brings it
// forward, else opens one for the request: transient for the window, closed with it.
GtkWindow* present_location_properties(BrowserWindow& window, PropertiesRequest request, PropertiesTab tab);
// The request for an item of known type; a folder of the known-folder table names its kind. It is
// of a drive at the file system's root or at one of the drive roots given.
[[nodiscard]] PropertiesRequest properties_request_for(const std::string& address, const std::string& title,
                                                       bool is_folder, std::span<const std::string> drive_roots = {});
// The root addresses of the drives the window lists.
[[nodiscard]] std::vector<std::string> window_drive_roots(BrowserWindow& window);
// Shows the folder's listing again in every browser window (this one too, even when the
// application does not list it); the later form does so at once and 6, 11 and 16 s after.
void refresh_folder_everywhere(BrowserWindow& window, const std::string& folder);
void refresh_folder_everywhere_later(BrowserWindow& window, const std::string& folder);
// What a Properties window is asked for: an address (it may be a drive's root), an item selected
// in a pane (never taken for a drive), or the place a pane shows (named as its tab is).
enum class PropertiesOf : std::uint8_t { Address, SelectedItem, ShownPlace };
// Opens the Properties window for one address at a page, once the item's type is known (a
// server's place mounted first); `opened` hears the window, if one opens.
void open_properties_for_address(BrowserWindow& window, const std::string& address, PropertiesTab tab,
                                 PropertiesOf of = PropertiesOf::Address,
                                 std::function<void(GtkWindow*)> opened = {});
// Mounts the server places among the addresses one after another, then opens one Properties
// window for the entries; a failed mount stops there with its toast.
void open_properties_mounted(BrowserWindow& window, std::vector<std::string> addresses, std::vector<Entry> entries,
                             PropertiesTab tab);
// The first selected item of the active pane, or the folder shown.
void show_selection_properties(BrowserWindow& window, PropertiesTab tab);

// The local paths of the selected items when every one is a local PNG or JPEG file that is not a
// folder; empty otherwise (one text file among pictures turns nothing).
[[nodiscard]] std::vector<std::string> selected_rotatable_pictures(BrowserWindow& window);
// Turns the selected pictures (rotate-left and rotate-right).
void rotate_selected_pictures(BrowserWindow& window, RotateDirection direction);

void activate_gallery_manage(BrowserWindow& window, const ActionCall& call);
void activate_rotate_left(BrowserWindow& window, const ActionCall& call);
void activate_rotate_right(BrowserWindow& window, const ActionCall& call);
void activate_properties(BrowserWindow& window, const ActionCall& call);
void activate_previous_versions(BrowserWindow& window, const ActionCall& call);
void activate_properties_of(BrowserWindow& window, const ActionCall& call);
void activate_previous_versions_of(BrowserWindow& window, const ActionCall& call);
void activate_browse_snapshot(BrowserWindow& window, const ActionCall& call);
void activate_restore_version(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
