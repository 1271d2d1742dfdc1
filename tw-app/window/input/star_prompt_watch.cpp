/*
 * Offers the star prompt in a browser window after a stretch without input. Arming hangs a
 * StarWatch on the window widget and starts a one-shot timer, which input and window activation
 * restart. When the timer runs out in an active window, the watch is taken down and the prompt
 * offered, which clears a flag in the app context. A window counts as armed while the watch hangs
 * on its widget.
 */
#include "tw-app/window/input/star_prompt_watch.hpp"

#include "tw-app/app_context/app_context.hpp"

namespace tw {

namespace {

constexpr const char* kWatchKey = "tw-star-prompt-watch";
// Read when a timer starts, so a change leaves a running timer as it is.
guint quiet_ms = kStarPromptQuietMs;

struct StarWatch {
  GtkEventController* controller = nullptr;  // owned by the window
  // Zero means no timer is pending; a finished source's id must not stay here, since it would be
  // removed a second time.
  guint timer = 0;
};

StarWatch* watch_of(GtkWidget* widget) { return static_cast<StarWatch*>(g_object_get_data(G_OBJECT(widget), kWatchKey)); }

void restart_timer(GtkWidget* widget);

gboolean on_quiet(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  // Gives a strong reference or null, so the window cannot go away during the callback; it is
  // released at the end.
  auto* window = static_cast<TwBrowserWindow*>(g_weak_ref_get(ref));
  if (window == nullptr) return G_SOURCE_REMOVE;
  if (StarWatch* watch = watch_of(GTK_WIDGET(window))) {
    watch->timer = 0;
    // An inactive window waits for its next activation, which restarts the timer.
    if (gtk_window_is_active(GTK_WINDOW(window))) {
      BrowserWindow& browser = BrowserWindow::of(window);
      // This frees the watch, so nothing after it may touch that pointer.
      disarm_star_prompt_watch(browser);
      offer_star_prompt(browser);
    }
  }
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

void restart_timer(GtkWidget* widget) {
  StarWatch* watch = watch_of(widget);
  if (watch == nullptr) return;
  if (watch->timer != 0) g_source_remove(watch->timer);
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, widget);
  // The destroy function frees the weak reference whether the timer fires or is removed early.
  watch->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, quiet_ms, on_quiet, ref, +[](gpointer data) {
    g_weak_ref_clear(static_cast<GWeakRef*>(data));
    delete static_cast<GWeakRef*>(data);
  });
}

// Pointer motion does not count as input. FALSE lets the event go on to the widgets.
gboolean on_input(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_KEY_PRESS:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
      restart_timer(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
      break;
    default: break;
  }
  return FALSE;
}

void on_active(GtkWindow* window, GParamSpec*, gpointer) {
  if (gtk_window_is_active(window)) restart_timer(GTK_WIDGET(window));
}

}  // namespace

void set_star_prompt_quiet_ms(guint ms) { quiet_ms = ms; }

void arm_star_prompt_watch(BrowserWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  TwAppContext* context = window.context();
  if (context == nullptr || window.serves_file_chooser() || !AppContext::of(context).star_prompt_due() ||
      watch_of(widget) != nullptr)
    return;
  auto* watch = new StarWatch;
  g_object_set_data_full(G_OBJECT(widget), kWatchKey, watch, +[](gpointer data) { delete static_cast<StarWatch*>(data); });
  watch->controller = gtk_event_controller_legacy_new();
  // Capture sees input before a child widget can use it up.
  gtk_event_controller_set_propagation_phase(watch->controller, GTK_PHASE_CAPTURE);
  g_signal_connect(watch->controller, "event", G_CALLBACK(on_input), nullptr);
  gtk_widget_add_controller(widget, watch->controller);
  g_signal_connect(widget, "notify::is-active", G_CALLBACK(on_active), nullptr);
  restart_timer(widget);
}

bool star_prompt_watch_armed(BrowserWindow& window) { return watch_of(GTK_WIDGET(window.widget())) != nullptr; }

void disarm_star_prompt_watch(BrowserWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  StarWatch* watch = watch_of(widget);
  if (watch == nullptr) return;
  if (watch->timer != 0) g_source_remove(watch->timer);
  watch->timer = 0;
  if (watch->controller != nullptr) gtk_widget_remove_controller(widget, watch->controller);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_active), nullptr);
  // Clearing the data runs the delete function set when arming, so this comes last.
  g_object_set_data(G_OBJECT(widget), kWatchKey, nullptr);
}

void offer_star_prompt(BrowserWindow& window) {
  // Another program's dialog is no place to ask; the run's chance stays for a browser window.
  if (window.serves_file_chooser()) return;
  TwAppContext* context = window.context();
  // A picker never asks, and the update notice keeps the run's chance for later.
  if (context == nullptr || window.serves_file_chooser()) return;
  if (gtk_widget_get_visible(GTK_WIDGET(window.parts().update_notice))) return;
  AppContext& app = AppContext::of(context);
  // Taken before the flag is cleared below.
  const bool due = app.star_prompt_due();
  // The run's one chance: no other window of this run asks again.
  app.star_prompt_due_flag = false;
  if (due) gtk_widget_set_visible(GTK_WIDGET(window.parts().star_prompt), TRUE);
}

}  // namespace tw
