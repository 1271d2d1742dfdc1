/*
 * Turns a plain character key pressed in a browser window into type-to-select in the active folder
 * pane. install_typed_keys attaches a key controller that hands presses to typed_key_pressed,
 * which returns early for shortcuts, dialogs, text fields and panes without a listing. A key that
 * passes moves the focus to the items, is offered to the input method, and otherwise reaches
 * type_to_select_text as UTF-8.
 */
#include "tw-app/window/input/typed_keys.hpp"

#include <string>

#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {

namespace {

bool inside(GtkWidget* widget, GtkWidget* ancestor) {
  return widget != nullptr && ancestor != nullptr &&
         (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

bool editable_or_popover(GtkWidget* focus) {
  if (focus == nullptr) return false;
  if (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT(focus) || GTK_IS_TEXT_VIEW(focus)) return true;
  return gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) != nullptr;
}

}  // namespace

bool is_typing_key(guint keyval) {
  if (keyval == GDK_KEY_Multi_key) return true;
  if (const char* name = gdk_keyval_name(keyval);
      name != nullptr && std::string_view(name).starts_with("dead_"))
    return true;
  // A keyval without a character converts to 0 and fails the test; 127 to 159 are control codes.
  // For example, "é" is 233 and passes.
  const gunichar c = gdk_keyval_to_unicode(keyval);
  return (c >= 32 && c <= 126) || c >= 160;
}

bool typed_key_pressed(BrowserWindow& window, GtkEventControllerKey* controller, guint keyval,
                       GdkModifierType modifiers) {
  // Shift is not in this mask, so capitals still count as typing.
  if (modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK)) return false;
  if (window.settings_shown() || is_blocked_by_dialog(window)) return false;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  if (editable_or_popover(focus) || inside(focus, GTK_WIDGET(window.parts().tab_strip)))
    return false;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return false;
  FolderPane& folder = FolderPane::of(pane);
  GtkWidget* view = folder.items_view();
  if (folder.state() != PaneState::Listing || view == nullptr || !gtk_widget_get_mapped(view) ||
      inside(focus, view) || !is_typing_key(keyval))
    return false;
  // The focus moves before the input method is looked up, so the lookup sees the state that the
  // move leaves behind.
  folder.focus_items();
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (Ref<GtkIMContext> im = pane_input_state(window).focused_input_method.lock();
      im && event != nullptr)
    if (gtk_im_context_filter_keypress(im.get(), event)) return true;
  const gunichar c = gdk_keyval_to_unicode(keyval);
  if (c < 32 || (c >= 127 && c <= 159)) return false;
  // g_unichar_to_utf8 writes no terminator; the zeroed buffer supplies it, since a character takes
  // at most 6 of the 8 bytes.
  char text[8] = {};
  g_unichar_to_utf8(c, text);
  type_to_select_text(window, text);
  return true;
}

void install_typed_keys(BrowserWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  if (g_object_get_data(G_OBJECT(widget), "tw-typed-keys") != nullptr) return;
  // The value is a mere marker tested against null, never dereferenced; it keeps a second call
  // from adding another controller, which would handle a key twice.
  g_object_set_data(G_OBJECT(widget), "tw-typed-keys", GINT_TO_POINTER(1));
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_name(keys, "typed-keys");
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey* c, guint keyval, guint,
                                  GdkModifierType state, gpointer) {
                     GtkWidget* w = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(c));
                     return gboolean(typed_key_pressed(BrowserWindow::of(TW_BROWSER_WINDOW(w)), c,
                                                       keyval, state));
                   }),
                   nullptr);
  gtk_widget_add_controller(widget, keys);
}

}  // namespace tw
