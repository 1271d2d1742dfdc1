/*
 * Connects GTK shortcut callbacks to window actions and focus regions, and answers a few questions
 * from the settings or the window's state. A shortcut action owns a heap record that its callback
 * reads on activation; the callback checks the widget and settings at that moment, so a changed
 * preference applies without rebuilding the shortcut. The quick-preview layer is kept as a weak
 * reference in the window's object data, and focus_region_shortcut consults it before moving the
 * focus.
 */
#include "tw-app/window/input/window_bindings.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/settings_store/settings_reports.hpp"
#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/window/focus_regions/focus_regions.hpp"
#include "tw-app/window/session/session_file.hpp"

namespace tw {


namespace {

constexpr const char* kQuickPreviewKey = "tw-quick-preview-layer";

// Hands out a copy taken at the call, so callers see current settings but must not keep it as a
// live view. A window without a context is a programming error and ends in program_fault.
Preferences window_preferences(TwBrowserWindow* window) {
  TwAppContext* context = BrowserWindow::of(window).context();
  if (context == nullptr) program_fault("BrowserWindow::new sets the context");
  return AppContext::of(context).settings()->copy_preferences();
}

}  // namespace


bool run_action_from_key(TwBrowserWindow* window, std::string_view action) {
  // An action the window lacks lets the key go on.
  const std::optional<WindowAction> id = window_action_from_name(action);
  // True means "not handled": an unknown name short-circuits to true, and window_action_shortcut
  // inverts the result for GTK.
  return !id || BrowserWindow::of(window).run_key_action(*id);
}

bool cycle_focus_region(TwBrowserWindow* window, bool backwards) {
  return cycle_window_focus_region(BrowserWindow::of(window), backwards);
}

// Returns a borrowed pointer, null when no layer was registered or the registered one is gone.
// Callers that keep it longer need their own reference.
GtkWidget* quick_preview_layer(TwBrowserWindow* window) {
  auto* weak = static_cast<WeakObject<GtkWidget>*>(
      g_object_get_data(G_OBJECT(window), kQuickPreviewKey));
  if (weak == nullptr) return nullptr;
  Ref<GtkWidget> layer = weak->lock();
  return layer.get();  // the window keeps its layer; the reference here is only for the check
}

void set_quick_preview_layer(TwBrowserWindow* window, GtkWidget* layer) {
  // Registering again replaces the old record, and the destroy notify frees it, as it does when
  // the window is finalized.
  g_object_set_data_full(G_OBJECT(window), kQuickPreviewKey, new WeakObject<GtkWidget>(layer),
                         +[](gpointer data) { delete static_cast<WeakObject<GtkWidget>*>(data); });
}

gboolean window_action_shortcut(GtkWidget* widget, GVariant*, gpointer data) {
  const auto& shortcut = *static_cast<const WindowActionShortcut*>(data);
  // The extra-key setting is read on each press. Returning FALSE leaves the key to other handlers
  // instead of swallowing it.
  if (!shortcut.exempt && !ShortcutRegistry::extra_keyboard_shortcuts() &&
      is_extra_key(shortcut.accelerator))
    return FALSE;
  if (!TW_IS_BROWSER_WINDOW(widget)) return FALSE;
  return run_action_from_key(TW_BROWSER_WINDOW(widget), shortcut.action) ? FALSE : TRUE;
}

gboolean focus_region_shortcut(GtkWidget* widget, GVariant*, gpointer data) {
  const auto& shortcut = *static_cast<const FocusRegionShortcut*>(data);
  if (!TW_IS_BROWSER_WINDOW(widget)) return FALSE;
  auto* window = TW_BROWSER_WINDOW(widget);
  // An in-window dialog or the quick preview keeps the key.
  if (DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window))).frame() != nullptr) return FALSE;
  if (GtkWidget* preview = quick_preview_layer(window); preview && gtk_widget_get_visible(preview))
    return FALSE;
  // The focus ring is shown only if a region was reached, but the key is consumed either way.
  if (cycle_focus_region(window, shortcut.backwards))
    gtk_window_set_focus_visible(GTK_WINDOW(window), TRUE);
  return TRUE;
}

GtkShortcutAction* window_action_shortcut_action(WindowActionShortcut shortcut) {
  // The record must outlive this call, so it moves to the heap and the action's destroy notify
  // deletes it.
  return gtk_callback_action_new(window_action_shortcut, new WindowActionShortcut(std::move(shortcut)),
                                 +[](gpointer data) {
                                   delete static_cast<WindowActionShortcut*>(data);
                                 });
}

GtkShortcutAction* focus_region_shortcut_action(bool backwards) {
  return gtk_callback_action_new(focus_region_shortcut, new FocusRegionShortcut{backwards},
                                 +[](gpointer data) {
                                   delete static_cast<FocusRegionShortcut*>(data);
                                 });
}

void set_optional_label(GtkLabel* description, std::string_view text) {
  if (description == nullptr) program_fault("a settings row has its description label");
  // A string_view need not end in a zero byte, which GTK requires, hence the copy.
  std::string value(text);
  gtk_label_set_text(description, value.c_str());
  gtk_widget_set_visible(GTK_WIDGET(description), !value.empty());
}

ContextMenuStyle shift_f10_menu_style(TwBrowserWindow* window) {
  Preferences prefs = window_preferences(window);
  return prefs.shift_f10_classic ? ContextMenuStyle::Win10 : prefs.context_menu;
}

ContextMenuStyle sidebar_shift_f10_menu_style(GtkWidget* sidebar) {
  // The root is null while the sidebar is not inside a window.
  GtkRoot* root = gtk_widget_get_root(sidebar);
  if (root != nullptr && TW_IS_BROWSER_WINDOW(root))
    return shift_f10_menu_style(TW_BROWSER_WINDOW(root));
  return ContextMenuStyle::Win11;
}

TwBrowserWindow* next_session_window(GList*& windows) {
  while (windows != nullptr) {
    GtkWindow* candidate = GTK_WINDOW(windows->data);
    // The cursor advances before the test, so the next call resumes after the window returned.
    // With A, B, C where only B counts, the first call returns B and leaves the cursor at C; the
    // second returns null.
    windows = windows->next;
    TwBrowserWindow* window = BrowserWindow::from(candidate);
    if (window != nullptr && should_save_session(BrowserWindow::of(window))) return window;
  }
  return nullptr;
}

// The list pointer is a by-value copy, so the caller's head stays put and the caller still frees
// the list. The windows in the result are borrowed.
std::vector<TwBrowserWindow*> session_windows(GList* windows) {
  std::vector<TwBrowserWindow*> out;
  while (TwBrowserWindow* window = next_session_window(windows)) out.push_back(window);
  return out;
}

}  // namespace tw
