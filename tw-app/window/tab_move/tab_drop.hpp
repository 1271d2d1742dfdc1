// Every browser window takes tabs dragged from any browser window of the process: on its tab
// bar at a place between its tabs, elsewhere into a new window, and not at all while busy.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

#include "tw-app/window/browser_window.hpp"

namespace tw {

struct TabDropSpot {
  enum class Kind : std::uint8_t { Before, AtEnd, OffBar, Rejected };
  Kind kind = Kind::Rejected;
  TabId before = 0;
  friend bool operator==(const TabDropSpot&, const TabDropSpot&) = default;
};

// Whether a point of the window lies on the bar: from the strip's left edge to the end of the
// free drag area, and from the top of the strip (or drag area) to the bottom of the bar. The
// caption buttons are not part of it.
[[nodiscard]] bool on_tab_bar(const graphene_rect_t& strip, const graphene_rect_t& title_drag,
                              const graphene_rect_t& tab_bar, double x, double y);

[[nodiscard]] TabDropSpot tab_drop_spot(BrowserWindow& window, double x, double y);
GdkDragAction tab_drag_motion(BrowserWindow& window, GtkDropTarget* target, double x, double y);
void tab_drag_left(BrowserWindow& window);
void leave_tab_bar(BrowserWindow& window, BrowserWindow& source);
bool drop_tab(BrowserWindow& window, const GValue* value, double x, double y);
TwBrowserWindow* find_tab_drag_window(GList* windows);

// The drop target, attached to the window.
void attach_tab_drop_target(BrowserWindow& window);

}  // namespace tw
