// The transfer jobs as the window's tasks start them: each takes the operation's context and a
// progress sender, runs on the worker pool and hands its outcome back on the main context.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/plan.hpp"

namespace tw {

// Called on the worker thread; it must never wait for the window.
using ProgressSender = std::function<void(const FileProgress&)>;

// The forwarder stays beside the jobs: the item run it serves lives in the transfer engine, and
// the item operations' module sits above this one.
// Hands a run's progress reports to the job's sender, at most one report with a known
// fraction every 80 ms (the first one and a finished one always pass). The run's totals are
// accounted before a report gets here (emit_progress).
class TransferProgressForwarder {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TransferProgressForwarder(ProgressSender sender) : sender_(std::move(sender)) {}
  // Whether the report was handed on.
  bool forward(const FileProgress& report, Clock::time_point now = Clock::now());

 private:
  ProgressSender sender_;
  std::mutex mutex_;
  std::optional<Clock::time_point> last_;
};

// A run made for the context, with the forwarder towards `sender` as its progress sink.
[[nodiscard]] TransferRun for_run(const OperationContext& context, ProgressSender sender);

// The pre-scan of a transfer: the write guard is shown every place the transfer will write
// (and, for a move, every source it removes) before anything changes; the first refusal is
// the answer. Without a guard nothing is walked.
[[nodiscard]] std::expected<void, FileOpError> prescan_transfer_sources(
    const TransferPlan& transfer, const LocationGuard& guard, GCancellable* cancellable);
[[nodiscard]] std::expected<void, FileOpError> prescan_transfer_sources(
    const TransferPlan& transfer, const OperationContext& context);
// The pre-scan of a job's run, which then knows the copied trees already shown.
[[nodiscard]] std::expected<void, FileOpError> prescan_transfer_sources(
    const TransferPlan& transfer, TransferRun& run);

// The jobs, run on the calling (worker) thread.
[[nodiscard]] OutcomeResult first_part_job(const OperationContext& context, TransferPlan transfer,
                                           ProgressSender sender);
[[nodiscard]] OutcomeResult answers_job(const OperationContext& context, TransferPlan transfer,
                                        std::vector<ConflictAnswer> answers, TransferOutcome prior,
                                        ProgressSender sender);
[[nodiscard]] OutcomeResult whole_transfer_job(const OperationContext& context,
                                               TransferPlan transfer,
                                               std::vector<ConflictAnswer> answers,
                                               ProgressSender sender);
[[nodiscard]] OutcomeResult folder_request_job(const OperationContext& context,
                                               const FolderRequest& request, ProgressSender sender);
[[nodiscard]] TransferOutcome finish_cancelled_transfer(const OperationContext& context,
                                                        TransferOutcome prior,
                                                        TransferPlan transfer);
[[nodiscard]] OutcomeResult duplicate_job(const OperationContext& context,
                                          const std::vector<std::string>& items,
                                          ProgressSender sender);

using OutcomeDone = std::move_only_function<void(OutcomeResult)>;

// The same jobs on the worker pool; `done` runs on the caller's thread-default main context.
void run_transfer_worker(const OperationContext& context, FolderRequest request,
                         ProgressSender sender, OutcomeDone done);
void run_first_part_worker(const OperationContext& context, TransferPlan transfer,
                           ProgressSender sender, OutcomeDone done);
void run_answers_worker(const OperationContext& context, TransferPlan transfer,
                        std::vector<ConflictAnswer> answers, TransferOutcome prior,
                        ProgressSender sender, OutcomeDone done);
void run_whole_transfer_worker(const OperationContext& context, TransferPlan transfer,
                               std::vector<ConflictAnswer> answers, ProgressSender sender,
                               OutcomeDone done);
void run_duplicate_worker(const OperationContext& context, std::vector<std::string> items,
                          ProgressSender sender, OutcomeDone done);

}  // namespace tw
