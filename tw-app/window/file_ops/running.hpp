// The file operations a window runs as jobs: up to four at once, each with its cancellable,
// pause flag and a transfer panel (the window's own panel when it is free, else one of the
// job's own). A job is refused while writes are blocked, while four run, and when its items or
// destination overlap a running job's. While any job runs the window counts as busy.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-app/app_context/file_operations.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/ops/progress_forwarding.hpp"
#include "tw-core/progress/running_job.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/jobs.hpp"

namespace tw {

inline constexpr std::size_t kMaxJobs = 4;

struct JobEntry {
  std::string caption;
  OperationContext context;
  // The item addresses, then the destination: what a new job must not overlap.
  std::vector<std::string> paths;
  std::optional<std::string> destination;
  TwTransferPanel* panel = nullptr;  // the window's own panel, or `own_panel`
  Ref<TwTransferPanel> own_panel;
  // Where item workers' reports wait for the panel; finished when the job ends.
  std::shared_ptr<ProgressSlot> progress_slot;
};

// What a job works on; without items nothing can overlap it.
struct JobScope {
  std::vector<std::string> items;
  std::optional<std::string> destination;
  // The panel's descriptive caption, when the job has one.
  std::optional<RunningJob> record;
  // Archive work shows as such in the panel (and cannot be paused there).
  PanelActionKind panel_kind = PanelActionKind::Transfer;
};

// The one operation a window runs while no job does, in the window's own panel. Refused
// silently while the window runs a job, an operation or its panel shows an action, and with
// the reason while writes are blocked.
std::shared_ptr<JobEntry> begin_operation(BrowserWindow& window, std::string caption);
// Starts an action in the window's own panel; false while the window runs an operation or a
// job, or the panel already shows an action.
bool start_panel_action(BrowserWindow& window, PanelActionKind kind, const std::string& caption,
                        GCancellable* cancellable, PauseFlag paused);
// Clears the operation's slot and finishes the window's panel, whatever it shows.
void finish_operation(BrowserWindow& window);
// Whether the window runs an operation or a job, or its own panel shows an action.
bool operation_busy(BrowserWindow& window);
// Whether the window's running slot is taken or a job runs (a busy panel alone does not count).
bool runs_operation_or_job(BrowserWindow& window);
// The context a quiet operation's worker gets: the copy options as the preferences are now.
OperationContext quiet_operation_context(BrowserWindow& window);

// A quiet operation: work that is usually over at once (a new item, a pasted picture). It
// takes the running slot like an operation but shows a Deferred row, and the progress window
// without focus, only once it has run for a second and the window's panel is free. Gives the
// timer's source id, 0 when refused (the window is operation-busy).
guint begin_quiet_operation(BrowserWindow& window, std::string caption, GCancellable* cancellable, PauseFlag paused);
// Ends it: the timer goes, the panel finishes when it shows this operation, the slot clears.
void finish_quiet_operation(BrowserWindow& window, guint source, GCancellable* cancellable);

// Operation-busy, a modal window over this one, or a file-chooser request being served: tab
// moves and window-level commands wait.
bool is_busy(BrowserWindow& window);
// An item write of this window runs, or any browser window of the application is
// operation-busy: formatting, disk tools and signing out refuse.
bool busy_reason(BrowserWindow& window);
// Why an extraction may not start now, if it may not.
std::optional<std::string> refuse_extract_while_busy(BrowserWindow& window);
// A browser window of the application still loads a folder in some tab, is operation-busy, or
// a drive is being formatted: the update installer waits.
bool dialog_blocked_by_operation(GtkApplication* application);
// A browser window that serves no file-chooser request is operation-busy (the quit guard).
bool any_normal_window_runs_operation(std::span<GtkWindow* const> windows);

// Starts a job of the window and shows it in a panel; null when refused (only blocked writes
// and overlap say why, in the toast; nothing starts while an operation runs).
std::shared_ptr<JobEntry> begin_job(BrowserWindow& window, std::string caption, JobScope scope = {});
// Ends the job: its panel finishes, the window is no longer busy once no job is left.
void end_job(TwBrowserWindow* window, const std::shared_ptr<JobEntry>& job);
// Gives the job's panel its descriptive caption; none changes nothing.
void register_job(const std::shared_ptr<JobEntry>& job, const std::optional<RunningJob>& record);
std::size_t running_job_count(BrowserWindow& window);
// Cancels every running job of the window; nothing when none runs.
void cancel_operation(BrowserWindow& window);
// On dispose: every job's panel is cancelled and finished, then the window's own.
void stop_all_panels(BrowserWindow& window);

// The progress channel of a job: the worker's reports go to a slot that keeps only the newest,
// applied to the job's panel on the main context at most once per 50 ms, and only while the
// panel still shows this job and it is not cancelled.
ProgressSender progress_reporter(TwBrowserWindow* window, const std::shared_ptr<JobEntry>& job);
// A file operation's report as the panel reads it.
ProgressUpdate progress_update_of(const FileProgress& report);

// What a finished operation gave back: the items to show, the step that undoes it and the
// report of its items; or the error that stopped it.
struct OperationSuccess {
  std::vector<std::string> items;
  std::optional<UndoStep> undo;
  OperationReport report;
};
using OperationOutcome = std::expected<OperationSuccess, FileOpError>;

// Reports a finished operation once. A success records its undo step and, while the window
// still shows `started_at`, selects its items; a failure reloads the shown folder there and,
// unless it was cancelled, says why in an "Operation stopped" dialog. Item failures of a
// success go to the toast.
void report_operation_outcome(BrowserWindow& window, OperationOutcome outcome, const std::string& started_at);
// Selects the items in the active tab once its listing shows them; no items reloads it. With
// `rename`, the one revealed item then gets the inline name editor.
void reveal_operation_results(BrowserWindow& window, std::vector<std::string> items, bool rename = false);

// Called once a recycle or delete job has ended; `completed` is false when it was refused,
// failed or stopped before its end.
using DeleteOperationEnded = std::move_only_function<void(BrowserWindow& window, bool completed)>;
// Runs a planned recycle (TransferMode::Recycle) or permanent delete (TransferMode::Delete)
// of the items as one job of the window, then reports it; `select_after` is the item to select
// once the deleted ones are gone.
void run_delete_operation(BrowserWindow& window, std::vector<std::string> items, TransferMode mode,
                          std::optional<std::string> select_after = std::nullopt,
                          DeleteOperationEnded ended = {});

// Copies one item into the folder as the window's one operation (restoring a previous
// version): a taken name gives the copy a name of its own. While the window is busy the toast
// says so and nothing starts.
void run_copy_operation(BrowserWindow& window, std::string item, std::string destination);

// Shows the failure's sentence in the toast; a cancelled operation says nothing.
void show_failure(BrowserWindow& window, const FileOpError& error);

// Runs `work` on the worker pool as a job of the window; `done` runs on the main context with
// the window while it still exists (a worker that ends without a result gives the fault text).
// A refused job runs nothing.
template <typename T>
void run_window_job(BrowserWindow& window, std::string caption, JobScope scope,
                    std::move_only_function<std::expected<T, FileOpError>(OperationContext&, const ProgressSender&)> work,
                    std::move_only_function<void(BrowserWindow&, std::expected<T, FileOpError>)> done) {
  auto job = begin_job(window, std::move(caption), scope);
  if (!job) return;
  register_job(job, scope.record);
  ProgressSender sender = progress_reporter(window.widget(), job);
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_worker<T>(
      job->context,
      [work = std::move(work), sender](OperationContext& context) mutable { return work(context, sender); },
      [weak, job, done = std::move(done)](std::expected<T, FileOpError> result) mutable {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_message("Failed to upgrade `window`");
        end_job(alive.get(), job);
        done(BrowserWindow::of(alive.get()), std::move(result));
      });
}

// Runs `work` on the worker pool as the window's one operation, in its own panel with the
// record as its caption; `done` runs on the main context once the operation has finished, with
// the window while it still exists. Refused (nothing runs) while the window is busy.
template <typename T>
void run_window_operation(BrowserWindow& window, std::string caption, std::optional<RunningJob> record,
                          std::move_only_function<std::expected<T, FileOpError>(OperationContext&, const ProgressSender&)> work,
                          std::move_only_function<void(BrowserWindow&, std::expected<T, FileOpError>)> done) {
  auto operation = begin_operation(window, std::move(caption));
  if (!operation) return;
  ProgressSender sender = progress_reporter(window.widget(), operation);
  register_job(operation, record);
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_worker<T>(
      operation->context,
      [work = std::move(work), sender](OperationContext& context) mutable { return work(context, sender); },
      [weak, done = std::move(done)](std::expected<T, FileOpError> result) mutable {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_message("Failed to upgrade `window`");
        BrowserWindow& w = BrowserWindow::of(alive.get());
        finish_operation(w);
        done(w, std::move(result));
      });
}

// Runs `work` on the worker pool as a quiet operation of the window; `done` runs on the main
// context with the window while it still exists. Refused (nothing runs) while the window is
// operation-busy.
template <typename T>
void run_quiet_job(BrowserWindow& window, std::string caption,
                   std::move_only_function<std::expected<T, FileOpError>(OperationContext&)> work,
                   std::move_only_function<void(BrowserWindow&, std::expected<T, FileOpError>)> done) {
  OperationContext context = quiet_operation_context(window);
  const guint source = begin_quiet_operation(window, std::move(caption), context.cancellable.get(), context.paused);
  if (source == 0) return;
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_worker<T>(context, std::move(work),
                [weak, source, key = context.cancellable, done = std::move(done)](std::expected<T, FileOpError> result) mutable {
                  Ref<TwBrowserWindow> alive = weak.lock();
                  if (!alive) return g_message("Failed to upgrade `window`");
                  BrowserWindow& w = BrowserWindow::of(alive.get());
                  finish_quiet_operation(w, source, key.get());
                  done(w, std::move(result));
                });
}

template <typename T>
void run_window_job(BrowserWindow& window, std::string caption,
                    std::move_only_function<std::expected<T, FileOpError>(OperationContext&, const ProgressSender&)> work,
                    std::move_only_function<void(BrowserWindow&, std::expected<T, FileOpError>)> done) {
  run_window_job<T>(window, std::move(caption), JobScope{}, std::move(work), std::move(done));
}

}  // namespace tw
