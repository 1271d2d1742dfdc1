/*
 * Turns key presses, drags, double clicks and values set on the resizer into a user width for the
 * details pane, and stores that width as a layout change. Input ends in set_details_user_width,
 * which clamps and sets the width, or in reset_details_width, which clears it; both then go
 * through request_details_width, which works out the width to ask for and refreshes the accessible
 * range. The pane itself holds the user width, while a DetailsEdge attached to the window holds
 * the drag state and the save timer. Applying and saving are separate steps, so each input path
 * picks its own moment to save.
 */
#include "tw-app/window/actions/details_edge.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/text_size/layout_change.hpp"
#include "tw-app/text_size/text_size.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/width_classes/text_scale_layout.hpp"
#include "tw-app/window/width_classes/width_classes.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

constexpr guint kSaveDelayMs = 300;
constexpr const char* kEdgeKey = "tw-details-edge";

// The edge's drag and its pending save; the window's data.
struct DetailsEdge {
  // Weak because the window owns this struct through its object data; a strong reference would
  // form a cycle and keep both alive.
  WeakObject<TwBrowserWindow> window;
  bool dragging = false;
  // Set by the second press of a double click and cleared at drag-end, so that the same press
  // cannot also start a drag over the width just reset.
  bool click_hold = false;
  // Pointer position in window coordinates and pane width at drag-begin; each update is computed
  // from these two, not from the previous update.
  double start_x = 0;
  int start_width = 0;
  guint save_timer = 0;
  ~DetailsEdge() {
    // The timer callback gets this struct as a raw pointer, so a pending timer must not outlive
    // it.
    if (save_timer != 0) g_source_remove(save_timer);
  }
};

// Null until install_details_width_edge has attached the data.
DetailsEdge* edge_of(BrowserWindow& window) {
  return static_cast<DetailsEdge*>(g_object_get_data(G_OBJECT(window.widget()), kEdgeKey));
}

int window_width(BrowserWindow& window) { return gtk_widget_get_width(GTK_WIDGET(window.widget())); }

// The window asks the pane for the width that now follows from the user's width.
void request_details_width(BrowserWindow& window) {
  TwDetailsPane* pane = window.parts().details_pane;
  const int width = window_width(window);
  // Without a pane or an allocated window there is nothing to compute a width from, so only the
  // accessible values are refreshed, and that call copes with a missing pane.
  if (pane == nullptr || width < 1) return apply_details_width_limits(window);
  // The look's step, not the stored preference: a text-size command changes the look first.
  const double scale = text_size_factor(window);
  DetailsPane::set_requested_width(
      pane, details_pane_default_width(width, scale, DetailsPane::user_width(pane), pane_width_limit(window, width)));
  apply_details_width_limits(window);
}

void cancel_save(BrowserWindow& window) {
  if (DetailsEdge* edge = edge_of(window); edge != nullptr && edge->save_timer != 0) {
    g_source_remove(edge->save_timer);
    edge->save_timer = 0;
  }
}

// Dropping the pending timer first avoids a second write of the same width. An empty user width is
// stored as "not chosen", with 0 as a mere filler.
void save_details_width(BrowserWindow& window) {
  cancel_save(window);
  const std::optional<int> width = DetailsPane::user_width(window.parts().details_pane);
  save_layout_change(window, LayoutChange::chosen_size(LayoutChange::Kind::DetailsPaneWidth, width.has_value(),
                                                       width.value_or(0)));
}

// Restarts the delay on each call, so a run of keys ends in one write: keys at 0, 100 and 200 ms
// save at about 500 ms. Without edge data there is no timer to hold, and the width is saved at
// once.
void save_later(BrowserWindow& window) {
  DetailsEdge* edge = edge_of(window);
  if (edge == nullptr) return save_details_width(window);
  cancel_save(window);
  edge->save_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kSaveDelayMs,
      +[](gpointer data) -> gboolean {
        auto* e = static_cast<DetailsEdge*>(data);
        // Cleared before saving, because save_details_width calls cancel_save, which would
        // otherwise remove the source that is running now.
        e->save_timer = 0;
        if (Ref<TwBrowserWindow> alive = e->window.lock()) save_details_width(BrowserWindow::of(alive.get()));
        return G_SOURCE_REMOVE;
      },
      edge, nullptr);
}

// The handle moves as the pane is resized, so a position relative to it shifts under a still
// pointer; window coordinates stay put. Empty when the handle has no root or the point cannot be
// mapped.
std::optional<double> x_in_window(GtkWidget* handle, double x, double y) {
  GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(handle));
  graphene_point_t out;
  const graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y));
  if (root == nullptr || !gtk_widget_compute_point(handle, root, &in, &out)) return std::nullopt;
  return out.x;
}

// Fills the caller's strong reference, which keeps the window, and with it the edge data, alive
// while the handler runs. The returned pointer should not be used after that reference is gone.
DetailsEdge* live_edge(gpointer data, Ref<TwBrowserWindow>& alive) {
  auto* edge = static_cast<DetailsEdge*>(data);
  alive = edge->window.lock();
  return alive ? edge : nullptr;
}

}  // namespace

// For example, a room of 480 gives the minimum, 481 gives 181, 1000 gives 700, and 2000 gives
// 1700, which the cap cuts to 1600.
int details_pane_max_for(int window_width, int side_part_room) {
  if (window_width < 1) return kDetailsPaneWidthCap;
  const int max = side_part_room >= 481 ? side_part_room - 300 : kDetailsPaneMinimumWidth;
  return std::min(max, kDetailsPaneWidthCap);
}

int details_pane_max_width(BrowserWindow& window) {
  const int width = window_width(window);
  // With no window width the room is not asked for; the 0 passed instead is never read, as the cap
  // is returned first.
  return details_pane_max_for(width, width < 1 ? 0 : pane_width_limit(window, width));
}

int details_pane_current_width(BrowserWindow& window) {
  TwDetailsPane* pane = window.parts().details_pane;
  if (const auto wanted = DetailsPane::wanted_width(pane)) return *wanted;
  // GTK reports -1 for an unset width request, hence the test for a positive value. The allocated
  // width can still be 0 before layout, so the last fallback is raised to the minimum.
  int request = 0;
  g_object_get(pane, "width-request", &request, nullptr);
  if (request > 0) return request;
  return std::max(gtk_widget_get_width(GTK_WIDGET(pane)), kDetailsPaneMinimumWidth);
}

void refit_details_width(BrowserWindow& window) { request_details_width(window); }

bool set_details_user_width(BrowserWindow& window, int width) {
  TwDetailsPane* pane = window.parts().details_pane;
  // std::clamp requires a low bound no greater than the high one, which the inner max guarantees.
  width = std::clamp(width, kDetailsPaneMinimumWidth, std::max(details_pane_max_width(window), kDetailsPaneMinimumWidth));
  // An empty user width never equals a number, so a first choice is applied even when it matches
  // the width already showing.
  if (DetailsPane::user_width(pane) == width) return false;
  // Must come before the request, which reads the user width back from the pane.
  DetailsPane::set_user_width(pane, width);
  request_details_width(window);
  return true;
}

void reset_details_width(BrowserWindow& window) {
  cancel_save(window);
  TwDetailsPane* pane = window.parts().details_pane;
  // Read before the width is cleared. The preference is tested as well, so a stored width is also
  // cleared when the pane holds none; if neither exists, nothing is written.
  const bool had = DetailsPane::user_width(pane).has_value();
  DetailsPane::set_user_width(pane, std::nullopt);
  request_details_width(window);
  if (had || window.preferences_snapshot().details_pane_width) save_details_width(window);
}

bool details_width_key(BrowserWindow& window, guint keyval, bool shift) {
  const int step = shift ? kDetailsEdgeShiftKeyStep : kDetailsEdgeKeyStep;
  int width = 0;
  switch (keyval) {
    case GDK_KEY_Home:
    // Returns early because the reset does its own immediate save, with no delay.
    case GDK_KEY_KP_Home: reset_details_width(window); return true;
    case GDK_KEY_Left:
    // The sum may pass the limits, as set_details_user_width clamps it: at 695 with a maximum of
    // 700, Left asks for 705 and gets 700.
    case GDK_KEY_KP_Left: width = details_pane_current_width(window) + step; break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: width = details_pane_current_width(window) - step; break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: width = details_pane_max_width(window); break;
    // Unused keys report false, so the key event carries on to other handlers.
    default: return false;
  }
  set_details_user_width(window, width);
  save_later(window);
  return true;
}

void apply_details_width_limits(BrowserWindow& window) {
  TwDetailsPane* pane = window.parts().details_pane;
  if (pane == nullptr) return;
  const int max = std::max(details_pane_max_width(window), kDetailsPaneMinimumWidth);
  const int now = std::clamp(details_pane_current_width(window), kDetailsPaneMinimumWidth, max);
  // The values go through variable arguments, which GTK reads as doubles for these properties, so
  // the casts are required; -1 ends the list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(DetailsPane::resizer(pane)), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN,
                                 double(kDetailsPaneMinimumWidth), GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, double(max),
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, double(now), -1);
}

void install_details_width_edge(BrowserWindow& window) {
  TwDetailsPane* pane = window.parts().details_pane;
  // The attached data doubles as the "already installed" mark, so a second call adds no duplicate
  // controllers.
  if (pane == nullptr || edge_of(window) != nullptr) return;
  auto* edge = new DetailsEdge;
  edge->window = WeakObject<TwBrowserWindow>(window.widget());
  // From here the window owns the edge and deletes it along with its object data; the handlers
  // below borrow the raw pointer.
  g_object_set_data_full(G_OBJECT(window.widget()), kEdgeKey, edge, +[](gpointer d) { delete static_cast<DetailsEdge*>(d); });
  GtkWidget* handle = GTK_WIDGET(DetailsPane::resizer(pane));
  gtk_widget_add_css_class(handle, "details-width-handle");
  const std::string label = translate("Resize pane");
  gtk_accessible_update_property(GTK_ACCESSIBLE(handle), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_ORIENTATION, GTK_ORIENTATION_VERTICAL, -1);
  gtk_widget_set_focusable(handle, TRUE);
  gtk_widget_set_cursor_from_name(handle, "ew-resize");
  auto weak = edge->window;
  // Captures its own weak reference rather than the edge pointer, so the callback does not depend
  // on the edge's lifetime. It saves at once, without the key delay.
  ResizerControl::set_value_handler(DetailsPane::resizer(pane), [weak](double value) {
    if (Ref<TwBrowserWindow> alive = weak.lock()) {
      BrowserWindow& w = BrowserWindow::of(alive.get());
      set_details_user_width(w, resizer_pixels(value));
      save_details_width(w);
    }
  });

  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
                     Ref<TwBrowserWindow> alive;
                     if (live_edge(data, alive) == nullptr) return FALSE;
                     return details_width_key(BrowserWindow::of(alive.get()), keyval, (state & GDK_SHIFT_MASK) != 0);
                   }),
                   edge);
  gtk_widget_add_controller(handle, keys);
  GtkEventController* focus = gtk_event_controller_focus_new();
  g_signal_connect(focus, "enter", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer data) {
                     Ref<TwBrowserWindow> alive;
                     // Brings the accessible range and value up to date as the handle gains
                     // keyboard focus.
                     if (live_edge(data, alive) != nullptr) apply_details_width_limits(BrowserWindow::of(alive.get()));
                   }),
                   edge);
  gtk_widget_add_controller(handle, focus);

  // A move to the left widens the pane; the width is stored once the drag ends.
  GtkGesture* drag = gtk_gesture_drag_new();
  g_signal_connect(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag* gesture, double x, double y, gpointer data) {
                     Ref<TwBrowserWindow> alive;
                     DetailsEdge* e = live_edge(data, alive);
                     if (e == nullptr) return;
                     gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                     // The press is still claimed, but the second press of a double click must not
                     // record a start width.
                     if (e->click_hold) return;
                     GtkWidget* handle = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                     const auto start = x_in_window(handle, x, y);
                     if (!start) return;
                     e->dragging = true;
                     e->start_x = *start;
                     e->start_width = details_pane_current_width(BrowserWindow::of(alive.get()));
                     gtk_widget_add_css_class(handle, "dragging");
                   }),
                   edge);
  g_signal_connect(drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
                     Ref<TwBrowserWindow> alive;
                     DetailsEdge* e = live_edge(data, alive);
                     if (e == nullptr || !e->dragging) return;
                     double sx = 0;
                     double sy = 0;
                     gtk_gesture_drag_get_start_point(gesture, &sx, &sy);
                     GtkWidget* handle = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                     // The offsets are relative to the start point, so their sum is the pointer's
                     // present place in the handle, which is then mapped to the window.
                     const auto now = x_in_window(handle, sx + dx, sy + dy);
                     if (!now) return;
                     // Positive when the pointer went left: from 900 to 860 gives 40, so a pane
                     // that started at 300 becomes 340.
                     const int delta = resizer_pixels(e->start_x - *now);
                     BrowserWindow& w = BrowserWindow::of(alive.get());
                     // A press without movement must not turn an automatic width into a chosen
                     // one. Once a user width exists, a zero delta is applied too, so dragging
                     // back restores the starting width.
                     if (delta != 0 || DetailsPane::user_width(w.parts().details_pane))
                       set_details_user_width(w, e->start_width + delta);
                   }),
                   edge);
  g_signal_connect(drag, "drag-end", G_CALLBACK(+[](GtkGestureDrag* gesture, double, double, gpointer data) {
                     Ref<TwBrowserWindow> alive;
                     DetailsEdge* e = live_edge(data, alive);
                     if (e == nullptr) return;
                     gtk_widget_remove_css_class(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), "dragging");
                     e->click_hold = false;
                     // Clears the flag and stops here if no drag was under way, as after a double
                     // click, whose reset has done its own saving.
                     if (!std::exchange(e->dragging, false)) return;
                     BrowserWindow& w = BrowserWindow::of(alive.get());
                     const auto stored = w.preferences_snapshot().details_pane_width;
                     const std::optional<int> user = DetailsPane::user_width(w.parts().details_pane);
                     // Writes only if the outcome differs from the preference: a drag out and back
                     // to a stored 320 saves nothing.
                     if (user.has_value() != stored.has_value() || (user && *user != int(*stored))) save_details_width(w);
                   }),
                   edge);
  gtk_widget_add_controller(handle, GTK_EVENT_CONTROLLER(drag));
  // A double click gives the width back to the window.
  GtkGesture* click = gtk_gesture_click_new();
  g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int presses, double, double, gpointer data) {
                     Ref<TwBrowserWindow> alive;
                     DetailsEdge* e = live_edge(data, alive);
                     if (e == nullptr || presses != 2) return;
                     gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                     e->click_hold = true;
                     // Ends a drag that this same press may already have begun, so later movement
                     // cannot set a user width again.
                     e->dragging = false;
                     gtk_widget_remove_css_class(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), "dragging");
                     reset_details_width(BrowserWindow::of(alive.get()));
                   }),
                   edge);
  gtk_widget_add_controller(handle, GTK_EVENT_CONTROLLER(click));
  // GTK needs both gestures on the same widget before grouping. Grouped gestures share their
  // sequence state, so a claim by one does not cancel the other.
  gtk_gesture_group(click, drag);
  apply_details_width_limits(window);
}

}  // namespace tw
