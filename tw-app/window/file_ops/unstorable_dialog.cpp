/*
 * Builds the dialog for an item the destination cannot store and turns the pressed button into the
 * answer byte a transfer works with. The transfer calls the function from
 * unstorable_name_questions, which passes the question through a channel to
 * show_unstorable_question; the reply takes the same way back. The reason decides both the text
 * and whether a fix is offered.
 */
#include "tw-app/window/file_ops/unstorable_dialog.hpp"

#include "tw-app/dialog/window.hpp"
#include "tw-app/window/file_ops/question_channel.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/transfer/limits.hpp"

namespace tw {
namespace {

// Lies outside the 0 to 3 that unstorable_answer gives, so it cannot be taken for a fix or a skip.
constexpr std::uint8_t kCancel = 4;

void show_unstorable_question(BrowserWindow& window, const UnstorableQuestion& question,
                              std::function<void(std::uint8_t)> reply) {
  const QuestionTexts texts = unstorable_name_texts(question);
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), texts.title, texts.message);
  Dialog& d = Dialog::of(dialog);
  GtkCheckButton* all = d.add_check_row(translate("Do this for all such items"), false);
  const unsigned cancel = d.add_response(translate("Cancel"), DialogButtonStyle::Bordered);
  const unsigned skip = d.add_response(translate("Skip"), DialogButtonStyle::Bordered);
  // Stays empty for a link, or an unknown reason, where no new name would help; the dialog then
  // offers just Cancel and Skip.
  std::optional<unsigned> fix;
  if (question.reason == 0)
    fix = d.add_response(translate("Replace invalid characters"), DialogButtonStyle::Accent);
  else if (question.reason == 1)
    fix = d.add_response(translate("Rename"), DialogButtonStyle::Accent);
  (void)cancel;
  d.present_focusing_default();
  // The dialog and its check box are held weakly, as they can be gone when the answer comes. The
  // check box is read before the dialog is destroyed.
  d.run([shown = WeakObject<TwDialog>(dialog), all = WeakObject<GtkCheckButton>(all), skip, fix,
         reply = std::move(reply)](Answer answer) {
    Ref<GtkCheckButton> check = all.lock();
    const bool for_all = check && gtk_check_button_get_active(check.get());
    if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    if (answer && *answer == skip) return reply(unstorable_answer(false, for_all));
    if (answer && fix && *answer == *fix) return reply(unstorable_answer(true, for_all));
    // Cancel and closing the dialog both end here, and the check box has no effect on them.
    reply(kCancel);
  });
}

}  // namespace

// Names can hold bytes that are not UTF-8, so they are made valid for display, while storable_name
// works on the raw name.
QuestionTexts unstorable_name_texts(const UnstorableQuestion& question) {
  const std::string name = location_detail::make_valid_utf8(question.name);
  switch (question.reason) {
    case 0:
      return {translate("Name not supported"),
              translate_format("“{name}” has characters the destination file system does not allow (\" * : < > ? \\ | "
                               "and control characters).",
                               {{"name", name}})};
    case 1:
      return {translate("Name Windows cannot use"),
              translate_format("“{name}” is a name Windows cannot use on this drive: it is a device name such as CON, "
                               "PRN, AUX, NUL, COM1 or LPT1 (with any extension), or it ends with a dot or a space. "
                               "Rename it to “{storable}”, or skip it.",
                               {{"name", name}, {"storable", location_detail::make_valid_utf8(storable_name(question.name))}})};
    default:
      return {translate("Link not supported"),
              translate_format("“{name}” is a symbolic link, which the destination file system cannot store.",
                               {{"name", name}})};
  }
}

// The tens of cases stay in one small number: the action gives 0 or 2 and the check box adds 1, so
// skipping all such items is 2 + 1 = 3.
std::uint8_t unstorable_answer(bool fixed, bool for_all) {
  return static_cast<std::uint8_t>((fixed ? 0 : 2) + (for_all ? 1 : 0));
}

// The returned function keeps the channel alive for as long as the transfer holds it.
std::shared_ptr<const OperationContext::NameQuestion> unstorable_name_questions(TwBrowserWindow* window) {
  auto channel = QuestionChannel<UnstorableQuestion, std::uint8_t>::create(window, kCancel, show_unstorable_question);
  return std::make_shared<const OperationContext::NameQuestion>(
      [channel](std::string_view name, std::uint8_t reason) {
        // The name is copied into the question, so the question does not depend on the caller's
        // view of it.
        return channel->ask(UnstorableQuestion{std::string(name), reason});
      });
}

}  // namespace tw
