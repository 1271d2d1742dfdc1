// Switches a browser window's tooltips off while any of five conditions holds (an item drag,
// the drop menu, an in-place rename, a fresh change of location, a popover
// holding the focus) and gives them back, to exactly the widgets that had them, when the last
// condition ends. The state lives on the window itself. A tooltip left over from before a key,
// a click or a change of location is taken down and stays down until the pointer moves on.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

enum class QuietReason {
  ItemDrag = 0,
  DropMenu = 1,
  RenameField = 2,
  StaleTooltip = 3,
  PopoverFocus = 4
};

// The reason's bit in the window's reason set.
std::uint8_t quiet_reason_bit(QuietReason reason);

class QuietTooltips {
 public:
  // Sets or clears one reason; the tooltips go quiet when the set becomes non-empty and come
  // back when it becomes empty.
  static void release(GtkWindow* window, QuietReason reason, bool quiet);
  // While quiet, switches off the tooltips of widgets that appeared since.
  static void quiet_again(GtkWindow* window);
  // Sets or clears the item-drag reason on every browser window of the process.
  static void set_all_windows(bool quiet);
  // Watches the window's tooltip window (once): when it shows while the window is quiet,
  // quiet_again runs on the next idle.
  static void watch_tooltip_window(GtkWindow* window);

  // Stores the pointer's position (window coordinates) and ends the location-change quiet once
  // the pointer is more than 3 px (both directions summed) from where the tooltip went down.
  static void track_pointer(GtkWindow* window, double x, double y);
  // Where the pointer was when a stale tooltip was taken down, when it was known then.
  static std::optional<graphene_point_t> anchor(GtkWindow* window);

  static std::uint8_t reasons(GtkWindow* window);
  // The widgets whose tooltips are off now, in the order they were found (live ones only).
  static std::vector<GtkWidget*> quieted(GtkWindow* window);
  // Widgets of the window with "has-tooltip" on: depth first, never inside a popover.
  static std::vector<GtkWidget*> collect_tooltip_widgets(GtkWidget* root);
};

// Takes down a tooltip on screen and keeps the tooltips quiet until the pointer moves on; does
// nothing while they are quiet already.
void hide_stale_tooltips(GtkWindow* window);
// Tracks pointer motion over the window's own surface (not over its popovers), which gives
// back the tooltips that a change of location took down.
void install_stale_tooltip_tracking(GtkWindow* window);

}  // namespace tw
