#include "tw-app/window/closing/close_questions.hpp"

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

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
  // However the question goes away (an answer, Escape, its own close button), the window may
  // ask again: a question left marked open would keep the window from ever closing.
  auto* on_hide = new WeakObject<TwBrowserWindow>(window.widget());
  g_signal_connect_data(dialog, "hide", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          if (Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock())
                            if (BrowserWindow::of(alive.get()).closing_state == 1) BrowserWindow::of(alive.get()).closing_state = 0;
                        }),
                        on_hide, +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); },
                        G_CONNECT_DEFAULT);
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

}  // namespace tw
