// What the window tells its command bar about the shown location: the "See more" facts (page,
// network drives, preferences, selection), and the Filter and Sort buttons.
//
// Threading: main thread only.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/command_bar/command_menus.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

class BrowserWindow;

// SMB, server and cloud drives, not servers alone, one per SMB share (the first of those
// without a share key).
std::vector<MappedDrive> network_drive_commands_from(std::span<const DriveName> drives);
// Whether the address offers disk usage: local, device and server folders, SMB shares.
bool supports_disk_usage(std::string_view address);

void rebuild_network_drive_commands(BrowserWindow& window);
// The window's cached list, built on first use.
std::vector<MappedDrive> network_drive_commands(BrowserWindow& window);
// A search is typed while the filter bar is not shown.
bool search_without_filter_bar(BrowserWindow& window);
void update_command_bar(BrowserWindow& window);
// The same with the command snapshot the caller already took.
void update_command_bar(BrowserWindow& window, const FileCommandState& commands);

}  // namespace tw
