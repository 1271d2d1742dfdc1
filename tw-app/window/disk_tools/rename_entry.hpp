// Renaming a drive from the window: the checks, the Rename dialog, and the relabelling, during
// which the drive counts as busy so that its folders are not taken for a pulled-out drive.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/base/gobject.hpp"

namespace tw {

class BrowserWindow;

// The device file of the volume mounted at the address (a mount root), if any, and that mount:
// the shared monitor's mounts, their roots compared as files ("file:///media/usb/" is that mount too).
[[nodiscard]] std::optional<std::string> drive_device_path(std::string_view address);
[[nodiscard]] Ref<GMount> shown_mount_of(std::string_view address);

// `device` and `mount` are the drive's at `address` (a mount root) as the window found them,
// none when it found none.
void prepare_drive_rename(BrowserWindow& window, std::string address, std::optional<std::string> device,
                          Ref<GMount> mount);
// The same checks and relabelling for a label typed on the drive's properties, without the
// dialog: `done` gets nothing on success, else the text to show (empty when the user dismissed
// the authorisation).
void rename_drive_for_properties(BrowserWindow& window, std::string address, std::optional<std::string> device,
                                 Ref<GMount> mount, std::string typed,
                                 std::function<void(std::expected<void, std::string>)> done);

}  // namespace tw
