#include "tw-app/window/closing/close_questions.hpp"

#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/disk_usage/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

constexpr guint kCloseRetryMs = 100;

// However a question goes away (an answer, Escape, its own close button), the window may ask
// again: a question left marked open would keep the window from ever closing.
void reopen_closing_on_hide(TwDialog* dialog, BrowserWindow& window, bool unconfirm) {
  struct Hide {
    WeakObject<TwBrowserWindow> window;
    bool unconfirm;
  };
  g_signal_connect_data(dialog, "hide", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          auto* hide = static_cast<Hide*>(data);
                          Ref<TwBrowserWindow> alive = hide->window.lock();
                          if (!alive || BrowserWindow::of(alive.get()).closing_state != 1) return;
                          BrowserWindow::of(alive.get()).closing_state = 0;
                          if (hide->unconfirm) BrowserWindow::of(alive.get()).close_confirmed = false;
                        }),
                        new Hide{WeakObject<TwBrowserWindow>(window.widget()), unconfirm},
                        +[](gpointer data, GClosure*) { delete static_cast<Hide*>(data); }, G_CONNECT_DEFAULT);
}

}  // namespace

bool should_confirm_close(BrowserWindow& window) {
  return !window.serves_file_chooser() && window.preferences_snapshot().confirm_close_tabs && !window.close_confirmed &&
         window.tabs().size() > 1;
}

std::string close_all_tabs_message(std::size_t count) {
  return translate_format("This window has {count} tabs open. Close them all?", {{"count", std::to_string(count)}});
}

bool ask_before_closing_tabs(BrowserWindow& window) {
  // A second close while the question is open asks nothing more.
  if (window.closing_state != 0) return true;
  if (!should_confirm_close(window)) return false;
  window.closing_state = 1;
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Close all tabs?"),
                                    close_all_tabs_message(window.tabs().size()));
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned close_all = d.add_response(translate("Close all tabs"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  WeakObject<TwBrowserWindow> weak(window.widget());
  reopen_closing_on_hide(dialog, window, false);
  d.run([shown = WeakObject<TwDialog>(dialog), weak, close_all](Answer answer) {
    // The answer arrives later: the dialog may have gone with its window meanwhile.
    if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    w.closing_state = 0;
    if (!answer || *answer != close_all) return;
    w.close_confirmed = true;
    gtk_window_close(GTK_WINDOW(alive.get()));
  });
  return true;
}

namespace {

std::vector<Ref<GtkWindow>> blocking_transient_windows(BrowserWindow& window) {
  GtkWindow* parent = GTK_WINDOW(window.widget());
  GList* toplevels = gtk_window_list_toplevels();
  std::vector<Ref<GtkWindow>> over;
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    GtkWindow* other = GTK_WINDOW(l->data);
    // Any window over this one holds it back, modal or not, except the progress window, a
    // Properties window and a disk usage window, which live beside it.
    if (other != parent && gtk_window_get_transient_for(other) == parent && gtk_widget_get_visible(GTK_WIDGET(other)) &&
        !TW_IS_PROGRESS_WINDOW(other) && !TW_IS_PROPERTIES_WINDOW(other) && !TW_IS_DISK_USAGE_WINDOW(other))
      over.push_back(share(other));
  }
  g_list_free(toplevels);
  return over;
}

}  // namespace

bool has_blocking_transient_window(BrowserWindow& window) { return !blocking_transient_windows(window).empty(); }

void close_blocking_transient_windows(BrowserWindow& window) {
  for (const Ref<GtkWindow>& over : blocking_transient_windows(window)) gtk_window_close(over.get());
}

namespace {

// No file operation runs and the progress window shows none.
bool operations_idle(BrowserWindow& window) {
  return running_job_count(window) == 0 && !window.file_operations_running() &&
         !TransferPanel::shows_action(window.built().transfer_panel.made());
}

}  // namespace

bool operations_stopped(BrowserWindow& window) {
  // Cancelled work may still wait on a question of its own: the window closes after it.
  return operations_idle(window) && !has_blocking_transient_window(window);
}

bool stop_operations_before_close(BrowserWindow& window) {
  if (operations_stopped(window)) {
    window.closing_state = 0;
    gtk_window_close(GTK_WINDOW(window.widget()));
    return true;
  }
  cancel_operation(window);
  return false;
}

bool ask_before_closing_with_operations(BrowserWindow& window) {
  if (window.closing_state != 0) return true;
  if (operations_idle(window)) return false;
  window.closing_state = 1;
  TwDialog* dialog = Dialog::create(
      GTK_WINDOW(window.widget()), translate("A file operation is running"),
      translate("Cancel it and close this window once it has stopped? Items already finished stay where they are."));
  Dialog& d = Dialog::of(dialog);
  d.add_response(translate("Keep open"), DialogButtonStyle::Accent);
  const unsigned cancel_and_close = d.add_response(translate("Cancel and close"), DialogButtonStyle::Bordered);
  d.present_focusing_default();
  WeakObject<TwBrowserWindow> weak(window.widget());
  reopen_closing_on_hide(dialog, window, true);
  d.run([shown = WeakObject<TwDialog>(dialog), weak, cancel_and_close](Answer answer) {
    Ref<TwBrowserWindow> alive = weak.lock();
    const bool cancel = answer && *answer == cancel_and_close;
    // Marked before the question goes, so that its going keeps the tabs confirmation.
    if (alive && cancel) BrowserWindow::of(alive.get()).closing_state = 2;
    if (Ref<TwDialog> open = shown.lock()) gtk_window_destroy(GTK_WINDOW(open.get()));
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    if (!cancel) {
      w.closing_state = 0;
      w.close_confirmed = false;
      return;
    }
    // The retry holds the window weakly: a window destroyed meanwhile ends it.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kCloseRetryMs,
        +[](gpointer data) -> gboolean {
          Ref<TwBrowserWindow> window = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
          if (!window) return G_SOURCE_REMOVE;
          BrowserWindow& b = BrowserWindow::of(window.get());
          if (b.closing_state != 2) return G_SOURCE_REMOVE;
          return stop_operations_before_close(b) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        new WeakObject<TwBrowserWindow>(alive.get()),
        +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
    stop_operations_before_close(w);
  });
  return true;
}

}  // namespace tw
