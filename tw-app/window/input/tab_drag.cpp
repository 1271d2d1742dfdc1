#include "tw-app/window/input/tab_drag.hpp"

#include <cmath>
#include <string>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr const char* kStateKey = "tw-tab-drag";
constexpr double kTearOffMargin = 15;

struct TabDragState {
  TabDragPhase phase = TabDragPhase::Idle;
  WeakObject<GtkWidget> tab{nullptr};
  double press_x = 0;
  double press_y = 0;
};

TabDragState& state_of(GtkWidget* window) {
  auto* state = static_cast<TabDragState*>(g_object_get_data(G_OBJECT(window), kStateKey));
  if (state == nullptr) g_error("install_tab_drag attaches the tab drag state");
  return *state;
}

TwBrowserWindow* window_of(GtkEventController* controller) {
  GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(gtk_event_controller_get_widget(controller)));
  return TW_IS_BROWSER_WINDOW(root) ? TW_BROWSER_WINDOW(root) : nullptr;
}

// The tab widget of the strip under a point of the tab bar, or null.
GtkWidget* tab_at(BrowserWindow& window, double x, double y) {
  GtkWidget* tabs = GTK_WIDGET(TabStrip::tabs(window.parts().tab_strip));
  graphene_point_t in_tabs;
  const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
  if (!gtk_widget_compute_point(GTK_WIDGET(window.parts().tab_bar), tabs, &point, &in_tabs)) return nullptr;
  GtkWidget* picked = gtk_widget_pick(tabs, in_tabs.x, in_tabs.y, GTK_PICK_DEFAULT);
  while (picked != nullptr && gtk_widget_get_parent(picked) != tabs) picked = gtk_widget_get_parent(picked);
  return picked;
}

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
  TabDragState& state = state_of(GTK_WIDGET(widget));
  GtkWidget* tab = tab_at(BrowserWindow::of(widget), x, y);
  state.phase = tab != nullptr ? TabDragPhase::PressedOnTab : TabDragPhase::PressedOutside;
  state.tab = WeakObject<GtkWidget>(tab);
  state.press_x = x;
  state.press_y = y;
}

void start_window_move(GtkGesture* gesture, GdkEventSequence* sequence, BrowserWindow& window, double x, double y) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.widget()));
  GdkEvent* event = gtk_gesture_get_last_event(gesture, sequence);
  if (surface == nullptr || event == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  graphene_point_t in_window;
  const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
  if (!gtk_widget_compute_point(GTK_WIDGET(window.parts().tab_bar), GTK_WIDGET(window.widget()), &point, &in_window))
    return;
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), gtk_gesture_get_device(gesture),
                          int(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))), in_window.x,
                          in_window.y, gdk_event_get_time(event));
}

void on_update(GtkGesture* gesture, GdkEventSequence* sequence, gpointer) {
  TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(gesture));
  double x = 0, y = 0;
  if (widget == nullptr || !gtk_gesture_get_point(gesture, sequence, &x, &y)) return;
  BrowserWindow& window = BrowserWindow::of(widget);
  TabDragState& state = state_of(GTK_WIDGET(widget));
  GtkWidget* strip = GTK_WIDGET(window.parts().tab_strip);
  graphene_point_t in_strip, in_window;
  const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
  GtkWidget* bar = GTK_WIDGET(window.parts().tab_bar);
  if (!gtk_widget_compute_point(bar, strip, &point, &in_strip)) return;
  if (!gtk_widget_compute_point(bar, GTK_WIDGET(widget), &point, &in_window)) return;
  int threshold = 8;
  g_object_get(gtk_widget_get_settings(bar), "gtk-dnd-drag-threshold", &threshold, nullptr);
  Ref<GtkWidget> tab = state.tab.lock();
  TabDragUpdate update;
  update.beyond_threshold = std::abs(x - state.press_x) > threshold || std::abs(y - state.press_y) > threshold;
  update.tab_in_strip = tab && gtk_widget_get_parent(tab.get()) == GTK_WIDGET(TabStrip::tabs(window.parts().tab_strip));
  update.busy = window.file_operations_running() || is_blocked_by_dialog(window);
  update.left_strip = tab_drag_left_strip(in_strip.y, gtk_widget_get_height(strip), in_window.x,
                                          gtk_widget_get_width(GTK_WIDGET(widget)));
  const TabDragPhase before = state.phase;
  const TabDragStep step = next_tab_drag_step(before, update);
  state.phase = step.phase;
  if (before == TabDragPhase::PressedOnTab && step.effect != TabDragEffect::None)
    gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
  switch (step.effect) {
    case TabDragEffect::RefuseBusy:
      window.show_toast(translate("Close this tab’s dialog and finish file operations before moving it."));
      break;
    case TabDragEffect::TearOff:
      state.phase = tear_off_phase(window.tab_count(), other_visible_browser_window(window));
      if (state.phase == TabDragPhase::MovingWindow) start_window_move(gesture, sequence, window, x, y);
      break;
    case TabDragEffect::FollowPoint:  // the strip's live reorder follows the point
    case TabDragEffect::None: break;
  }
}

void on_end(GtkGesture* gesture, GdkEventSequence*, gpointer) {
  TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(gesture));
  if (widget == nullptr) return;
  TabDragState& state = state_of(GTK_WIDGET(widget));
  const TabDragPhase was = std::exchange(state.phase, TabDragPhase::Idle);
  if (was != TabDragPhase::TornOff) return;
  // Each tab widget of the strip carries its tab's id.
  Ref<GtkWidget> tab = state.tab.lock();
  if (!tab || g_object_get_data(G_OBJECT(tab.get()), "tw-tab-id") == nullptr) return;
  const auto id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(tab.get()), "tw-tab-id"));
  activate_window_action(WindowAction::MoveTabToNewWindow, GTK_WIDGET(widget), g_variant_new_uint64(id));
}

void on_cancel(GtkGesture* gesture, GdkEventSequence*, gpointer) {
  if (TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(gesture)))
    state_of(GTK_WIDGET(widget)).phase = TabDragPhase::Idle;
}

// No drag content for tabs yet: a torn-off tab leaves through the gesture's end instead.
GdkContentProvider* on_prepare(GtkDragSource*, double, double, gpointer) { return nullptr; }

gboolean on_escape(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType, gpointer) {
  TwBrowserWindow* widget = window_of(GTK_EVENT_CONTROLLER(controller));
  if (widget == nullptr || keyval != GDK_KEY_Escape) return FALSE;
  TabDragState& state = state_of(GTK_WIDGET(widget));
  if (state.phase != TabDragPhase::Reordering && state.phase != TabDragPhase::TornOff) return FALSE;
  state.phase = TabDragPhase::Refused;
  return TRUE;
}

}  // namespace

TabDragStep next_tab_drag_step(TabDragPhase phase, const TabDragUpdate& update) {
  switch (phase) {
    case TabDragPhase::PressedOnTab:
      if (!update.beyond_threshold || !update.tab_in_strip) return {phase, TabDragEffect::None};
      if (update.busy) return {TabDragPhase::Refused, TabDragEffect::RefuseBusy};
      return {TabDragPhase::Reordering, update.left_strip ? TabDragEffect::TearOff : TabDragEffect::FollowPoint};
    case TabDragPhase::Reordering:
      return {phase, update.left_strip ? TabDragEffect::TearOff : TabDragEffect::FollowPoint};
    case TabDragPhase::TornOff:
      if (update.left_strip) return {phase, TabDragEffect::None};
      return {TabDragPhase::Reordering, TabDragEffect::FollowPoint};
    case TabDragPhase::PressedOutside:
    case TabDragPhase::Idle:
    case TabDragPhase::MovingWindow:
    case TabDragPhase::Refused: break;
  }
  return {phase, TabDragEffect::None};
}

TabDragPhase tear_off_phase(int tab_count, bool other_visible_window) {
  return tab_count > 1 || other_visible_window ? TabDragPhase::TornOff : TabDragPhase::MovingWindow;
}

bool tab_drag_left_strip(double strip_y, double strip_height, double window_x, double window_width) {
  return strip_y < -kTearOffMargin || strip_y > strip_height + kTearOffMargin || window_x < 0 ||
         window_x > window_width;
}

void install_tab_drag(BrowserWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  if (window.parts().tab_bar == nullptr) return;  // a window without the browser title bar
  g_object_set_data_full(G_OBJECT(widget), kStateKey, new TabDragState,
                         +[](gpointer data) { delete static_cast<TabDragState*>(data); });
  GtkDragSource* source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(source), GTK_PHASE_CAPTURE);
  g_signal_connect(source, "begin", G_CALLBACK(on_begin), nullptr);
  g_signal_connect(source, "update", G_CALLBACK(on_update), nullptr);
  g_signal_connect(source, "end", G_CALLBACK(on_end), nullptr);
  g_signal_connect(source, "cancel", G_CALLBACK(on_cancel), nullptr);
  g_signal_connect(source, "prepare", G_CALLBACK(on_prepare), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window.parts().tab_bar), GTK_EVENT_CONTROLLER(source));
  GtkEventController* escape = gtk_event_controller_key_new();
  gtk_event_controller_set_name(escape, "tab-drag-escape");
  gtk_event_controller_set_propagation_phase(escape, GTK_PHASE_CAPTURE);
  g_signal_connect(escape, "key-pressed", G_CALLBACK(on_escape), nullptr);
  gtk_widget_add_controller(widget, escape);
}

TabDragPhase tab_drag_phase(BrowserWindow& window) {
  auto* state = static_cast<TabDragState*>(g_object_get_data(G_OBJECT(window.widget()), kStateKey));
  return state != nullptr ? state->phase : TabDragPhase::Idle;
}

}  // namespace tw
