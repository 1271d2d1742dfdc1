// The mount operations a browser window starts: their sign-in questions show over the window and
// end with it.
#pragma once

#include <gio/gio.h>

#include "tw-core/base/gobject.hpp"

namespace tw {

class BrowserWindow;

[[nodiscard]] Ref<GMountOperation> window_mount_operation(BrowserWindow& window);

}  // namespace tw
