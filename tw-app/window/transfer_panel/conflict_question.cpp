/*
 * Asks what to do about name conflicts inside the transfer panel and hands the caller one result.
 * ask_name_conflicts packs the request into a shared Asking, show_question fills the panel and
 * registers on_answer, and conclude delivers the decisions, or nullopt for a cancel. Choosing to
 * decide for each file hands over to the DecideEach callback, which can come back without
 * decisions and so bring the question up again.
 */
#include "tw-app/window/transfer_panel/conflict_question.hpp"

#include <gio/gio.h>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/progress/rate_meter.hpp"

namespace tw {
namespace {

// Kept alive by the callbacks that capture it. The panel is held weakly because it stores one of
// those callbacks, and a strong reference would form a cycle.
struct Asking {
  WeakObject<TwTransferPanel> panel;
  std::shared_ptr<const TransferPlan> plan;
  std::function<void(ConflictDecisions)> done;
  DecideEach decide;
};

void show_question(const std::shared_ptr<Asking>& asking);

// One answer for every conflict.
std::vector<ConflictAnswer> uniform_decisions(std::size_t n, ConflictAnswer answer) {
  // One entry per conflict of the plan: three conflicts answered with Skip give three Skip
  // entries.
  return std::vector<ConflictAnswer>(n, answer);
}

void conclude(const std::shared_ptr<Asking>& asking, ConflictDecisions decisions) {
  // A panel that is already gone has nothing to reset, but the caller still gets its result.
  if (Ref<TwTransferPanel> panel = asking->panel.lock()) TransferPanel::end_asking(panel.get());
  auto done = std::move(asking->done);
  // The answer goes on from a clean stack: a cancel arrives from inside the panel's own handlers.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* call = static_cast<std::function<void()>*>(data);
        (*call)();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>([done = std::move(done), decisions = std::move(decisions)] {
        if (done) done(decisions);
      }),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool cancelled(TwTransferPanel* panel) {
  GCancellable* key = TransferPanel::action_key(panel);
  // A panel without an action key counts as not cancelled.
  return key != nullptr && g_cancellable_is_cancelled(key);
}

void on_answer(const std::shared_ptr<Asking>& asking, std::uint8_t value) {
  const std::size_t n = asking->plan->conflicts.size();
  if (value == static_cast<std::uint8_t>(ConflictChoice::Replace))
    return conclude(asking, uniform_decisions(n, ConflictAnswer::Replace));
  if (value == static_cast<std::uint8_t>(ConflictChoice::Skip))
    return conclude(asking, uniform_decisions(n, ConflictAnswer::Skip));
  // Every value other than the three choices ends the question as a cancel.
  if (value != static_cast<std::uint8_t>(ConflictChoice::DecideEach)) return conclude(asking, std::nullopt);
  Ref<TwTransferPanel> panel = asking->panel.lock();
  if (!panel) return conclude(asking, std::nullopt);
  // Decisions finish the request. Without them the user has backed out of deciding file by file,
  // so the three choices are shown again, unless the action was cancelled or the panel is gone.
  auto again = [asking](ConflictDecisions decisions) {
    if (decisions) return conclude(asking, std::move(decisions));
    Ref<TwTransferPanel> alive = asking->panel.lock();
    if (!alive || cancelled(alive.get())) return conclude(asking, std::nullopt);
    show_question(asking);
  };
  // With no DecideEach callback or no host window, this acts like backing out at once.
  if (!asking->decide || TransferPanel::host(panel.get()) == nullptr) return again(std::nullopt);
  asking->decide(panel.get(), asking->plan, again);
}

// Can run several times for one request, so it sets all the texts and registers the answer handler
// anew each time.
void show_question(const std::shared_ptr<Asking>& asking) {
  Ref<TwTransferPanel> panel = asking->panel.lock();
  if (!panel) return conclude(asking, std::nullopt);
  const ConflictQuestionText text = conflict_question_text(asking->plan->conflicts);
  TransferPanel::begin_asking(panel.get(), text.question);
  gtk_label_set_text(GTK_LABEL(TransferPanel::child(panel.get(), "replace_label")), text.replace.c_str());
  gtk_label_set_text(GTK_LABEL(TransferPanel::child(panel.get(), "skip_label")), text.skip.c_str());
  gtk_label_set_text(GTK_LABEL(TransferPanel::child(panel.get(), "decide_label")), text.decide.c_str());
  gtk_widget_set_visible(TransferPanel::child(panel.get(), "question"), TRUE);
  TransferPanel::set_pending_question(
      panel.get(), [asking](std::uint8_t value) { on_answer(asking, value); }, kConflictCancel);
  // An action may be cancelled before the question appears. The check comes after the handler is
  // registered, so that the cancel has a question to answer, and it returns before the window is
  // brought up.
  if (cancelled(panel.get())) return TransferPanel::answer_question(panel.get(), kConflictCancel);
  // Shown at once, titled "Replace or Skip Files".
  if (GtkWindow* host = TransferPanel::host(panel.get())) ProgressWindow::show_now(TW_PROGRESS_WINDOW(host));
}

}  // namespace

std::string conflict_shown_name(const NameConflict& conflict) {
  Ref<GFile> file = adopt(g_file_new_for_uri(conflict.existing_uri.c_str()));
  GLibPtr<char> base{g_file_get_basename(file.get())};
  if (!base) return conflict.existing_uri;
  GLibPtr<char> shown{g_filename_display_name(base.get())};
  return shown.get();
}

ConflictQuestionText conflict_question_text(const std::vector<NameConflict>& conflicts) {
  ConflictQuestionText text;
  if (conflicts.size() == 1) {
    const NameConflict& c = conflicts.front();
    // The name goes through shown_with_visible_controls before it is placed between the quotes of
    // the question.
    const std::string name = shown_with_visible_controls(conflict_shown_name(c));
    text.question = translate_format(c.existing.is_folder ? "The destination already has a folder named \"{name}\""
                                                          : "The destination already has a file named \"{name}\"",
                                     {{"name", name}});
    text.replace = translate("Replace the file in the destination");
    text.skip = translate("Skip this file");
    text.decide = translate("Compare info for both files");
    return text;
  }
  // A single conflict has returned above, so the count here is 0 or at least 2. With 3 conflicts
  // the English question reads "The destination has 3 files with the same names".
  const std::uint64_t n = conflicts.size();
  text.question = fill_placeholders(translate_plural("The destination has {count} file with the same name",
                                                     "The destination has {count} files with the same names", n),
                                    {{"count", group_digits(n)}});
  text.replace = translate("Replace the files in the destination");
  text.skip = translate("Skip these files");
  text.decide = translate("Let me decide for each file");
  return text;
}

// The plan must not be null, as its conflicts are read right away. The done callback runs later
// from the main loop, never inside this call, while decide may be empty.
void ask_name_conflicts(TwTransferPanel* panel, std::shared_ptr<const TransferPlan> plan,
                        std::function<void(ConflictDecisions)> done, DecideEach decide) {
  auto asking = std::make_shared<Asking>(Asking{WeakObject<TwTransferPanel>(panel), std::move(plan), std::move(done),
                                                std::move(decide)});
  show_question(asking);
}

}  // namespace tw
