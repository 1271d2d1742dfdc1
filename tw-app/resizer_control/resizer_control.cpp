/*
 * Carries a value set through GTK's accessible range interface to the owner's handler, and holds
 * the arithmetic that brings such values to whole-pixel sizes. The widget class routes the
 * interface's call to ResizerControl::set_current_value, which runs the handler kept in the
 * instance's state. The sizing functions use no widget state; those that take a value round it
 * with resizer_pixels before applying their bounds.
 */
#include "tw-app/resizer_control/resizer_control.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "tw-core/base/saturate.hpp"

namespace tw {
struct ResizerControlState {
  ResizerControl::ValueHandler handler;
};
}  // namespace tw

// GObject allocates and frees this struct as raw memory and runs no C++ constructor or destructor,
// so init builds the state inside `storage` and finalize destroys it by hand. `state` points into
// the same instance and must not be deleted.
struct _TwResizerControl {
  GtkWidget parent_instance;
  tw::ResizerControlState* state;
  alignas(tw::ResizerControlState) unsigned char storage[sizeof(tw::ResizerControlState)];
};

static void tw_resizer_control_range_init(GtkAccessibleRangeInterface* iface);

G_DEFINE_FINAL_TYPE_WITH_CODE(TwResizerControl, tw_resizer_control, GTK_TYPE_WIDGET,
                              G_IMPLEMENT_INTERFACE(GTK_TYPE_ACCESSIBLE_RANGE,
                                                    tw_resizer_control_range_init))

static gboolean tw_resizer_control_set_current_value(GtkAccessibleRange* range, double value) {
  return tw::ResizerControl::set_current_value(TW_RESIZER_CONTROL(range), value);
}

static void tw_resizer_control_range_init(GtkAccessibleRangeInterface* iface) {
  iface->set_current_value = tw_resizer_control_set_current_value;
}

static void tw_resizer_control_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural,
                                       int* minimum_baseline, int* natural_baseline) {
  *minimum = 0;
  *natural = 0;
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

static void tw_resizer_control_finalize(GObject* object) {
  TW_RESIZER_CONTROL(object)->state->~ResizerControlState();
  G_OBJECT_CLASS(tw_resizer_control_parent_class)->finalize(object);
}

static void tw_resizer_control_class_init(TwResizerControlClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_resizer_control_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->measure = tw_resizer_control_measure;
  gtk_widget_class_set_css_name(widget_class, "resizer");
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_SEPARATOR);
}

static void tw_resizer_control_init(TwResizerControl* self) {
  self->state = new (self->storage) tw::ResizerControlState();
}

namespace tw {

GType ResizerControl::static_type() {
  return TW_TYPE_RESIZER_CONTROL;
}

TwResizerControl* ResizerControl::create() {
  return TW_RESIZER_CONTROL(g_object_new(TW_TYPE_RESIZER_CONTROL, nullptr));
}

void ResizerControl::set_value_handler(TwResizerControl* control, ValueHandler handler) {
  if (!TW_IS_RESIZER_CONTROL(control)) return;
  control->state->handler = std::move(handler);
}

// True says that a handler was run, not that it took the value unchanged.
bool ResizerControl::set_current_value(TwResizerControl* control, double value) {
  if (!TW_IS_RESIZER_CONTROL(control) || !control->state->handler) return false;
  // A copy, so that a handler that replaces itself does not destroy the running callable.
  ValueHandler handler = control->state->handler;
  handler(value);
  return true;
}

int resizer_pixels(double value) { return saturated_round(value); }

int sidebar_width_for(double value, std::optional<int> side_parts_limit) {
  const int width = resizer_pixels(value);
  if (width < kSidebarMinimumWidth) return kSidebarMinimumWidth;
  return std::min(width, side_parts_limit.value_or(kSidebarDefaultLimit));
}

// The column number is checked before it indexes the tables. The adjustment is added after the
// clamp, so the result can lie outside the column's own bounds by that amount.
std::optional<int> column_fixed_width_for(int column, double value) {
  if (column < 0 || static_cast<std::size_t>(column) >= kDetailsColumnCount) return std::nullopt;
  const auto index = static_cast<std::size_t>(column);
  const ColumnBounds bounds = kColumnBounds[index];
  return std::clamp(resizer_pixels(value), int(bounds.min), int(bounds.max)) + kColumnAdjustments[index];
}

int details_width_for(double value, int limit) {
  const int width = resizer_pixels(value);
  // A limit below the minimum leaves the minimum standing.
  return std::max(kDetailsPaneMinimumWidth, std::min(width, limit));
}

// Never below 96, so the bounds that preview_height_for hands to std::clamp stay in order. The
// steps meet at 276, where 276 - 180 is 96; a pane of 500 gives 320, and from 820 on the limit
// stays at 640.
int preview_height_limit(int pane_height) {
  if (pane_height < 1) return 640;
  if (pane_height < 276) return 96;
  return std::min(pane_height - 180, 640);
}

int preview_height_for(double value, int pane_height) {
  return std::clamp(resizer_pixels(value), 96, preview_height_limit(pane_height));
}

}  // namespace tw
