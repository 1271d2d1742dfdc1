/*
 * Turns a press and drag on the tab bar into a reorder, a move of the tab to another window, or a
 * move of the whole window. A TabPress stored on the window widget carries the phase from one
 * signal to the next. The press sets it, each update is condensed into a TabDragUpdate that
 * next_tab_drag_step maps to a phase and an effect, and the gesture's end or cancel returns it to
 * Idle. In DraggingOut the prepare signal hands the tab to a GTK drag, whose later signals are
 * passed on to the tab_drag functions. install_tab_drag has to attach the state first, since the
 * handlers abort without it.
 */
#include "tw-app/window/input/tab_drag.hpp"

#include <cmath>
#include <string>

#include "tw-app/window/file_drop/drag_source.hpp"
#include "tw-app/window/tab_layout/live.hpp"
#include "tw-app/window/tab_move/dragged_tab.hpp"
#include "tw-app/window/tab_move/moving_tab.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/title_bar.hpp"

namespace tw {

namespace {

constexpr const char* kStateKey = "tw-tab-drag";
constexpr double kTearOffMargin = 15;

struct TabPress {
  TabDragPhase phase = TabDragPhase::Idle;
  // Meaningful only after a press on a tab; a press elsewhere leaves the earlier id in place.
  TabId tab = 0;
  // The press point is in tab bar coordinates, the same ones on_update compares with.
  double press_x = 0;
  double press_y = 0;
  GtkDragSource* source = nullptr;  // lives as long as the window's title bar
};

// g_error aborts the program, so callers get a valid reference and need no check.
TabPress& state_of(GtkWidget* window) {
  auto* state = static_cast<TabPress*>(g_object_get_data(G_OBJECT(window), kStateKey));
  if (state == nullptr) g_error("install_tab_drag attaches the tab drag state");
  return *state;
}

TwBrowserWindow* window_of(GtkEventController* controller) {
  GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(gtk_event_controller_get_widget(controller)));
  return TW_IS_BROWSER_WINDOW(root) ? TW_BROWSER_WINDOW(root) : nullptr;
}

// Gives nullopt when GTK can compute no transform between the two widgets.
std::optional<graphene_point_t> strip_point(BrowserWindow& window, GtkWidget* from, double x, double y) {
  graphene_point_t out;
  const graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y));
  if (!gtk_widget_compute_point(from, GTK_WIDGET(window.parts().tab_strip), &in, &out)) return std::nullopt;
  return out;
}

bool strip_lists(TwTabStrip* strip, TabId tab) { return TabStrip::tab_widget(strip, tab) != nullptr; }

// Hidden windows, windows that are not browser windows and the given one are skipped. Without an
// application the list is empty and the answer is false.
bool other_visible_browser_window(BrowserWindow& window) {
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  for (GList* l = application ? gtk_application_get_windows(application) : nullptr; l != nullptr; l = l->next) {
    TwBrowserWindow* other = BrowserWindow::from(GTK_WINDOW(l->data));
    if (other != nullptr && other != window.widget() && gtk_widget_get_visible(GTK_WIDGET(other))) return true;
  }
  return false;
}

void on_begin(GtkGesture* gesture, GdkEventSequence* sequence, gpointer) {
  TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(gesture));
  double x = 0, y = 0;
  if (widget == nullptr || !gtk_gesture_get_point(gesture, sequence, &x, &y)) return;
  BrowserWindow& window = BrowserWindow::of(widget);
  TabPress& state = state_of(GTK_WIDGET(widget));
  // Set before the tab lookup, so each early return below leaves a press that later updates
  // ignore.
  state.phase = TabDragPhase::PressedOffTab;
  state.press_x = x;
  state.press_y = y;
  const auto at = strip_point(window, GTK_WIDGET(window.parts().tab_bar), x, y);
  if (!at) return;
  const auto view = TabStrip::draggable_tab_at(window.parts().tab_strip, at->x, at->y);
  if (!view) return;
  TabStrip::press_tab(window.parts().tab_strip, view->id, at->x, at->y);
  state.phase = TabDragPhase::PressedOnTab;
  state.tab = view->id;
}

// The window follows the pointer as if held at the grab offset, half-way down the strip.
void start_window_move(GtkGesture* gesture, GdkEventSequence* sequence, BrowserWindow& window, TabId tab) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.widget()));
  GdkEvent* event = gtk_gesture_get_last_event(gesture, sequence);
  // Only a toplevel surface can be moved, and the move needs the time of a real event.
  if (surface == nullptr || event == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  TwTabStrip* strip = window.parts().tab_strip;
  const auto pressed = TabStrip::pressed_tab(strip);
  // Without a recorded press on this tab the offset falls back to 0, the strip's left edge. With
  // an offset of 30 and a strip 40 high, the window is held at (30, 20) in strip coordinates.
  const double grab_x = pressed && pressed->first == tab ? pressed->second.first : 0;
  graphene_point_t in_window;
  const graphene_point_t point = GRAPHENE_POINT_INIT(float(grab_x), float(gtk_widget_get_height(GTK_WIDGET(strip)) / 2.0));
  if (!gtk_widget_compute_point(GTK_WIDGET(strip), GTK_WIDGET(window.widget()), &point, &in_window)) return;
  // The surface is larger than the window by its shadow: the move is given in surface terms.
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window.widget()), &sx, &sy);
  // From here the window system drives the move; the phase stays MovingWindow until the gesture
  // ends or is cancelled.
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), gtk_gesture_get_device(gesture),
                          int(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))), in_window.x + sx,
                          in_window.y + sy, gdk_event_get_time(event));
}

void on_update(GtkGesture* gesture, GdkEventSequence* sequence, gpointer) {
  TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(gesture));
  double x = 0, y = 0;
  if (widget == nullptr || !gtk_gesture_get_point(gesture, sequence, &x, &y)) return;
  BrowserWindow& window = BrowserWindow::of(widget);
  TabPress& state = state_of(GTK_WIDGET(widget));
  TwTabStrip* strip = window.parts().tab_strip;
  GtkWidget* bar = GTK_WIDGET(window.parts().tab_bar);
  const auto in_strip = strip_point(window, bar, x, y);
  graphene_point_t in_window;
  const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
  if (!in_strip || !gtk_widget_compute_point(bar, GTK_WIDGET(widget), &point, &in_window)) return;
  int threshold = 8;
  g_object_get(gtk_widget_get_settings(bar), "gtk-dnd-drag-threshold", &threshold, nullptr);
  TabDragUpdate update;
  // The axes are tested separately. With a threshold of 8, a move of 8 does not count and 9 does,
  // while 6 right and 6 down together do not.
  update.beyond_threshold = std::abs(x - state.press_x) > threshold || std::abs(y - state.press_y) > threshold;
  update.tab_in_strip = strip_lists(strip, state.tab);
  update.busy = tab_window_busy(window);
  // Height is judged against the strip but width against the whole window, so passing the strip's
  // end along the title bar does not tear the tab off.
  update.left_strip = tab_drag_left_strip(in_strip->y, gtk_widget_get_height(GTK_WIDGET(strip)), in_window.x,
                                          gtk_widget_get_width(GTK_WIDGET(widget)));
  // Kept because the phase is overwritten next, while the code below must still recognise the
  // first update that leaves the press.
  const TabDragPhase before = state.phase;
  const TabDragStep step = next_tab_drag_step(before, update);
  state.phase = step.phase;
  // Claiming takes the press away from other gestures. It waits for the first effect, a refusal
  // included, so a plain click is left to them.
  if (before == TabDragPhase::PressedOnTab && step.effect != TabDragEffect::None)
    gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
  // The live drag starts at the threshold even when the pointer is already off the strip.
  if (before == TabDragPhase::PressedOnTab && step.phase == TabDragPhase::DraggingInStrip)
    TabStrip::drag_tab_to(strip, state.tab, in_strip->x);
  switch (step.effect) {
    case TabDragEffect::RefuseBusy: window.show_toast(tab_move_refusal_text(TabMoveRefusal::SourceBusy)); break;
    case TabDragEffect::TearOff:
      TabStrip::stop_edge_scroll(strip);
      // Replaces the DraggingInStrip stored above. DraggingOut is what on_prepare waits for, and
      // it keeps the next update from tearing off again.
      state.phase = tear_off_phase(window.tab_count(), other_visible_browser_window(window));
      // The window itself will move, so the tab's live drag is closed before the move starts.
      if (state.phase == TabDragPhase::MovingWindow) {
        LiveTabLayout::stop_live_layout(TabStrip::layout(strip));
        TabStrip::finish_live_drag(strip);
        start_window_move(gesture, sequence, window, state.tab);
      }
      break;
    case TabDragEffect::FollowPoint:
      // On the first update the tab was already placed above, so it is not moved twice to the same
      // point.
      if (before != TabDragPhase::PressedOnTab) TabStrip::drag_tab_to(strip, state.tab, in_strip->x);
      break;
    case TabDragEffect::None: break;
  }
}

void on_end(GtkGesture* gesture, GdkEventSequence*, gpointer) {
  TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(gesture));
  if (widget == nullptr) return;
  BrowserWindow& window = BrowserWindow::of(widget);
  TabPress& state = state_of(GTK_WIDGET(widget));
  // The phase is reset before any work, and the old value decides what the release means. Pressed,
  // refused and window-moving phases need nothing more.
  const TabDragPhase was = std::exchange(state.phase, TabDragPhase::Idle);
  TwTabStrip* strip = window.parts().tab_strip;
  if (was == TabDragPhase::DraggingInStrip) return end_tab_live_drag(window, true);
  if (was != TabDragPhase::DraggingOut) return;
  // Released off the strip before a drag between windows started.
  LiveTabLayout::stop_live_layout(TabStrip::layout(strip));
  TabStrip::finish_live_drag(strip);
  // The tab id outlives the reset of the phase, so it can still be used here.
  move_tab_to_new_window(window, state.tab);
}

void on_cancel(GtkGesture* gesture, GdkEventSequence*, gpointer) {
  TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(gesture));
  if (widget == nullptr) return;
  TabPress& state = state_of(GTK_WIDGET(widget));
  const TabDragPhase was = std::exchange(state.phase, TabDragPhase::Idle);
  if (was == TabDragPhase::DraggingInStrip || was == TabDragPhase::DraggingOut)
    end_tab_live_drag(BrowserWindow::of(widget), false);
}

// The drag between windows starts only once the tab has left the strip.
GdkContentProvider* on_prepare(GtkDragSource* source, double, double, gpointer) {
  TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(source));
  if (widget == nullptr) return nullptr;
  TabPress& state = state_of(GTK_WIDGET(widget));
  // Null tells GTK not to begin a drag, so motion within the strip stays a reorder.
  if (state.phase != TabDragPhase::DraggingOut) return nullptr;
  // Once Idle, a later end or cancel of the gesture does nothing, and the tab is left to the drag
  // between windows.
  state.phase = TabDragPhase::Idle;
  BrowserWindow& window = BrowserWindow::of(widget);
  GdkContentProvider* content = prepare_tab_drag(window, state.tab);
  // With the phase already Idle no other handler would close the live drag, so a failed start
  // closes it here.
  if (content == nullptr) end_tab_live_drag(window, false);
  return content;
}

gboolean on_escape(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType, gpointer) {
  TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(controller));
  if (widget == nullptr || keyval != GDK_KEY_Escape) return FALSE;
  TabPress& state = state_of(GTK_WIDGET(widget));
  BrowserWindow& window = BrowserWindow::of(widget);
  // The window system does not always see the key during a drag between windows: the drag
  // then ends here, as a cancel by the user.
  if (TabDrag* record = tab_drag_of(window);
      record != nullptr && record->drag && record->outcome == TabDragOutcome::Undecided && state.source != nullptr) {
    // Decided as the user's cancel first, so a busy window under the tab still says so.
    tab_drag_cancelled(window, GDK_DRAG_CANCEL_USER_CANCELLED);
    gtk_drag_source_drag_cancel(state.source);
    return TRUE;
  }
  // With no tab being dragged, Escape passes on to other handlers.
  if (state.phase != TabDragPhase::DraggingInStrip && state.phase != TabDragPhase::DraggingOut) return FALSE;
  // The button may still be down: in Refused further motion has no effect, and the release only
  // returns the phase to Idle.
  state.phase = TabDragPhase::Refused;
  end_tab_live_drag(window, false);
  return TRUE;
}

// Runs the handler with the source's window, or does nothing when the source is not within a
// browser window.
template <typename Handler>
void on_window(GtkDragSource* source, Handler handler) {
  if (TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(source))) handler(BrowserWindow::of(widget));
}

}  // namespace

// Depends on its arguments alone. A press moved past the threshold inside the strip gives
// DraggingInStrip with FollowPoint; leaving the strip then gives TearOff, which on_update may
// resolve to DraggingOut; coming back gives DraggingInStrip with FollowPoint again.
TabDragStep next_tab_drag_step(TabDragPhase phase, const TabDragUpdate& update) {
  switch (phase) {
    case TabDragPhase::PressedOnTab:
      // A tab that has vanished from the strip since the press never starts a drag.
      if (!update.beyond_threshold || !update.tab_in_strip) return {phase, TabDragEffect::None};
      // Busy is tested only at this point; a drag already under way is not stopped by it here.
      if (update.busy) return {TabDragPhase::Refused, TabDragEffect::RefuseBusy};
      return {TabDragPhase::DraggingInStrip, update.left_strip ? TabDragEffect::TearOff : TabDragEffect::FollowPoint};
    case TabDragPhase::DraggingInStrip:
      return {phase, update.left_strip ? TabDragEffect::TearOff : TabDragEffect::FollowPoint};
    case TabDragPhase::DraggingOut:
      // Staying outside has no effect, so the tear-off work runs once for each exit.
      if (update.left_strip) return {phase, TabDragEffect::None};
      return {TabDragPhase::DraggingInStrip, TabDragEffect::FollowPoint};
    // These phases ignore motion; only the handlers for begin, end and cancel move on from them.
    case TabDragPhase::PressedOffTab:
    case TabDragPhase::Idle:
    case TabDragPhase::MovingWindow:
    case TabDragPhase::Refused: break;
  }
  return {phase, TabDragEffect::None};
}

// One tab and no other visible window gives MovingWindow; two tabs, or one tab beside another
// visible window, give DraggingOut.
TabDragPhase tear_off_phase(int tab_count, bool other_visible_window) {
  return tab_count > 1 || other_visible_window ? TabDragPhase::DraggingOut : TabDragPhase::MovingWindow;
}

// For a strip 40 high, y from -15 to 55 still counts as on it, and -16 or 56 as off. An x of
// exactly 0 or the window's width is still inside.
bool tab_drag_left_strip(double strip_y, double strip_height, double window_x, double window_width) {
  return strip_y < -kTearOffMargin || strip_y > strip_height + kTearOffMargin || window_x < 0 ||
         window_x > window_width;
}

void install_tab_drag(BrowserWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  if (window.parts().tab_bar == nullptr) return;  // a window without the browser title bar
  auto* press = new TabPress;
  // The window owns the state and deletes it when it goes; it is attached before any signal that
  // needs it is connected.
  g_object_set_data_full(G_OBJECT(widget), kStateKey, press, +[](gpointer data) { delete static_cast<TabPress*>(data); });
  GtkDragSource* source = new_drag_source();
  press->source = source;
  gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
  // Capture lets the source see a press before the widgets inside the tab bar do.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(source), GTK_PHASE_CAPTURE);
  g_signal_connect(source, "begin", G_CALLBACK(on_begin), nullptr);
  g_signal_connect(source, "update", G_CALLBACK(on_update), nullptr);
  g_signal_connect(source, "end", G_CALLBACK(on_end), nullptr);
  g_signal_connect(source, "cancel", G_CALLBACK(on_cancel), nullptr);
  g_signal_connect(source, "prepare", G_CALLBACK(on_prepare), nullptr);
  g_signal_connect(source, "drag-begin", G_CALLBACK(+[](GtkDragSource* s, GdkDrag* drag, gpointer) {
                     on_window(s, [drag](BrowserWindow& w) { tab_drag_began(w, drag); });
                   }),
                   nullptr);
  g_signal_connect(source, "drag-cancel",
                   G_CALLBACK(+[](GtkDragSource* s, GdkDrag*, GdkDragCancelReason reason, gpointer) -> gboolean {
                     on_window(s, [reason](BrowserWindow& w) { tab_drag_cancelled(w, reason); });
                     // FALSE leaves the handling of the failed drag to GTK.
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(source, "drag-end", G_CALLBACK(+[](GtkDragSource* s, GdkDrag*, gboolean, gpointer) {
                     on_window(s, [](BrowserWindow& w) { tab_drag_ended(w); });
                   }),
                   nullptr);
  // The tab bar takes ownership here, so the pointer in the state is only borrowed.
  gtk_widget_add_controller(GTK_WIDGET(window.parts().tab_bar), GTK_EVENT_CONTROLLER(source));
  GtkEventController* escape = gtk_event_controller_key_new();
  gtk_event_controller_set_name(escape, "tab-drag-escape");
  gtk_event_controller_set_propagation_phase(escape, GTK_PHASE_CAPTURE);
  g_signal_connect(escape, "key-pressed", G_CALLBACK(on_escape), nullptr);
  // Placed on the window, because key events follow the focus, which need not be in the tab bar.
  gtk_widget_add_controller(widget, escape);
  // The decorations do not change under a moving tab.
  set_tab_drag_probe(GTK_WINDOW(widget), [weak = WeakObject<TwBrowserWindow>(window.widget())] {
    // The probe can be called after the window is gone and then reports no drag.
    auto alive = weak.lock();
    if (!alive) return false;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    TwTabStrip* strip = w.parts().tab_strip;
    // Covers both stages: a drag between windows, and a tab still moving along the strip.
    return tab_drag_of(w) != nullptr || (strip != nullptr && TabStrip::dragged_tab_id(strip).has_value());
  });
}

// Reads the data directly instead of through state_of, so a window without a tab bar answers Idle
// rather than aborting.
TabDragPhase tab_drag_phase(BrowserWindow& window) {
  auto* state = static_cast<TabPress*>(g_object_get_data(G_OBJECT(window.widget()), kStateKey));
  return state != nullptr ? state->phase : TabDragPhase::Idle;
}

}  // namespace tw
