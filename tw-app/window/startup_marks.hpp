// The start-up trace marks of a window: the first window built on the main thread has
// "built", "painted" and "listed", every later one "window-built", "window-painted" and
// "window-listed".
#pragma once

#include <optional>
#include <string>

#include "tw-app/window/browser_window.hpp"

namespace tw {

// Writes the built mark and registers the window's marks for its first paint and listing.
void mark_window_built(TwBrowserWindow* window);
// Once the window is realised, writes the mark after its next painted frame, then the
// follow-up mark when the main loop is next idle. A window without a frame clock writes nothing.
void watch_first_paint(GtkWidget* window, std::string mark, std::optional<std::string> follow_up = std::nullopt);
// The end of a window's first listing: its listed mark, and for the first window
// "list-painted" after the next frame.
void trace_first_listing(TwBrowserWindow* window);

}  // namespace tw
