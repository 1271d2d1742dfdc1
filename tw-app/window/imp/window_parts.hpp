// The steps of a browser window's life that its class runs: constructed, building by
// BrowserWindow::create, the close request and dispose. Split from browser_window.cpp so the
// class only wires parts together.
#pragma once

#include "tw-app/window/browser_window.hpp"

namespace tw {

struct BrowserWindowAccess {
  static BrowserWindowParts& parts(BrowserWindow& window);
  static BuiltParts& built(BrowserWindow& window);
  static guint& session_timer(BrowserWindow& window);
};

// constructed: window group, resize edges, navigation buttons, progress panel, session timer.
void construct_window(BrowserWindow& window);
// The rest of BrowserWindow::create: the once-set parts, the actions and the wiring.
void build_window(BrowserWindow& window);
// A normal window's answer to a close: no while a drive is formatted and it is the last one,
// or while the tabs or a running operation are being asked about.
bool may_close(BrowserWindow& window);
// Whether the close is stopped (with the reason in the toast).
bool close_stopped(BrowserWindow& window);
// The closing steps before the parent class destroys the window.
void run_closing_steps(BrowserWindow& window);
// Saves the session when this is the last browser window to close (from the first window
// left otherwise, at idle), if the tabs are to be reopened and the window was ever shown.
void save_session_on_last_close(BrowserWindow& window);
// Releases what refers to shared objects and stops the window's timers.
void dispose_parts(BrowserWindow& window);
// Takes every child out of the window's content widget, in order.
void unparent_all_children(GtkWidget* content);

// The sidebar divider's mouse and keyboard handling and the search divider (side_dividers.cpp).
void install_side_dividers(BrowserWindow& window);
// The search box width: the user's when set, else one that follows the window's width.
int wanted_search_box_width(std::optional<int> user_width, int window_width);
// The search divider's answer to a new size or a moved handle.
void fit_search_box(BrowserWindow& window);
// The sidebar width the divider last had, when it moved at all.
std::optional<int> remembered_sidebar_width(BrowserWindow& window);
// Keeps the sidebar within the room the window leaves it: the width it last had (by the user or
// the layout), cut to the limit; a move made here is not taken as the width it wants.
void clamp_sidebar_to_room(BrowserWindow& window);

// The panes of both columns after building: eight at the start, two at the end.
inline constexpr int kStartColumnPanes = 8;
inline constexpr int kEndColumnPanes = 2;

// The first width of the sidebar divider: the saved width within 140 .. 560 (210 when it is
// negative), else the default for the text-size factor (0 when none applied yet).
int first_sidebar_width(std::optional<std::int64_t> saved, double text_factor);

}  // namespace tw
