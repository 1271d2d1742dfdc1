// The accessible side of the program's dividers: a separator that stands for one adjustable
// size. Assistive technology reads and sets its value; a set value goes to the owner's handler,
// which applies it within the owner's limits. The control asks for no size; the owner gives
// it its label, range, style classes, keys and dragging.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "tw-app/folder_view/details/column_bounds.hpp"

G_BEGIN_DECLS
#define TW_TYPE_RESIZER_CONTROL (tw_resizer_control_get_type())
G_DECLARE_FINAL_TYPE(TwResizerControl, tw_resizer_control, TW, RESIZER_CONTROL, GtkWidget)
G_END_DECLS

namespace tw {

class ResizerControl {
 public:
  using ValueHandler = std::function<void(double)>;
  // Registered on the first call; the same type afterwards.
  static GType static_type();
  // A new control (floating).
  static TwResizerControl* create();
  static void set_value_handler(TwResizerControl* control, ValueHandler handler);
  // What GTK calls when assistive technology sets the value: false without a handler.
  static bool set_current_value(TwResizerControl* control, double value);
};

// An accessible value as whole pixels: nearest integer, halves away from zero, saturated to
// the 32-bit range, NaN as 0.
int resizer_pixels(double value);

// The sidebar divider: at least 140, at most the window's limit for side parts (560 without).
inline constexpr int kSidebarMinimumWidth = 140;
inline constexpr int kSidebarDefaultLimit = 560;
int sidebar_width_for(double value, std::optional<int> side_parts_limit);

// The fixed width a details column gets for a set value, within the view's bounds for it plus
// what its fixed width adds; nullopt for a column number out of range.
std::optional<int> column_fixed_width_for(int column, double value);

// The details pane's width edge: 180 .. the pane's current limit.
inline constexpr int kDetailsPaneMinimumWidth = 180;
int details_width_for(double value, int limit);

// The divider between the details pane's preview and its text, in a pane `pane_height` high.
int preview_height_limit(int pane_height);
int preview_height_for(double value, int pane_height);

}  // namespace tw
