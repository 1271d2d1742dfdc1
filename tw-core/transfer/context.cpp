/*
 * Supports the blocking side of a file operation: waiting while paused, reporting a failure that
 * is not retried, and running a body on a GIO worker thread. The runner puts context, body and
 * callback in one job, which travels to the worker and back to the caller's main context, where it
 * is freed.
 */
#include "tw-core/transfer/context.hpp"

#include <time.h>

#include <cerrno>

#include "tw-core/base/handoff.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

// The cancellable is looked at only during a pause; when not paused this returns false at once.
bool wait_until_done_or_cancelled(GCancellable* cancellable, const std::atomic<bool>& paused) {
  while (paused.load()) {
    if (g_cancellable_is_cancelled(cancellable)) return true;
    timespec left{0, 50'000'000};
    // nanosleep stores the time left, so a signal does not shorten the step.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  return false;
}

void FailurePrompt::record_result(OperationReport& report, const FailureItem& item,
                                  const FileOpError& error) {
  // A cancellation is recorded without asking the window.
  if (error.kind == FileOpError::Kind::Cancelled) {
    item_error_message(report, item.label, error, kAnswerCancel);
    return;
  }
  if (!questioner_.asker) {
    item_error_message(report, item.label, error, kAnswerNotAsked);
    return;
  }
  ItemFailure failure = ItemFailure::from_error(item.label, questioner_.action_kind, error);
  failure.uri = item.uri;
  failure.failure_class = 7;
  (void)questioner_.asker(failure);
  item_error_message(report, item.label, error, kAnswerSkip);
}

std::string translate_worker_fault() {
  return translate(
      "The file operation stopped unexpectedly. Check the folder before trying again.");
}

namespace detail {
namespace {
struct WorkerJob {
  OperationContext context;
  std::move_only_function<void(OperationContext&)> body;
  std::move_only_function<void(bool)> finished;
  GMainContext* main = nullptr;
};
struct JobDeleter {
  void operator()(WorkerJob* job) const {
    g_main_context_unref(job->main);
    delete job;
  }
};
using JobPtr = std::unique_ptr<WorkerJob, JobDeleter>;
}  // namespace

void run_worker_raw(OperationContext clone, std::move_only_function<void(OperationContext&)> body,
                    std::move_only_function<void(bool faulted)> finished) {
  auto* job = new WorkerJob{std::move(clone), std::move(body), std::move(finished),
                            g_main_context_ref_thread_default()};
  GTask* task = tw::task_new(nullptr, nullptr, nullptr, nullptr);
  // No destroy function is given, because the posted closure takes over the job.
  g_task_set_task_data(task, job, nullptr);
  tw::task_run_in_thread(
      task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<WorkerJob*>(data);
        bool faulted = false;
        try {
          job->body(job->context);
        } catch (...) {
          // A fault inside the work ends this operation, not the program.
          faulted = true;
        }
        // Destroys the body and its captures on the worker, before the outcome is posted.
        job->body = nullptr;
        // Read first, since the job may already be freed by the main context once it is posted.
        GMainContext* main = job->main;
        // An outcome whose receiver is gone is released with the job.
        post_to_context(main, [owned = JobPtr(job), faulted]() mutable {
          auto finished = std::move(owned->finished);
          // The job and its context are released before the callback runs, hence the move above.
          owned.reset();
          finished(faulted);
        });
      });
  g_object_unref(task);
}

}  // namespace detail
}  // namespace tw
