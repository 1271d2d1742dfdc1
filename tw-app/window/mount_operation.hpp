// The mount operations a browser window starts: their sign-in questions show in the window's
// own sign-in dialog, and end with it.
#pragma once

#include <gio/gio.h>

#include <string_view>

#include "tw-core/base/gobject.hpp"

namespace tw {

class BrowserWindow;

// The window's prompts and sign-in queue, built with the window.
void build_mount_prompts(BrowserWindow& window);

// An operation for mounting `address`; hand it to finish_mount_operation once the GIO call
// completes. An address the address rules do not read asks for no server; a window without
// prompts gets one that asks nothing.
[[nodiscard]] Ref<GMountOperation> window_mount_operation(BrowserWindow& window, std::string_view address,
                                                          bool always_ask = false);

}  // namespace tw
