/*
 * Answers true at once when a rename leaves the extension alone, and otherwise shows a Yes/No
 * message box whose outcome reaches the caller through `done`.
 */
#include "tw-app/window/file_ops/extension_confirm.hpp"

#include "tw-app/dialog/window.hpp"
#include "tw-app/window/file_ops/name_dialog.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

void extension_confirm(std::string_view current_name, std::string_view new_name, GtkWindow* parent, bool skip,
                       std::string_view glyph, std::function<void(bool)> done) {
  if (!extension_changed(current_name, new_name, skip)) return done(true);
  TwDialog* dialog = Dialog::new_message_box(
      parent, translate("Rename"),
      translate("If you change a file name extension, the file might become unusable.\nAre you sure you want to change it?"),
      glyph);
  Dialog& d = Dialog::of(dialog);
  const unsigned yes = d.add_response(translate("Yes"), DialogButtonStyle::Accent);
  d.add_response(translate("No"), DialogButtonStyle::Bordered);
  d.set_button_mnemonic(yes, U'y');
  d.set_button_mnemonic(yes + 1, U'n');
  d.frame_state().install_mnemonics();
  d.present_focusing_default();
  d.run([dialog, yes, done = std::move(done)](Answer answer) {
    // An empty answer means the box was dismissed and is already gone, so only a real answer
    // closes it. Being unequal to `yes`, an empty answer counts as No.
    if (answer) Dialog::of(dialog).close();
    done(answer == yes);
  });
}

}  // namespace tw
