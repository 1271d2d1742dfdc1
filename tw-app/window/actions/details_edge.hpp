// The details pane's width edge as the window drives it: its keys, its accessible value, dragging
// and the double click that resets it, within the room the window leaves for side parts. A chosen
// width is kept in "detailsPaneWidth": at once after a drag or a set value, 300 ms after the
// last key.
// Hook: the details pane will take the edge over (the echo of its own writes, the media and
// contents relayout after a change); the widths and keys here are the ones it keeps.
#pragma once

#include <gtk/gtk.h>

namespace tw {

class BrowserWindow;

inline constexpr int kDetailsEdgeKeyStep = 10;
inline constexpr int kDetailsEdgeShiftKeyStep = 40;
inline constexpr int kDetailsPaneWidthCap = 1600;

// The widest the pane may be: 300 less than the room for side parts (180 when that room is below
// 481), never above 1,600; 1,600 while the window has no width.
int details_pane_max_for(int window_width, int side_part_room);
int details_pane_max_width(BrowserWindow& window);
// The width the pane has now: the width it wants, else its width request, else its width.
int details_pane_current_width(BrowserWindow& window);
// Asks the pane for the width that follows from the window's width, the text size and the
// user's width (a repeated request applies nothing).
void refit_details_width(BrowserWindow& window);
// Clamps and applies a width the user chose; false when it was the width already.
bool set_details_user_width(BrowserWindow& window, int width);
// Back to the width that follows the window; the stored width is cleared.
void reset_details_width(BrowserWindow& window);
// Home resets, End goes to the widest, Left widens and Right narrows (10 pixels, 40 with
// Shift); true when the key was used.
bool details_width_key(BrowserWindow& window, guint keyval, bool shift);
// The edge's accessible range and value.
void apply_details_width_limits(BrowserWindow& window);
// Label, cursor, keys, drag, double click and value handler of the edge (once, when built).
void install_details_width_edge(BrowserWindow& window);

}  // namespace tw
