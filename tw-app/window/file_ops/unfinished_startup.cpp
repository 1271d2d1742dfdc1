/*
 * Takes up the transfers that an earlier run left unfinished and asks the user about them one
 * dialog at a time. A worker thread reads the journals and the staging folder into one Findings
 * object, and the main context then walks its questions by index: ask_next shows a dialog, act_on
 * carries out the answer, and a continuation leads to the next index until the leftovers are
 * listed. The steps hold the window weakly, so closing it ends the chain at the next step. File
 * work goes through off_main, and dialogs are built on the main context alone.
 */
#include "tw-app/window/file_ops/unfinished_startup.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/progress/running_job.hpp"
#include "tw-core/transfer/leftovers.hpp"

namespace tw {
namespace {

// Filled on the worker and afterwards shared by the whole chain of dialogs, which finds its place
// in it by index.
struct Findings {
  std::vector<std::shared_ptr<UnfinishedQuestion>> questions;
  std::vector<std::string> leftovers;
};

// Blocking, so it runs on the worker. The journals come first because the scan for leftovers needs
// the staging paths they name.
Findings find_unfinished() {
  Findings found;
  std::vector<std::string> exclusion;
  for (UnfinishedTransfer& transfer : load_unfinished_transfers(transfer_journal_dir())) {
    std::vector<std::string> pending = pending_items(transfer.record());
    if (pending.empty()) {
      // Every item is settled or gone from its source, so there is nothing to ask and the journal
      // is dropped without a dialog.
      std::move(transfer).forget();
      continue;
    }
    // Read before the transfer is moved into its question on the next line, as `active` refers
    // into its record.
    if (const auto& active = transfer.record().active; active && active->staging) exclusion.push_back(*active->staging);
    found.questions.push_back(std::make_shared<UnfinishedQuestion>(std::move(transfer), std::move(pending)));
  }
  // What a journal still accounts for is asked about there, not listed as left over.
  found.leftovers = scan_unfinished_leftovers(unfinished_operations_dir(), exclusion);
  return found;
}

// Work off the main thread; `done` runs back on the main context.
template <typename Work, typename Done>
void off_main(const char* name, Work work, Done done) {
  // The thread is detached and nothing waits for it. `name` is captured as a bare pointer, so it
  // has to be a string literal, and Linux takes at most 15 characters for a thread name. `work`
  // must return a value, since its result is handed on to `done`.
  std::thread([name, work = std::move(work), done = std::move(done)]() mutable {
    pthread_setname_np(pthread_self(), name);
    auto result = work();
    post_to_context(nullptr, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  }).detach();
}

// The staging the interrupted item left, once the resumed transfer is over: the engine took
// it over and emptied it, or it is stale now and goes (a move's only when its source is back).
void clean_staging_after_resume(BrowserWindow* window, const ResumePoint& point) {
  // With a null window the weak reference is empty: the staging is still cleaned, and just the
  // toast about a failure is dropped.
  WeakObject<TwBrowserWindow> weak(window != nullptr ? window->widget() : nullptr);
  off_main(
      "tw-unfinished", [point] { return discard_interrupted_staging(point); },
      [weak, move = point.move](std::expected<void, std::pair<std::string, NodeError>> cleaned) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (cleaned || !alive) return;
        BrowserWindow::of(alive.get())
            .show_toast(unfinished_staging_message(cleaned.error().first, move, cleaned.error().second));
      });
}

// The questions before may have taken the user a while: leftovers removed meanwhile are
// checked out again first, and no question comes when none is left.
void ask_leftovers(const WeakObject<TwBrowserWindow>& weak, std::vector<std::string> leftovers) {
  // The window is tested before the worker starts, to spare the file checks, and again when they
  // return, since it can close in between.
  if (leftovers.empty() || !weak.lock()) return;
  off_main(
      "tw-leftovers", [leftovers = std::move(leftovers)] { return existing_locations(leftovers); },
      [weak](std::vector<std::string> still) {
        Ref<TwBrowserWindow> window = weak.lock();
        if (!window || still.empty()) return;
        Dialog::ask(GTK_WINDOW(window.get()), translate("File operations did not finish"),
                    unfinished_operations_summary(still));
      });
}

void ask_next(WeakObject<TwBrowserWindow> weak, std::shared_ptr<Findings> found, std::size_t at);

// These values are not button positions: ask_next maps the pressed button to a choice, because a
// copy and a move show different buttons.
enum Choice : unsigned { kResume = 0, kDiscard = 1, kInspect = 2, kForget = 3 };

// Every path ends in `next` exactly once, either directly or after the worker and its error dialog
// are done; a path without it would drop the remaining questions.
void act_on(TwBrowserWindow* window, const std::shared_ptr<UnfinishedQuestion>& question, std::optional<Choice> choice,
            std::function<void()> next) {
  BrowserWindow& browser = BrowserWindow::of(window);
  UnfinishedTransfer& transfer = question->transfer;
  // Copied, because resuming gives the transfer away before the destination is used.
  const std::string destination = transfer.record().destination;
  if (!choice) return next();  // Later, or closed: asked again at the next start
  switch (*choice) {
    case kResume: {
      const TransferMode mode = transfer.is_move() ? TransferMode::Move : TransferMode::Copy;
      std::vector<std::string> items = question->pending;
      ResumedTransfer resumed;
      // The resume point has to be read before adopt() consumes the transfer. The item list is
      // also settled before that, so the journal and the new transfer work from the same list.
      resumed.point = transfer.resume_point();
      if (resumed.point) resume_first(items, *resumed.point);
      resumed.journal = std::move(transfer).adopt(items);
      TransferEnded ended;
      if (resumed.point)
        ended = [point = *resumed.point, planned = resumed.planned](BrowserWindow* ended_in) {
          // The flag is shared with the transfer. While it is still false no plan was made, and
          // the staging stays for a later attempt.
          if (*planned) clean_staging_after_resume(ended_in, point);
        };
      run_transfer_task(browser, std::move(items), destination, mode, {}, std::move(ended), std::move(resumed));
      // The next question does not wait for the resumed transfer to end.
      return next();
    }
    case kDiscard:
      // The worker holds the question through its shared pointer, so the transfer outlives this
      // call.
      return off_main(
          "tw-unfinished",
          [question] { return std::move(question->transfer).discard_staging(); },
          [weak = WeakObject<TwBrowserWindow>(window), next](std::expected<void, NodeError> discarded) {
            Ref<TwBrowserWindow> alive = weak.lock();
            if (!discarded && alive) {
              TwDialog* dialog = Dialog::create(GTK_WINDOW(alive.get()), translate("Unfinished file operation"),
                                                discarded.error().message());
              Dialog& d = Dialog::of(dialog);
              d.add_response(translate("OK"), DialogButtonStyle::Accent);
              d.present_focusing_default();
              // The chain goes on once this error dialog is answered or closed, so two dialogs do
              // not stack up.
              return d.run([dialog, next](Answer answer) {
                if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
                next();
              });
            }
            next();
          });
    case kInspect:
      (void)browser.navigate_to(destination);
      // The transfer is not consumed here, so looking at the folder decides nothing about its
      // journal.
      return next();
    case kForget:
      // The lambda returns true just to give off_main a result to pass on.
      return off_main(
          "tw-unfinished", [question] { std::move(question->transfer).forget(); return true; },
          [next](bool) { next(); });
  }
  next();
}

// One step of the chain: `at` is the question to show, and an index past the last one leads to the
// leftovers. The dialog's callback calls it again with `at + 1`.
void ask_next(WeakObject<TwBrowserWindow> weak, std::shared_ptr<Findings> found, std::size_t at) {
  Ref<TwBrowserWindow> window = weak.lock();
  if (!window) return;
  if (at >= found->questions.size()) return ask_leftovers(weak, found->leftovers);
  const std::shared_ptr<UnfinishedQuestion> question = found->questions[at];
  const UnfinishedTransfer& transfer = question->transfer;
  const bool move = transfer.is_move();
  const std::string message = transfer.caption(report_location_label(transfer.record().destination));
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.get()), translate("Unfinished file operation"), message);
  Dialog& d = Dialog::of(dialog);
  if (move)
    dialog_message_label(dialog,
                         translate("Discard staging is not available after an interrupted move: its staging may hold "
                                   "the only copy of an item. Inspect the folder instead."),
                         "dialog-note");
  // Runs parallel to the buttons, so every add_response needs its push_back. A copy gives Resume,
  // Discard, Later, with Later at 2; a move adds Inspect and Forget, which puts Later at 4.
  std::vector<std::optional<Choice>> answers;
  d.add_response(translate("Resume"), DialogButtonStyle::Accent);
  answers.push_back(kResume);
  const bool staged = transfer.record().active && transfer.record().active->staging;
  const unsigned discard = d.add_response(translate(move || staged ? "Discard staging" : "Discard"),
                                          DialogButtonStyle::Bordered);
  answers.push_back(kDiscard);
  if (move) {
    // For a move the button stays in place but cannot be pressed, which keeps the positions in
    // `answers` the same.
    gtk_widget_set_sensitive(GTK_WIDGET(d.buttons()[discard]), FALSE);
    d.add_response(translate("Inspect folder"), DialogButtonStyle::Bordered);
    answers.push_back(kInspect);
    d.add_response(translate("Forget"), DialogButtonStyle::Bordered);
    answers.push_back(kForget);
  }
  d.add_response(translate("Later"), DialogButtonStyle::Bordered);
  answers.push_back(std::nullopt);
  d.present_focusing_default();
  d.run([dialog, weak, found, at, question, answers](Answer answer) {
    if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
    // A closed dialog has no answer and ends up as an empty choice, the same as Later.
    const std::optional<Choice> choice = answer && *answer < answers.size() ? answers[*answer] : std::nullopt;
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    act_on(alive.get(), question, choice, [weak, found, at] { ask_next(weak, found, at + 1); });
  });
}

}  // namespace

// Works by position, so an address listed twice is judged twice. With five items and settled
// positions 0, 2 and 9, the 9 is ignored and items 1, 3 and 4 are pending, less those a move no
// longer finds.
std::vector<std::string> pending_items(const journal::Record& record) {
  std::vector<bool> settled(record.items.size(), false);
  for (const std::uint32_t at : record.settled)
    if (at < settled.size()) settled[at] = true;
  std::vector<std::string> pending;
  for (std::size_t i = 0; i < record.items.size(); ++i) {
    if (settled[i]) continue;
    if (record.mode == journal::Mode::Move) {
      Ref<GFile> source = adopt(g_file_new_for_uri(record.items[i].c_str()));
      GError* error = nullptr;
      // Links are not followed, so a link with a missing target still counts as present at its
      // source.
      Ref<GFileInfo> info = adopt(g_file_query_info(source.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                    G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error));
      // Any other error, such as a denied permission, keeps the item pending, because it does not
      // prove that the item was moved.
      const bool gone = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
      g_clear_error(&error);
      if (gone) continue;
    }
    pending.push_back(record.items[i]);
  }
  return pending;
}

void ask_unfinished_operations(TwBrowserWindow* window) {
  off_main("tw-unfinished", [] { return std::make_shared<Findings>(find_unfinished()); },
           [weak = WeakObject<TwBrowserWindow>(window)](std::shared_ptr<Findings> found) {
             ask_next(weak, std::move(found), 0);
           });
}

void unfinished_operations_task(GtkApplication* application) {
  static bool asked = false;
  if (asked || application == nullptr) return;
  // Set before the window is looked up, so a start without a window uses up the one call too.
  asked = true;
  // Spawned from start-up: by the time it runs, the start's own road (a folder argument or a
  // plain start) has opened its window.
  post_to_context(nullptr, [weak = WeakObject<GtkApplication>(application)] {
    Ref<GtkApplication> app = weak.lock();
    if (!app) {
      g_debug("Failed to upgrade `app`");
      return;
    }
    // Without a window nothing is asked, and the journals stay for the next start.
    if (TwBrowserWindow* window = active_browser_window(app.get())) ask_unfinished_operations(window);
  });
}

}  // namespace tw
