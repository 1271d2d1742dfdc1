// Renaming a drive from the window: the checks, the Rename dialog, and the relabelling, during
// which the drive counts as busy so that its folders are not taken for a pulled-out drive.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "tw-core/base/gobject.hpp"

namespace tw {

class BrowserWindow;

// `device` and `mount` are the drive's at `address` (a mount root) as the window found them,
// none when it found none.
void prepare_drive_rename(BrowserWindow& window, std::string address, std::optional<std::string> device,
                          Ref<GMount> mount);

}  // namespace tw
