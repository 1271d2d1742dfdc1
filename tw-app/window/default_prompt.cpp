/*
 * Carries the make-default question from a window becoming active to the user's answer. The flag
 * default_prompt_pending on the application context is shared by the windows and is spent by the
 * first check, whatever comes of it. After that the current handlers and then the file dialog
 * status are queried, and the question appears only if the window can still take it. Each callback
 * along the way holds the window weakly and locks it again, since it may close in between. The
 * answer ends as a change of settings or as a run of the default apps service, whose result
 * returns as a toast.
 */
#include "tw-app/window/default_prompt.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <limits>
#include <memory>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_page/default_apps_status.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/settings_tab/default_apps_service.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/integration/integration_job.hpp"

namespace tw {

namespace {

std::uint64_t unix_now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock set before 1970 counts below zero, which would turn into a huge unsigned time.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

bool prompt_due(const Preferences& prefs, std::uint64_t now) {
  // A time beyond the signed range would turn negative in the cast below, so here the snooze is
  // left out and only the on/off preference decides.
  if (now > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return prefs.ask_to_make_default;
  return should_ask_to_make_default(prefs.ask_to_make_default, prefs.default_prompt_snooze_until,
                                    static_cast<std::int64_t>(now));
}

void focus_active_pane(BrowserWindow& window) {
  if (TwFolderPane* pane = active_pane(window)) FolderPane::of(pane).focus_items();
}

// `chosen` is the button's index in the order show_prompt adds them: 0 makes default, 2 stops
// asking, and anything else snoozes.
void answer_prompt(WeakObject<TwBrowserWindow> weak, unsigned chosen) {
  Ref<TwBrowserWindow> alive = weak.lock();
  if (!alive) return;
  BrowserWindow& window = BrowserWindow::of(alive.get());
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  AppContext& app = AppContext::of(context);
  if (chosen == 0) {
    std::shared_ptr<DefaultAppsService> service = hub_default_apps_service(app.desktop_integration_hub());
    MakeDefaultRequest request{true, true, true};
    // The callback holds the service's shared pointer, so the service lives at least as long as
    // the callback. If the window is gone by then, the outcome is not shown.
    service->run(DefaultAppsTask::MakeDefault, request, [weak, service](DefaultAppsResult result) {
      Ref<TwBrowserWindow> still = weak.lock();
      if (!still) return;
      show_make_default_outcome(BrowserWindow::of(still.get()), result);
    });
  } else if (chosen == 2) {
    PreferencesPatch patch;
    patch.ask_to_make_default = false;
    app.change_settings(std::move(patch));
  } else {
    const std::uint64_t now = unix_now();
    PreferencesPatch patch;
    // Capped instead of wrapped, as a wrapped sum would be a small time already past. With now at
    // 1,700,000,000 the snooze ends at 1,701,209,600.
    patch.default_prompt_snooze_until =
        now > std::numeric_limits<std::uint64_t>::max() - kDefaultPromptSnooze ? std::numeric_limits<std::uint64_t>::max()
                                                                              : now + kDefaultPromptSnooze;
    app.change_settings(std::move(patch));
  }
  // Reached after each of the three answers, without waiting for the service to finish.
  focus_active_pane(window);
}

void show_prompt(BrowserWindow& window, bool dialogs_available) {
  const std::string message =
      dialogs_available
          ? translate("Tidewell can open your folders, network (SMB) links, ZIP files, “Show in folder” requests, "
                      "and other apps' Open and Save dialogs. You can undo this any time in Settings → Default apps.")
          : translate("Tidewell can open your folders, network (SMB) links, ZIP files, and “Show in folder” "
                      "requests. You can undo this any time in Settings → Default apps.");
  TwDialog* dialog =
      Dialog::create(GTK_WINDOW(window.widget()), translate("Make Tidewell your default file explorer?"), message);
  Dialog& d = Dialog::of(dialog);
  d.mark_alert();
  // The order of these three calls fixes the indexes answer_prompt tests; moving one changes what
  // its button does.
  d.add_response(translate("Make default"), DialogButtonStyle::Accent);
  d.add_response(translate("Remind me later"), DialogButtonStyle::Bordered);
  d.add_response(translate("Don't ask again"), DialogButtonStyle::Bordered);
  WeakObject<TwBrowserWindow> weak(window.widget());
  WeakObject<TwDialog> asked(dialog);
  // Both references are weak, so the open question keeps neither the window nor the dialog alive.
  d.run([weak, asked](Answer answer) {
    if (answer)
      if (Ref<TwDialog> open = asked.lock()) gtk_window_destroy(GTK_WINDOW(open.get()));
    // Closed without a button: the same as "Remind me later".
    answer_prompt(weak, answer.value_or(1));
  });
  d.present_focusing_default();
}

void on_became_active(GtkWindow* widget, GParamSpec*, gpointer);

}  // namespace

void show_make_default_outcome(BrowserWindow& window, const DefaultAppsResult& result) {
  if (!result) return window.show_toast(result.error());
  const DefaultAppsOutcome outcome = task_outcome(DefaultAppsTask::MakeDefault, *result);
  if (outcome.text.empty()) return;
  // A plain success is a confirmation like any other; a note or a failed step is always told.
  if (outcome.signal == DefaultAppsSignal::Finished) return window.toast(outcome.text);
  window.show_toast(outcome.text);
}

bool default_prompt_due(AppContext& context, std::uint64_t now) {
  // The flag is cleared before the preferences are read, so a snoozed or declined question uses up
  // the run's chance too.
  if (!std::exchange(context.default_prompt_pending, false)) return false;
  return prompt_due(context.preferences_copy(), now);
}

// Looks for a visible toplevel directly transient for this window, then for a frame on the
// window's own dialog layer.
bool is_window_blocked(BrowserWindow& window) {
  GtkWindow* own = GTK_WINDOW(window.widget());
  GListModel* all = gtk_window_get_toplevels();
  for (guint i = 0, n = g_list_model_get_n_items(all); i < n; ++i) {
    auto* other = static_cast<GtkWindow*>(g_list_model_get_item(all, i));
    const bool blocks = other != own && gtk_widget_get_visible(GTK_WIDGET(other)) &&
                        gtk_window_get_transient_for(other) == own;
    // The list model hands out a new reference per item, so it is released on every pass, before
    // the early return.
    g_object_unref(other);
    if (blocks) return true;
  }
  TwDialogLayer* layer = DialogLayer::of_window(own);
  return layer != nullptr && DialogLayer::of(layer).frame() != nullptr;
}

void check_default_prompt(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  AppContext& app = AppContext::of(context);
  // Another program's dialog takes the run's chance without asking.
  if (window.serves_file_chooser()) {
    app.default_prompt_pending = false;
    return;
  }
  // The due check comes first and spends the flag, so a window blocked at this moment is not asked
  // later in the run.
  if (!default_prompt_due(app, unix_now()) || is_window_blocked(window)) return;
  DesktopIntegration& hub = app.desktop_integration();
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_integration_job<DefaultResult<DefaultHandlers>>(
      [apps = hub.services().default_apps] { return apps.collect_status(); },
      [weak](DefaultResult<DefaultHandlers> handlers) {
        // A failed query asks nothing and says nothing.
        if (!handlers || is_default_explorer(*handlers)) return;
        // The window may have closed or lost its context during the query, so the hub is fetched
        // again through it.
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive || BrowserWindow::of(alive.get()).context() == nullptr) return;
        DesktopIntegration& hub = AppContext::of(BrowserWindow::of(alive.get()).context()).desktop_integration();
        hub.read_file_dialog_status([weak](const FileDialogStatus& status) {
          Ref<TwBrowserWindow> still = weak.lock();
          if (!still) return;
          BrowserWindow& window = BrowserWindow::of(still.get());
          // A dialog may have opened while the two queries ran.
          if (window.context() == nullptr || is_window_blocked(window)) return;
          // Calls prompt_due and not default_prompt_due, because the flag is already spent and the
          // latter would return false here. The preferences are read afresh in case they changed
          // meanwhile.
          if (!prompt_due(AppContext::of(window.context()).preferences_copy(), unix_now())) return;
          show_prompt(window, status.available);
        });
      });
}

namespace {

void on_became_active(GtkWindow* widget, GParamSpec*, gpointer) {
  // The property also notifies when the window turns inactive; the handler then stays connected
  // and waits.
  if (!gtk_window_is_active(widget)) return;
  // Makes the handler one-shot: later activations do not come back here.
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_became_active), nullptr);
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(widget));
  TwAppContext* context = window.context();
  // Another window may have spent the flag since this handler was connected.
  if (context != nullptr && AppContext::of(context).default_prompt_pending) check_default_prompt(window);
}

}  // namespace

void check_default_prompt_when_active(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr || !AppContext::of(context).default_prompt_pending) return;
  GtkWindow* widget = GTK_WINDOW(window.widget());
  // An already active window would send no notification until its state next changed, so it is
  // checked at once.
  if (gtk_window_is_active(widget)) return check_default_prompt(window);
  g_signal_connect(widget, "notify::is-active", G_CALLBACK(on_became_active), nullptr);
}

void show_toast_in_browser_window(TwBrowserWindow* window, GtkApplication* application, const std::string& text) {
  if (window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window))) return BrowserWindow::of(window).show_toast(text);
  if (application == nullptr) return;
  TwBrowserWindow* first = nullptr;
  // GTK owns this list and keeps it sorted by most recent focus, so the fallback `first` is the
  // eligible window used last.
  for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next) {
    // The application's list can hold windows of other types, so the type is tested before the
    // cast.
    if (!TW_IS_BROWSER_WINDOW(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    auto* candidate = TW_BROWSER_WINDOW(l->data);
    if (BrowserWindow::of(candidate).serves_file_chooser()) continue;
    if (gtk_window_is_active(GTK_WINDOW(candidate))) return BrowserWindow::of(candidate).show_toast(text);
    if (first == nullptr) first = candidate;
  }
  if (first != nullptr) BrowserWindow::of(first).show_toast(text);
}

}  // namespace tw
