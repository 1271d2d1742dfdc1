/*
 * Carries out the window commands, none of which reads its ActionCall. Restore, move, size,
 * minimise and maximise act at once on this window's GTK widget, while the system title bar
 * command changes a stored preference through a queued settings transaction.
 */
#include "tw-app/window/actions/window_commands.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/title_bar.hpp"

namespace tw {

void activate_restore_window(BrowserWindow& window, const ActionCall&) {
  GtkWindow* gtk_window = GTK_WINDOW(window.widget());
  // Full screen first; a second restore unmaximises.
  if (gtk_window_is_fullscreen(gtk_window)) gtk_window_unfullscreen(gtk_window);
  else gtk_window_unmaximize(gtk_window);
}

void activate_move_window(BrowserWindow& window, const ActionCall&) {
  // The flag picks the kind of keyboard operation: false moves the window, true resizes it.
  begin_keyboard_move_resize(GTK_WINDOW(window.widget()), false);
}

void activate_size_window(BrowserWindow& window, const ActionCall&) {
  begin_keyboard_move_resize(GTK_WINDOW(window.widget()), true);
}

void activate_minimize_window(BrowserWindow& window, const ActionCall&) {
  gtk_window_minimize(GTK_WINDOW(window.widget()));
}

void activate_maximize_window(BrowserWindow& window, const ActionCall&) {
  gtk_window_maximize(GTK_WINDOW(window.widget()));
}

void activate_system_title_bar(BrowserWindow& window, const ActionCall&) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  AppContext& app = AppContext::of(context);
  PreferencesPatch patch;
  // The new value is settled here, not when the transaction runs: if decorations are off now, the
  // patch carries true.
  patch.system_window_decorations = !app.preferences_copy().system_window_decorations;
  // Told to every window, so that all open windows switch together.
  app.queue_settings_transaction(
      [patch = std::move(patch)](Settings& s) -> SettingsResult {
        // A patch that fails to apply hands its error back as the transaction's result.
        if (auto applied = Settings::apply_patch(s, patch); !applied) return std::unexpected(applied.error());
        return {};
      },
      window.widget(), {}, AppContext::SettingsScope::Preferences);
}

}  // namespace tw
