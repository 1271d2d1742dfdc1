// The start-up trace marks of a window: the first window built on the main thread has
// "built", "painted" and "listed", every later one "window-built", "window-painted" and
// "window-listed".
#pragma once

#include "tw-app/window/browser_window.hpp"

namespace tw {

// Writes the built mark and registers the window's marks for its first paint and listing.
void mark_window_built(TwBrowserWindow* window);
// The painted mark of the window ("window-painted" for a window that was never marked).
const char* first_paint_mark(TwBrowserWindow* window);

}  // namespace tw
