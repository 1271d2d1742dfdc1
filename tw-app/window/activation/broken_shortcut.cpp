/*
 * Turns a shortcut with an unreachable target into a message box and carries out the answer. The
 * alternative held in the ShortcutProblem decides the text and, in a separate test, the buttons:
 * an unavailable place gets a plain notice with OK, a moved target gets a Yes/No question. The
 * dialog is answered after the function has returned, so its callback keeps only weak references
 * and a copy of the shortcut's address.
 */
#include "tw-app/window/activation/broken_shortcut.hpp"

#include <gio/gio.h>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// File names and link targets are raw bytes that need not be UTF-8, while GTK text must be.
// Invalid sequences become replacement characters, so the result is for display and can't be used
// to find the file again.
std::string valid_text(const char* bytes) {
  GLibPtr<char> valid{g_utf8_make_valid(bytes, -1)};
  return valid.get();
}

// Each alternative of the variant must have a std::string named `target`. The reference returned
// points into `problem` and lives no longer than it does.
const std::string& target_of(const ShortcutProblem& problem) {
  return std::visit([](const auto& p) -> const std::string& { return p.target; }, problem);
}

}  // namespace

BrokenShortcut BrokenShortcut::create(const Entry& shortcut, ShortcutProblem problem) {
  // The entry's own name is the fallback, kept when the address yields no usable base name below.
  BrokenShortcut out{shortcut.uri, shortcut.name, std::move(problem)};
  Ref<GFile> file = adopt(g_file_new_for_uri(shortcut.uri.c_str()));
  if (GLibPtr<char> base{g_file_get_basename(file.get())}; base && std::string_view(base.get()) != "/")
    out.name = valid_text(base.get());
  return out;
}

// For example "/home/a/notes.txt" gives "notes.txt" and "notes.txt" without a slash stays whole.
// "/mnt/disk/" has nothing after its last slash, so the whole path is shown instead of an empty
// name.
std::string shortcut_target_name(const ShortcutProblem& problem) {
  const std::string& path = target_of(problem);
  const std::size_t slash = path.find_last_of('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return valid_text(last.empty() ? path.c_str() : last.c_str());
}

std::string broken_shortcut_message(const BrokenShortcut& shortcut) {
  if (std::holds_alternative<ShortcutUnavailable>(shortcut.problem))
    return translate_format(
        "The drive or network connection that the shortcut ‘{name}’ refers to is unavailable. Make sure that the "
        "disk is properly inserted or the network resource is available, and then try again.",
        {{"name", shortcut.name}});
  // One text for the translators: the question belongs to the sentence before it.
  return translate_format(
      "The item ‘{name}’ that this shortcut refers to has been changed or moved, so this shortcut will no "
      "longer work properly.\n\nDo you want to delete this shortcut?",
      {{"name", shortcut_target_name(shortcut.problem)}});
}

void show_broken_shortcut_dialog(BrowserWindow& window, BrokenShortcut shortcut) {
  TwDialog* dialog = Dialog::new_message_box(GTK_WINDOW(window.widget()), translate("Problem with Shortcut"),
                                             broken_shortcut_message(shortcut), "151");
  Dialog& d = Dialog::of(dialog);
  const bool moved = std::holds_alternative<ShortcutMoved>(shortcut.problem);
  if (moved) {
    d.add_response(translate("Yes"), DialogButtonStyle::Accent);
    d.add_response(translate("No"), DialogButtonStyle::Bordered);
    // Mnemonics go by the order of the add_response calls, as does the answer tested below: 0 is
    // "Yes", 1 is "No". Reordering the buttons means changing all of these together. OK is also
    // answer 0, which is why the callback tests `moved` as well.
    d.set_button_mnemonic(0, 'y');
    d.set_button_mnemonic(1, 'n');
  } else {
    d.add_response(translate("OK"), DialogButtonStyle::Accent);
  }
  d.present_focusing_default();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([shown = WeakObject<TwDialog>(dialog), weak, moved, address = shortcut.address](Answer answer) {
    // The answer arrives later: the dialog may have gone with its window meanwhile.
    if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    // Only "Yes" acts: the shortcut (never its target) is deleted for good, as the question
    // already was the confirmation.
    if (moved && answer && *answer == 0)
      run_delete_operation(BrowserWindow::of(alive.get()), {address}, TransferMode::Delete);
  });
}

}  // namespace tw
