/*
 * Decides whether a rename may go ahead when the new name starts with a dot, either at once or
 * through a dialog whose answer reaches the caller's callback later. A ticked "Don't ask again" is
 * kept on the window, so it silences the question for that window's later renames.
 */
#include "tw-app/window/file_ops/hide_confirm.hpp"

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// A missing action or a state that is not a boolean counts as not showing hidden items, so the
// question is still asked.
bool shows_hidden_items(BrowserWindow& window) {
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window.widget()), "hidden");
  if (state == nullptr) return false;
  const bool on = g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(state);
  g_variant_unref(state);
  return on;
}

}  // namespace

void hide_confirm(BrowserWindow& window, std::string_view current_name, std::string_view new_name,
                  std::function<void(bool)> done) {
  // Renaming "a" to ".a" asks, while ".a" to ".b" goes straight on because the item was hidden
  // already.
  if (window.hide_without_asking || shows_hidden_items(window) || new_name.empty() || new_name.front() != '.' ||
      (!current_name.empty() && current_name.front() == '.'))
    return done(true);
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Rename and hide?"),
                                    translate("Adding a dot to the beginning of this file's name will hide it from view."));
  Dialog& d = Dialog::of(dialog);
  GtkCheckButton* again = d.add_check_row(translate("Don't ask again"), false);
  d.add_cancel_button();
  d.add_response(translate("Rename and Hide"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, again, weak, done = std::move(done)](Answer answer) {
    // No answer drops the rename, and a ticked box is then not remembered.
    if (!answer) return done(false);
    // Read before the close, as the button belongs to the dialog and is held here by a bare
    // pointer.
    const bool remember = gtk_check_button_get_active(again);
    Dialog::of(dialog).close();
    if (Ref<TwBrowserWindow> alive = weak.lock(); alive && remember) BrowserWindow::of(alive.get()).hide_without_asking = true;
    done(true);
  });
}

}  // namespace tw
