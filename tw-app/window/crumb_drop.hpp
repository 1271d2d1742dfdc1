// The crumb side of dropping files on the breadcrumbs: a drag resting 800 ms on a divider opens
// the subfolder menu of the crumb before it (its rows take the drop); leaving the bar closes
// the menu 300 ms later, leaving the menu or moving over another target at once. A generation
// keeps a late listing from showing a menu nobody waits for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

typedef struct _TwAddressBar TwAddressBar;
typedef struct _TwMenuPopover TwMenuPopover;

namespace tw {

class BrowserWindow;

struct DividerHover {
  std::string folder;  // the crumb before the divider
  std::string next;    // the crumb after it; empty for the end divider
  friend bool operator==(const DividerHover&, const DividerHover&) = default;
};

// The divider under a point of the bar; none while editing or off the dividers.
std::optional<DividerHover> divider_at(TwAddressBar* bar, double x, double y);

void crumb_drag_motion(BrowserWindow& window, double x, double y);
void crumb_drag_motion_over_menu(BrowserWindow& window);
void crumb_drag_motion_elsewhere(BrowserWindow& window);
void crumb_drag_leave_bar(BrowserWindow& window);
void crumb_drag_leave_menu(BrowserWindow& window);

// For tests and the drop handlers.
std::optional<DividerHover> pending_divider_hover(BrowserWindow& window);
TwMenuPopover* crumb_drop_menu(BrowserWindow& window);
std::uint64_t crumb_drop_generation(BrowserWindow& window);
bool crumb_drop_close_pending(BrowserWindow& window);

// Motion watchers on the bar that drive the above (once, when the window is built).
void connect_crumb_drops(BrowserWindow& window);

}  // namespace tw
