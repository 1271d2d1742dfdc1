// The file operations a window runs: each job has a caption, a row in the window's transfer
// panel with its progress, and the cancellable that "cancel-operation" stops. While any job
// runs the window counts as busy.
// Hook: the progress and conflict windows will own the panel's rows (rates, questions, the
// failure page); this least form shows the caption and a progress bar.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/jobs.hpp"

namespace tw {

struct RunningJob {
  std::string caption;
  OperationContext context;
  GtkWidget* row = nullptr;  // owned by the panel's list
  GtkProgressBar* bar = nullptr;
};

// Starts a job of the window and shows its row.
std::shared_ptr<RunningJob> begin_job(BrowserWindow& window, std::string caption);
// Ends the job: its row goes, the window is no longer busy once no job is left.
void finish_job(TwBrowserWindow* window, const std::shared_ptr<RunningJob>& job);
std::size_t running_job_count(BrowserWindow& window);
// Cancels every running job of the window; nothing when none runs.
void cancel_operation(BrowserWindow& window);
// A sender for the job's worker: reports reach the row on the main context, never after the
// window or the job is gone.
ProgressSender job_progress_sender(TwBrowserWindow* window, const std::shared_ptr<RunningJob>& job);

// Shows the failure's sentence in the toast; a cancelled operation says nothing.
void show_failure(BrowserWindow& window, const FileOpError& error);

// Runs `work` on the worker pool as a job of the window; `done` runs on the main context with
// the window while it still exists (a worker that ends without a result gives the fault text).
template <typename T>
void run_window_job(BrowserWindow& window, std::string caption,
                    std::move_only_function<std::expected<T, FileOpError>(OperationContext&, const ProgressSender&)> work,
                    std::move_only_function<void(BrowserWindow&, std::expected<T, FileOpError>)> done) {
  auto job = begin_job(window, std::move(caption));
  ProgressSender sender = job_progress_sender(window.widget(), job);
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_worker<T>(
      job->context,
      [work = std::move(work), sender](OperationContext& context) mutable { return work(context, sender); },
      [weak, job, done = std::move(done)](std::expected<T, FileOpError> result) mutable {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return;
        finish_job(alive.get(), job);
        done(BrowserWindow::of(alive.get()), std::move(result));
      });
}

}  // namespace tw
