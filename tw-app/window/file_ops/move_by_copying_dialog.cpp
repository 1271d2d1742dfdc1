/*
 * Asks whether a move should go on as a copy followed by removal of the originals, and hands the
 * answer back to the job that asked. The job calls the returned function, which sends the names
 * through a question channel; the channel shows the dialog on the window's side, and the reply
 * travels back as a bool. Only the copy button counts as yes.
 */
#include "tw-app/window/file_ops/move_by_copying_dialog.hpp"

#include "tw-app/dialog/window.hpp"
#include "tw-app/window/file_ops/question_channel.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/transfer/leftovers.hpp"

namespace tw {
namespace {

// Owns its strings, because the question leaves the caller that held the views.
struct MoveQuestion {
  std::string name;
  std::string destination;
};

void show_move_question(BrowserWindow& window, const MoveQuestion& question, std::function<void(bool)> reply) {
  // Over the progress window while it lists actions, so the question is seen where the move is:
  // shown at once, not a second later, and in its window group.
  GtkWindow* parent = GTK_WINDOW(window.widget());
  // May be null, and a progress window without panels is passed over too; the browser window then
  // stays the parent.
  TwProgressWindow* progress = ProgressWindow::existing(window.context());
  if (progress != nullptr && !ProgressWindow::panels(progress).empty()) {
    ProgressWindow::show_now(progress);
    parent = GTK_WINDOW(progress);
  }
  TwDialog* dialog = Dialog::create(parent, translate("Move by copying?"),
                                    move_by_copying_text(question.name, question.destination));
  if (parent != GTK_WINDOW(window.widget()))
    gtk_window_group_add_window(gtk_window_get_group(parent), GTK_WINDOW(dialog));
  Dialog& d = Dialog::of(dialog);
  d.add_response(translate("Cancel"), DialogButtonStyle::Bordered);
  // The number returned for this button is what the answer is compared with below.
  const unsigned copy = d.add_response(translate("Copy, then remove originals"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  d.run([shown = WeakObject<TwDialog>(dialog), copy, reply = std::move(reply)](Answer answer) {
    // An empty answer destroys nothing and is replied to as no. The weak reference covers a dialog
    // that has already gone.
    if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    reply(answer && *answer == copy);
  });
}

}  // namespace

// File names can hold bytes that are not UTF-8, which a label cannot show, so both values are
// repaired before they go into the text.
std::string move_by_copying_text(std::string_view name, std::string_view destination) {
  return translate_format(
      "“{name}” cannot be moved directly to “{destination}”, which is on another drive, share or device. The items "
      "can be copied there and the originals removed once their copies are complete. An original that changes "
      "during the move is kept.",
      {{"name", location_detail::make_valid_utf8(name)}, {"destination", location_detail::make_valid_utf8(destination)}});
}

std::shared_ptr<const OperationContext::Confirm> move_by_copying_questions(TwBrowserWindow* window,
                                                                           std::optional<std::string> destination) {
  auto channel = QuestionChannel<MoveQuestion, bool>::create(window, false, show_move_question);
  // Worked out once, so every question of the job names the same folder; without a known folder,
  // each question shows the target it was asked about.
  const std::optional<std::string> shown = destination ? std::optional(location_display_text(*destination)) : std::nullopt;
  return std::make_shared<const OperationContext::Confirm>(
      [channel, shown](std::string_view source, std::string_view target) {
        return channel->ask(MoveQuestion{std::string(source), shown.value_or(std::string(target))});
      });
}

}  // namespace tw
