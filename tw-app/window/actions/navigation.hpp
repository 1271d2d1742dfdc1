// Navigation, address and search actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/actions/window_action.hpp"

namespace tw {

// Opens the address in the active tab; a failure shows in the toast.
void navigate_or_toast(BrowserWindow& window, const std::string& address);
// "open" can run while something is selected to open.
void update_open_action(BrowserWindow& window, std::size_t selected_count);
// Not inside an archive, and no page, device or bare SMB server that can never be a root; the
// search cache answers the rest.
bool can_be_cache_root(const std::string& address);
// A FolderCacheState as its number: 0 cached already (trailing slashes ignored), 1 it can be,
// 2 it cannot.
std::uint8_t folder_cache_state(BrowserWindow& window, const std::string& address);
// "cache-folder" is enabled for such an active address; its state says whether it is a root
// already (trailing slashes ignored). Runs when the search cache reports and the location changes.
void sync_cache_folder_action(BrowserWindow& window);
// Caches the folder, or stops caching it when it is cached already; nothing for a folder that
// cannot be cached.
void set_folder_cached(BrowserWindow& window, const std::string& address);
// tw:home with homeQuickAccess, else the home folder.
std::string startup_address(BrowserWindow& window);
// The address without credentials on the clipboard, confirmed by "Address copied.".
void copy_address_text(BrowserWindow& window, std::string_view address);

void activate_back(BrowserWindow& window, const ActionCall& call);
void activate_forward(BrowserWindow& window, const ActionCall& call);
void activate_up(BrowserWindow& window, const ActionCall& call);
void activate_home(BrowserWindow& window, const ActionCall& call);
void activate_go_history(BrowserWindow& window, const ActionCall& call);
void activate_refresh(BrowserWindow& window, const ActionCall& call);
void activate_location(BrowserWindow& window, const ActionCall& call);
void activate_address_history(BrowserWindow& window, const ActionCall& call);
void activate_copy_address(BrowserWindow& window, const ActionCall& call);
void activate_paste_address(BrowserWindow& window, const ActionCall& call);
void activate_copy_address_of(BrowserWindow& window, const ActionCall& call);
void activate_copy_address_as_text(BrowserWindow& window, const ActionCall& call);
void activate_delete_address_history(BrowserWindow& window, const ActionCall& call);
void activate_editable_location(BrowserWindow& window, const ActionCall& call);
void activate_show_full_path(BrowserWindow& window, const ActionCall& call);
void activate_crumb_subfolders(BrowserWindow& window, const ActionCall& call);
void activate_search(BrowserWindow& window, const ActionCall& call);
void activate_go_to(BrowserWindow& window, const ActionCall& call);
void activate_mount_volume(BrowserWindow& window, const ActionCall& call);
void activate_open(BrowserWindow& window, const ActionCall& call);
void activate_stop(BrowserWindow& window, const ActionCall& call);
void activate_cache_folder(BrowserWindow& window, const ActionCall& call);
void activate_search_contents(BrowserWindow& window, const ActionCall& call);
void activate_close_search(BrowserWindow& window, const ActionCall& call);
void activate_cache_folder_of(BrowserWindow& window, const ActionCall& call);
void activate_home_filter(BrowserWindow& window, const ActionCall& call);
void activate_open_item_at(BrowserWindow& window, const ActionCall& call);
void activate_save_search(BrowserWindow& window, const ActionCall& call);
void activate_open_saved_search(BrowserWindow& window, const ActionCall& call);
void activate_forget_saved_search(BrowserWindow& window, const ActionCall& call);
void activate_search_colour_tag(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
