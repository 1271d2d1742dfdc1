// Showing an archive in the archive browser over the window, with the four actions the window
// lends it: the Extract dialog, the archive manager, opening a temporary copy and asking for the
// archive's password.
#pragma once

#include <functional>
#include <string>

#include "tw-app/archive_view/browser.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

// How long a temporary copy opened from the browser stays before it is removed, in seconds.
inline constexpr guint kOpenedCopySeconds = 600;

void open_archive_browser(BrowserWindow& window, ArchiveTarget target);

}  // namespace tw
