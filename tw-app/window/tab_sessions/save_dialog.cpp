/*
 * Asks for a name and saves the window's folder tabs under it. The tabs are collected before the
 * dialog is built, and a shared SaveForm carries them through the dialog's answer, the save and
 * its result. wait_for_save arms itself again after a save attempt, so after an error the same
 * dialog can be answered once more. Dialog and window are held weakly, as either may close while
 * the save runs.
 */
#include "tw-app/window/tab_sessions/save_dialog.hpp"

#include <memory>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// `entry` is a plain pointer, so it may be read only while a locked `dialog` is held.
struct SaveForm {
  WeakObject<TwDialog> dialog;
  WeakObject<TwBrowserWindow> window;
  GtkEntry* entry = nullptr;  // lives as long as the dialog
  unsigned save = 0;
  WindowSession session;  // taken when the dialog opened
};

void wait_for_save(std::shared_ptr<SaveForm> form) {
  Ref<TwDialog> dialog = form->dialog.lock();
  if (!dialog) return;
  Dialog::of(dialog.get()).run([form](Answer answer) {
    // Cancel or closed: nothing is saved.
    if (answer != form->save) return;
    Ref<TwDialog> alive = form->dialog.lock();
    if (!alive) return;
    Ref<TwBrowserWindow> window = form->window.lock();
    if (window) {
      const std::string typed = gtk_editable_get_text(GTK_EDITABLE(form->entry));
      TwAppContext* context = BrowserWindow::of(window.get()).context();
      // The context is held by a shared reference, so the save can go on if the window closes. The
      // name was copied above, as it stood when Save was chosen.
      Dialog::of(alive.get()).run_busy(translate("Save"), BusyTask{[context = share(context), typed, form] {
        AppContext::of(context.get()).save_tab_session(typed, form->session, [form](const TabSessionOutcome& outcome) {
          Ref<TwDialog> asking = form->dialog.lock();
          if (!asking) return;
          if (!outcome) return Dialog::of(asking.get()).end_busy_with_error(outcome.error().message());
          Dialog::of(asking.get()).close();
          if (Ref<TwBrowserWindow> shown = form->window.lock())
            BrowserWindow::of(shown.get()).show_toast(translate("Tab session saved."));
        });
      }, nullptr});
    }
    // Also reached when the window is gone: nothing is saved then, and the dialog keeps waiting.
    wait_for_save(form);
  });
}

}  // namespace

std::optional<std::string> default_session_name(const NamedSessions& sessions, unsigned number) {
  std::string candidate = translate_format("Session {number}", {{"number", std::to_string(number)}});
  for (const NamedSession& saved : sessions)
    if (session_names_equal(saved.name, candidate)) return std::nullopt;
  return candidate;
}

std::string first_free_session_name(const NamedSessions& sessions) {
  // One more candidate than the limit, so with no more than the limit saved, one is always free.
  // With sessions 1 and 3 saved, the result is number 2.
  for (unsigned number = 1; number <= kNamedSessionLimit + 1; ++number)
    if (auto name = default_session_name(sessions, number)) return *name;
  return {};
}

void save_tab_session_dialog(BrowserWindow& window) {
  // With the preference off, or in a file chooser window, the call does nothing and shows no
  // message.
  if (!window.preferences_snapshot().named_tab_sessions) return;
  if (window.serves_file_chooser()) return;
  auto session = collect_window_session(window);
  if (!session) return window.show_toast(translate("There are no folder tabs to save."));
  const std::uint64_t count = session->tabs.size();
  const std::string message = fill_placeholders(
      translate_plural("Saves the open tab under a name, to open it again later.",
                       "Saves the {count} open tabs under a name, to open them again later.", count),
      {{"count", std::to_string(count)}});
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Save current tabs as session"), message);
  Dialog& d = Dialog::of(dialog);
  const std::string name = first_free_session_name(*AppContext::of(window.context()).tab_sessions());
  GtkEntry* entry = dialog_text_entry(dialog, translate("Session name:"), name);
  gtk_entry_set_max_length(entry, static_cast<int>(kSessionNameLimit));
  gtk_entry_set_activates_default(entry, TRUE);
  auto form = std::make_shared<SaveForm>();
  form->dialog = WeakObject<TwDialog>(dialog);
  form->window = WeakObject<TwBrowserWindow>(window.widget());
  form->entry = entry;
  form->save = d.add_response(translate("Save"), DialogButtonStyle::Accent);
  d.add_cancel_button();
  form->session = std::move(*session);
  wait_for_save(form);
  d.present();
  // Selects the whole suggested name, so typing replaces it at once.
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
}

}  // namespace tw
