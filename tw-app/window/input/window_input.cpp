#include "tw-app/window/input/window_input.hpp"

#include "tw-app/dialog/layer.hpp"
#include <utility>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"

namespace tw {

namespace {

constexpr const char* kInputKey = "tw-window-input";

struct WindowInput {
  CtrlTracker ctrl;
  std::uint64_t generation = 0;
  GdkModifierType modifiers = GdkModifierType(0);
  HistoryButtons buttons;
};

WindowInput& input_of(GtkWidget* widget) {
  auto* input = static_cast<WindowInput*>(g_object_get_data(G_OBJECT(widget), kInputKey));
  if (input == nullptr) g_error("install_actions attaches the window's controllers");
  return *input;
}

void follow_ctrl(GtkWidget* widget, guint keyval, bool down) {
  WindowInput& input = input_of(widget);
  if (keyval == GDK_KEY_Control_L) input.ctrl.left = down;
  else if (keyval == GDK_KEY_Control_R) input.ctrl.right = down;
  else return;
  if (input.ctrl.held()) gtk_widget_add_css_class(widget, "ctrl-held");
  else gtk_widget_remove_css_class(widget, "ctrl-held");
}

gboolean on_key_pressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  WindowInput& input = input_of(widget);
  ++input.generation;
  input.modifiers = state;
  follow_ctrl(widget, keyval, true);
  return FALSE;
}

void on_key_released(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType, gpointer) {
  follow_ctrl(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)), keyval, false);
}

// Focus leaving the window loses the key releases: nothing stays held.
void on_active_changed(GtkWindow* window, GParamSpec*, gpointer) {
  if (gtk_window_is_active(window)) return;
  WindowInput& input = input_of(GTK_WIDGET(window));
  input.ctrl = {};
  gtk_widget_remove_css_class(GTK_WIDGET(window), "ctrl-held");
}

gboolean on_legacy_event(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  WindowInput& input = input_of(widget);
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_SCROLL) {
    ++input.generation;
    return FALSE;
  }
  if (type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE) return FALSE;
  const guint button = gdk_button_event_get_button(event);
  if (type == GDK_BUTTON_PRESS) {
    ++input.generation;
    input.modifiers = gdk_event_get_modifier_state(event);
  }
  if (HistoryButtons::of(button) == HistoryButtons::Button::None) return FALSE;
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(widget));
  if (type == GDK_BUTTON_PRESS) {
    input.buttons.press(button, is_blocked_by_dialog(window));
    return TRUE;
  }
  switch (input.buttons.release(button, is_blocked_by_dialog(window))) {
    case HistoryButtons::Button::Back: activate_window_action(WindowAction::Back, widget); break;
    case HistoryButtons::Button::Forward: activate_window_action(WindowAction::Forward, widget); break;
    case HistoryButtons::Button::None: break;
  }
  return TRUE;
}

}  // namespace

HistoryButtons::Button HistoryButtons::of(guint button) {
  if (button == 8) return Button::Back;
  if (button == 9) return Button::Forward;
  return Button::None;
}

void HistoryButtons::press(guint button, bool blocked) { pending_ = blocked ? Button::None : of(button); }

HistoryButtons::Button HistoryButtons::release(guint button, bool blocked) {
  const Button pending = std::exchange(pending_, Button::None);
  if (pending == Button::None || pending != of(button) || blocked) return Button::None;
  return pending;
}

void install_window_input(BrowserWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  g_object_set_data_full(G_OBJECT(widget), kInputKey, new WindowInput,
                         +[](gpointer data) { delete static_cast<WindowInput*>(data); });
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), nullptr);
  g_signal_connect(keys, "key-released", G_CALLBACK(on_key_released), nullptr);
  gtk_widget_add_controller(widget, keys);
  GtkEventController* legacy = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
  g_signal_connect(legacy, "event", G_CALLBACK(on_legacy_event), nullptr);
  gtk_widget_add_controller(widget, legacy);
  g_signal_connect(widget, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);
}

void stop_window_input(BrowserWindow& window) {
  g_signal_handlers_disconnect_by_func(window.widget(), reinterpret_cast<gpointer>(on_active_changed), nullptr);
}

GdkModifierType last_input_modifiers(BrowserWindow& window) {
  return input_of(GTK_WIDGET(window.widget())).modifiers;
}

std::uint64_t input_generation(BrowserWindow& window) { return input_of(GTK_WIDGET(window.widget())).generation; }

const CtrlTracker& ctrl_tracker(BrowserWindow& window) { return input_of(GTK_WIDGET(window.widget())).ctrl; }

bool is_blocked_by_dialog(BrowserWindow& window) {
  GtkWindow* gtk_window = GTK_WINDOW(window.widget());
  if (TwDialogLayer* layer = DialogLayer::of_window(gtk_window); layer != nullptr && DialogLayer::of(layer).frame() != nullptr)
    return true;
  if (const QuickPreview* preview = window.built().quick_preview; preview != nullptr && preview->shown()) return true;
  GList* toplevels = gtk_window_list_toplevels();
  bool blocked = false;
  for (GList* l = toplevels; l != nullptr && !blocked; l = l->next)
    blocked = gtk_window_get_transient_for(GTK_WINDOW(l->data)) == gtk_window &&
              gtk_widget_get_visible(GTK_WIDGET(l->data));
  g_list_free(toplevels);
  return blocked;
}

}  // namespace tw
