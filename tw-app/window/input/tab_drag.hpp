// Dragging a tab on the title bar: along the strip to reorder it, off the strip to move it out,
// or, for the only tab of the only window, dragging the window itself. One drag source on the
// tab bar and an Escape controller share the phase below.
#pragma once

#include <cstdint>

#include "tw-app/window/browser_window.hpp"

namespace tw {

enum class TabDragPhase : std::uint8_t {
  PressedOffTab = 0,
  PressedOnTab = 1,
  Idle = 2,
  DraggingInStrip = 4,
  DraggingOut = 5,  // the drag between windows starts at the next motion
  MovingWindow = 6,
  Refused = 7,  // until the gesture ends
};

// What the pointer did since the press, as one update sees it.
struct TabDragUpdate {
  bool beyond_threshold = false;  // strictly further than the drag threshold in x or y
  bool tab_in_strip = false;      // the pressed tab is still one of the strip's
  bool busy = false;              // the window refuses to give a tab away now
  bool left_strip = false;        // tab_drag_left_strip at the point
};

enum class TabDragEffect : std::uint8_t { None, RefuseBusy, FollowPoint, TearOff };

struct TabDragStep {
  TabDragPhase phase;
  TabDragEffect effect;
  friend bool operator==(const TabDragStep&, const TabDragStep&) = default;
};

// The next phase and what the window does for one update; TearOff is then resolved by
// tear_off_phase.
TabDragStep next_tab_drag_step(TabDragPhase phase, const TabDragUpdate& update);
// A torn-off tab may leave when the window has another tab or another browser window shows;
// otherwise the drag moves the window.
TabDragPhase tear_off_phase(int tab_count, bool other_visible_window);
// More than 15 pixels above or below the strip, or outside the window's width.
bool tab_drag_left_strip(double strip_y, double strip_height, double window_x, double window_width);

// Installs the drag source on the tab bar, the Escape controller and the tab drop target.
void install_tab_drag(BrowserWindow& window);
TabDragPhase tab_drag_phase(BrowserWindow& window);

}  // namespace tw
