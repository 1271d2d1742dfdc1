/*
 * Watches a browser window's raw input and keeps what it learns in one WindowInput record attached
 * to the window. Capture-phase controllers see events before the widgets below: they track Ctrl,
 * count user input, note the modifiers of the current event and turn the mouse side buttons into
 * history actions. Per-event facts are wiped by a high-priority idle, while the Ctrl state and the
 * count persist. install_window_input must run before the query functions, because input_of treats
 * a missing record as fatal.
 */
#include "tw-app/window/input/window_input.hpp"

#include "tw-app/window/folder_pane/pane_commands.hpp"

#include <utility>

#include "tw-app/dialog/layer.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-app/window/closing/close_questions.hpp"

namespace tw {

namespace {

constexpr const char* kInputKey = "tw-window-input";

// One record per window, owned by its object data. The fields fall into two groups: modifiers and
// handling describe the current event and are cleared by the idle, the others last across events.
struct WindowInput {
  CtrlTracker ctrl;
  // It only ever grows, so late work can store the value and compare later: a difference means the
  // user did something in between.
  std::uint64_t generation = 0;
  GdkModifierType modifiers = GdkModifierType(0);
  bool handling = false;  // a counted key press, button press or scroll is being handled
  // Source id of the pending clearing idle; 0 means none is scheduled.
  guint clear_after_event = 0;
  HistoryButtons buttons;
};

// g_error aborts the program, so calling this before install_window_input does not return.
WindowInput& input_of(GtkWidget* widget) {
  auto* input = static_cast<WindowInput*>(g_object_get_data(G_OBJECT(widget), kInputKey));
  if (input == nullptr) g_error("install_actions attaches the window's controllers");
  return *input;
}

void apply_ctrl_classes(GtkWidget* widget, const CtrlTracker& ctrl) {
  if (ctrl.held()) gtk_widget_add_css_class(widget, "ctrl-held");
  else gtk_widget_remove_css_class(widget, "ctrl-held");
  // The item check boxes depend on Ctrl as well as on the CSS class, so they are refreshed after
  // each update, even when the class did not change.
  refresh_item_checks(BrowserWindow::of(TW_BROWSER_WINDOW(widget)));
}

bool keyboard_ctrl_held(GtkWidget* widget) {
  // The seat or its keyboard can be missing; that counts as Ctrl not held.
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr;
  return keyboard != nullptr && (gdk_device_get_modifier_state(keyboard) & GDK_CONTROL_MASK) != 0;
}

// What an event leaves in the window's input lasts while the event is handled: a high-priority
// idle clears it before anything else (a bus activation, a timer) runs.
void clear_after_event(GtkWidget* widget, WindowInput& input) {
  // Several controllers may call this for one event; they share the idle already pending.
  if (input.clear_after_event != 0) return;
  input.clear_after_event = g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer data) -> gboolean {
        // The record is looked up again instead of being captured: the idle's reference keeps the
        // widget object alive, but does not protect the record from being replaced.
        auto* in = static_cast<WindowInput*>(g_object_get_data(G_OBJECT(data), kInputKey));
        if (in != nullptr) {
          in->modifiers = GdkModifierType(0);
          in->handling = false;
          // Resetting the id lets the next event schedule its own idle; otherwise the guard above
          // would block clearing from then on.
          in->clear_after_event = 0;
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(widget), g_object_unref);
}

// The three "input-generation" controllers share this: count, never consume.
void count_input(GtkEventController* controller) {
  // The count rises before the event reaches the widget it is meant for, so code reacting there
  // already sees the new generation and handling set.
  GtkWidget* widget = gtk_event_controller_get_widget(controller);
  WindowInput& input = input_of(widget);
  ++input.generation;
  input.handling = true;
  clear_after_event(widget, input);
}

// The modifiers count only while their event is handled.
void record_modifiers(GtkWidget* widget, WindowInput& input, GdkModifierType state) {
  input.modifiers = state;
  clear_after_event(widget, input);
}

// Feeds the Ctrl tracker first, so that it stays right while a dialog is open. Then, unless the
// window is blocked, the key goes to run_focused_installation, whose result decides whether it is
// consumed here or travels on to the focused widget.
gboolean on_key_pressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  WindowInput& input = input_of(widget);
  input.ctrl.key_pressed(keyval, state);
  apply_ctrl_classes(widget, input.ctrl);
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(widget));
  if (is_blocked_by_dialog(window)) return FALSE;
  return gboolean(run_focused_installation(widget, gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller))));
}

void on_key_released(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType, gpointer) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  WindowInput& input = input_of(widget);
  input.ctrl.key_released(keyval);
  apply_ctrl_classes(widget, input.ctrl);
}

void on_motion(GtkEventControllerMotion* controller, double, double, gpointer) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  WindowInput& input = input_of(widget);
  // The current event's own modifier state is used, which also corrects a Ctrl press or release
  // that this window did not receive.
  input.ctrl.motion(gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller)));
  apply_ctrl_classes(widget, input.ctrl);
}

void on_active_changed(GtkWindow* window, GParamSpec*, gpointer) {
  GtkWidget* widget = GTK_WIDGET(window);
  WindowInput& input = input_of(widget);
  const bool active = gtk_window_is_active(window);
  // Ctrl may have been pressed or released in another window, so on activation the keyboard is
  // asked directly; when inactive, the && skips that query and nothing is held.
  input.ctrl.activation(active, active && keyboard_ctrl_held(widget));
  apply_ctrl_classes(widget, input.ctrl);
}

// The side buttons of some mice leave a press, a hover or a grab behind in whatever was under the
// pointer: turning the window off and on again lets every part of it forget them.
void reset_pointer_state(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  // The focus is noted before the window turns insensitive, since that can drop it, and a strong
  // reference keeps the widget alive through the switch.
  GtkWidget* focus = gtk_widget_get_sensitive(widget) ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
  Ref<GtkWidget> held = focus != nullptr ? share(focus) : Ref<GtkWidget>();
  // Freezing notifications merges the off and on changes, so listeners are told after the window
  // is sensitive again, not in the middle.
  g_object_freeze_notify(G_OBJECT(window));
  gtk_widget_set_sensitive(widget, FALSE);
  gtk_widget_set_sensitive(widget, TRUE);
  g_object_thaw_notify(G_OBJECT(window));
  // The switch may have changed the old focus widget, so it gets the focus back only if it is
  // still usable and mapped.
  if (held && gtk_widget_is_sensitive(held.get()) && gtk_widget_get_mapped(held.get())) gtk_widget_grab_focus(held.get());
}

// Sees raw events of all kinds before gestures below do. It blocks presses in a window without a
// size, records modifiers for keys and buttons, and consumes the two side buttons entirely; other
// events return FALSE and continue.
gboolean on_legacy_event(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  WindowInput& input = input_of(widget);
  const GdkEventType type = gdk_event_get_event_type(event);
  // Until its first layout every widget of the window sits at its origin with no size, and a
  // press there would reach whatever is picked first (the caption's Close): nobody can have
  // aimed at anything yet, so the window takes the press itself.
  if ((type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE || type == GDK_TOUCH_BEGIN ||
       type == GDK_TOUCH_END) &&
      (gtk_widget_get_width(widget) <= 0 || gtk_widget_get_height(widget) <= 0))
    return TRUE;
  // Keys act on their press, buttons and menu rows on their release.
  if (type == GDK_KEY_PRESS || type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE)
    record_modifiers(widget, input, gdk_event_get_modifier_state(event));
  if (type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE) return FALSE;
  const guint button = gdk_button_event_get_button(event);
  if (HistoryButtons::of(button) == HistoryButtons::Button::None) return FALSE;
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(widget));
  if (type == GDK_BUTTON_PRESS) {
    input.buttons.press(button, is_blocked_by_dialog(window));
    // The press is consumed even when a dialog blocks the window; in that case nothing is
    // remembered, so its release does nothing.
    return TRUE;
  }
  constexpr auto kPointerButtons = GdkModifierType(GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK |
                                                    GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);
  // The reset would also make widgets forget a press still in progress, so it is skipped while one
  // of buttons 1 to 5 is held, as in a drag.
  if ((gdk_event_get_modifier_state(event) & kPointerButtons) == 0 && GTK_IS_WINDOW(widget))
    reset_pointer_state(GTK_WINDOW(widget));
  // The blocked state is asked again here, because a dialog may have opened between press and
  // release.
  switch (input.buttons.release(button, is_blocked_by_dialog(window))) {
    case HistoryButtons::Button::Back: activate_window_action(WindowAction::Back, widget); break;
    case HistoryButtons::Button::Forward: activate_window_action(WindowAction::Forward, widget); break;
    case HistoryButtons::Button::None: break;
  }
  return TRUE;
}

}  // namespace

// The key itself decides for Control, because the modifier state of a key event describes the
// moment before it: pressing left Ctrl arrives without the Control bit. Ctrl+C afterwards carries
// the bit and changes nothing, while a plain C shows that a release was missed and clears both
// sides.
void CtrlTracker::key_pressed(guint keyval, GdkModifierType state) {
  if (keyval == GDK_KEY_Control_L) left = true;
  else if (keyval == GDK_KEY_Control_R) right = true;
  else if ((state & GDK_CONTROL_MASK) == 0) left = right = false;
}

// Each side is cleared alone, so with both Ctrl keys down, releasing one still leaves held() true.
void CtrlTracker::key_released(guint keyval) {
  if (keyval == GDK_KEY_Control_L) left = false;
  else if (keyval == GDK_KEY_Control_R) right = false;
}

// The mask does not tell which Ctrl key is down, so a newly seen one is stored as left. When mask
// and tracker agree, the sides stay as they are.
void CtrlTracker::motion(GdkModifierType state) {
  const bool ctrl = (state & GDK_CONTROL_MASK) != 0;
  if (ctrl != held()) {
    left = ctrl;
    right = false;
  }
}

void CtrlTracker::activation(bool active, bool keyboard_ctrl) {
  left = active && keyboard_ctrl;
  right = false;
}

HistoryButtons::Button HistoryButtons::of(guint button) {
  if (button == 8) return Button::Back;
  if (button == 9) return Button::Forward;
  return Button::None;
}

// Overwrites whatever was pending, so a new press replaces an earlier one whose release never
// came.
void HistoryButtons::press(guint button, bool blocked) { pending_ = blocked ? Button::None : of(button); }

HistoryButtons::Button HistoryButtons::release(guint button, bool blocked) {
  // Pending is cleared whatever the outcome. Press 8 then release 9 gives None, and a later
  // release of 8 gives None too, as nothing is pending any more.
  const Button pending = std::exchange(pending_, Button::None);
  if (pending == Button::None || pending != of(button) || blocked) return Button::None;
  return pending;
}

void install_window_input(BrowserWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  // The record must exist before set_checks_on_ctrl below and before any controller fires, since
  // both go through input_of.
  g_object_set_data_full(G_OBJECT(widget), kInputKey, new WindowInput,
                         +[](gpointer data) { delete static_cast<WindowInput*>(data); });
  set_checks_on_ctrl(window, window.preferences_snapshot().item_checks_on_ctrl);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), nullptr);
  g_signal_connect(keys, "key-released", G_CALLBACK(on_key_released), nullptr);
  gtk_widget_add_controller(widget, keys);
  GtkEventController* motion = gtk_event_controller_motion_new();
  gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
  g_signal_connect(motion, "motion", G_CALLBACK(on_motion), nullptr);
  gtk_widget_add_controller(widget, motion);
  g_signal_connect(widget, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);

  // These counting controllers are separate from the tracking ones above and return FALSE, or deny
  // the gesture, so that counting does not change where the input goes.
  GtkEventController* counted_keys = gtk_event_controller_key_new();
  g_signal_connect(counted_keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventController* c, guint, guint, GdkModifierType, gpointer) -> gboolean {
                     count_input(c);
                     return FALSE;
                   }),
                   nullptr);
  GtkGesture* counted_presses = gtk_gesture_click_new();
  // Button 0 makes the gesture listen to all buttons instead of just the primary one.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(counted_presses), 0);
  g_signal_connect(counted_presses, "pressed", G_CALLBACK(+[](GtkGesture* g, int, double, double, gpointer) {
                     count_input(GTK_EVENT_CONTROLLER(g));
                     // Only counting: the press goes on to what is under the pointer.
                     gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_DENIED);
                   }),
                   nullptr);
  GtkEventController* counted_scrolls = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  g_signal_connect(counted_scrolls, "scroll", G_CALLBACK(+[](GtkEventController* c, double, double, gpointer) -> gboolean {
                     count_input(c);
                     return FALSE;
                   }),
                   nullptr);
  for (GtkEventController* counter :
       {counted_keys, GTK_EVENT_CONTROLLER(counted_presses), counted_scrolls}) {
    gtk_event_controller_set_name(counter, "input-generation");
    gtk_event_controller_set_propagation_phase(counter, GTK_PHASE_CAPTURE);
    // Adding a controller hands its ownership to the widget, so nothing here needs to be released.
    gtk_widget_add_controller(widget, counter);
  }

  GtkEventController* legacy = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
  g_signal_connect(legacy, "event", G_CALLBACK(on_legacy_event), nullptr);
  gtk_widget_add_controller(widget, legacy);
}

void set_checks_on_ctrl(BrowserWindow& window, bool on) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  if (on) gtk_widget_add_css_class(widget, "item-checks-wait");
  else gtk_widget_remove_css_class(widget, "item-checks-wait");
  // The classes and check boxes are brought in line at once, without waiting for the next Ctrl
  // change.
  apply_ctrl_classes(widget, input_of(widget).ctrl);
}

// Matches handlers by function and null data, exactly as connected in install_window_input. The
// controllers and the record stay, so the query functions still work afterwards.
void stop_window_input(BrowserWindow& window) {
  g_signal_handlers_disconnect_by_func(window.widget(), reinterpret_cast<gpointer>(on_active_changed), nullptr);
}

GdkModifierType last_input_modifiers(BrowserWindow& window) {
  return input_of(GTK_WIDGET(window.widget())).modifiers;
}

std::uint64_t input_generation(BrowserWindow& window) { return input_of(GTK_WIDGET(window.widget())).generation; }

bool handling_user_input(BrowserWindow& window) { return input_of(GTK_WIDGET(window.widget())).handling; }

const CtrlTracker& ctrl_tracker(BrowserWindow& window) { return input_of(GTK_WIDGET(window.widget())).ctrl; }

// Tests the dialog layer, then the quick preview, then transient windows, and stops at the first
// that blocks. A window without a layer or a built preview passes those steps.
bool is_blocked_by_dialog(BrowserWindow& window) {
  GtkWindow* gtk_window = GTK_WINDOW(window.widget());
  if (TwDialogLayer* layer = DialogLayer::of_window(gtk_window); layer != nullptr && DialogLayer::of(layer).frame() != nullptr)
    return true;
  if (const QuickPreview* preview = window.built().quick_preview; preview != nullptr && preview->shown()) return true;
  return has_blocking_transient_window(window);
}

}  // namespace tw
