/*
 * Keeps the archive passwords of a window in a map attached to its widget, and shows the prompt
 * that asks for one. The map is made on first use and goes away with the widget's data, so the
 * functions here need no set-up call. Forgetting, replacing and tearing down zero the stored bytes
 * before the memory is released. The prompt stores nothing itself: it hands the typed text to its
 * callback, and remembering it is a separate call.
 */
#include "tw-app/window/archive_password.hpp"

#include <string.h>

#include <map>
#include <memory>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr const char* kPasswordsKey = "tw-archive-passwords";

struct Passwords {
  std::map<std::string, std::string> by_archive;
  ~Passwords() {
    for (auto& [archive, password] : by_archive) wipe_secret(password);
  }
};

// A mere lookup also creates the store. The destroy callback given with it deletes the store when
// the widget drops its data, which runs the wiping destructor.
Passwords& passwords_of(BrowserWindow& window) {
  auto* held = static_cast<Passwords*>(g_object_get_data(G_OBJECT(window.widget()), kPasswordsKey));
  if (held != nullptr) return *held;
  held = new Passwords;
  g_object_set_data_full(G_OBJECT(window.widget()), kPasswordsKey, held,
                         +[](gpointer data) { delete static_cast<Passwords*>(data); });
  return *held;
}

}  // namespace

void wipe_secret(std::string& secret) {
  // explicit_bzero is used because a compiler may drop a plain memset on memory that is about to
  // be released. It must come before clear(), which sets the size to 0.
  if (!secret.empty()) ::explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

void wipe_secret(std::optional<std::string>& secret) {
  if (secret) wipe_secret(*secret);
  secret.reset();
}

void remember_archive_password(BrowserWindow& window, const std::string& archive, std::string password) {
  // An archive not seen before gets an empty slot, on which the wipe does nothing. An old password
  // is zeroed before the assignment, which may release its buffer.
  std::string& slot = passwords_of(window).by_archive[archive];
  wipe_secret(slot);
  slot = std::move(password);
}

std::optional<std::string> remembered_archive_password(BrowserWindow& window, const std::string& archive) {
  const auto& map = passwords_of(window).by_archive;
  const auto found = map.find(archive);
  if (found == map.end()) return std::nullopt;
  // The caller gets its own copy, which a later wipe of the store does not reach.
  return found->second;
}

bool is_remembered_archive_password(BrowserWindow& window, const std::string& archive, std::string_view password) {
  const auto& map = passwords_of(window).by_archive;
  const auto found = map.find(archive);
  // Compares in place, so no further copy of the password is made.
  return found != map.end() && found->second == password;
}

void forget_archive_password(BrowserWindow& window, const std::string& archive) {
  auto& map = passwords_of(window).by_archive;
  const auto found = map.find(archive);
  if (found == map.end()) return;
  wipe_secret(found->second);
  map.erase(found);
}

void forget_all_archive_passwords(BrowserWindow& window) {
  auto& map = passwords_of(window).by_archive;
  for (auto& [archive, password] : map) wipe_secret(password);
  map.clear();
}

std::string password_prompt_text(std::string_view name) {
  return translate_format("“{name}” is password protected. Enter the password below.", {{"name", name}});
}

void ask_archive_password(BrowserWindow& window, std::string_view name, bool incorrect,
                          std::function<void(std::optional<std::string>)> done) {
  TwDialog* dialog =
      Dialog::create(GTK_WINDOW(window.widget()), translate("Password needed"), password_prompt_text(name));
  Dialog& d = Dialog::of(dialog);
  GtkWidget* entry = gtk_password_entry_new();
  gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(entry), TRUE);
  g_object_set(entry, "activates-default", TRUE, nullptr);
  const std::string label = translate("Password:");
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  d.add_labelled_field(label, entry);
  d.add_cancel_button();
  const unsigned ok = d.add_response(translate("OK"), DialogButtonStyle::Accent);
  if (incorrect) d.end_busy_with_error(translate("The password is incorrect. Try again."));
  d.present_with_focus(entry);
  d.run([dialog, entry, ok, done = std::move(done)](Answer answer) {
    std::optional<std::string> password;
    if (answer) {
      password = gtk_editable_get_text(GTK_EDITABLE(entry));
      // The text is taken out of the entry on any answer, Cancel included, so the typed password
      // does not stay in the widget.
      gtk_editable_set_text(GTK_EDITABLE(entry), "");
    }
    // An unset answer differs from ok too, so a prompt that ended without a button takes this
    // path, but its dialog and entry are left untouched.
    if (answer != ok) {
      wipe_secret(password);
      if (answer) Dialog::of(dialog).close();
      return done(std::nullopt);
    }
    Dialog::of(dialog).close();
    done(std::move(password));
  });
}

}  // namespace tw
