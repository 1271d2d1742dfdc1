// Formatting a drive from the window: the probe asks the disks service for the drive and for
// the file systems it can make, the Format dialog offers them, and each Start is confirmed,
// guarded against other work and run while the program is held open.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/integration/drive_format.hpp"

namespace tw {

class BrowserWindow;

// FAT32 is offered only from this size on.
inline constexpr std::uint64_t kFatOfferedFrom = 67108864;

// Why a format may not start now (a file operation or another format runs), or none.
[[nodiscard]] std::optional<std::string> format_blocked_reason(BrowserWindow& window);

// The text after a successful format; a failed mount afterwards is named and logged.
[[nodiscard]] std::string format_finished_message(std::string_view drive, const std::optional<std::string>& mount_failure);

// The file systems to ask the service about for a drive of `size` bytes, in asking order.
[[nodiscard]] std::vector<FileSystemKind> file_systems_to_ask(std::uint64_t size);

// Why the drive at the address (a mount root) may not be formatted now: the reasons above, or
// a rename of it that runs.
[[nodiscard]] std::optional<std::string> drive_format_blocked_reason(BrowserWindow& window, std::string_view address);

// Reads the drive behind the device file and opens its Format dialog, or tells why not.
void format_probe_task(BrowserWindow& window, std::string address, std::string device, std::string drive_name,
                       Ref<GMount> mount, std::optional<std::string> volume_uuid);

}  // namespace tw
