/*
 * Wraps the transfer engine's jobs for callers that hold an operation context. Each run_ worker
 * function moves its arguments into a closure, which start_job passes to the worker pool; there
 * the matching job function builds a run with for_run and calls into the engine with it. Progress
 * flows back through the run's listener into the forwarder, which thins it out, and on to the
 * sender. The prescan functions walk a plan's sources with the write guard and can leave the run
 * what the walk learned.
 */
#include "tw-core/transfer/jobs.hpp"

#include <set>

#include "tw-core/location/previous_version.hpp"
#include "tw-core/transfer/execution.hpp"

namespace tw {

// Reports whose fraction is unknown skip the time check and leave last_ alone. With known,
// unfinished fractions at 0, 50 and 90 ms, the first passes, the second is dropped, and the third
// passes because 90 ms have gone by since the last one handed on.
bool TransferProgressForwarder::forward(const FileProgress& report, Clock::time_point now) {
  if (report.fraction_known) {
    std::lock_guard lock(mutex_);
    const bool due = !last_ || now - *last_ >= std::chrono::milliseconds(80) ||
                     report.fraction >= 1.0;
    if (!due) return false;
    last_ = now;
  }
  // Called after the lock is released, so a slow sender does not hold up another thread's time
  // check.
  if (sender_) sender_(report);
  return true;
}

TransferRun for_run(const OperationContext& context, ProgressSender sender) {
  TransferRun run = transfer_run_from_context(context);
  if (sender) {
    // Shared because std::function needs a copyable closure and the forwarder's mutex cannot be
    // copied; copies of the progress sink thus share one time limit.
    auto forwarder = std::make_shared<TransferProgressForwarder>(std::move(sender));
    // The context's own listener, when it has one, still hears every report.
    run.progress = [forwarder, also = std::move(run.progress)](const FileProgress& report) {
      if (also) also(report);
      forwarder->forward(report);
    };
  }
  return run;
}

namespace {

using ShownTrees = std::set<std::pair<std::string, std::string>>;

// Walks the plan's entries in order and stops at the first error, so entries after it are not
// shown to the guard. shown and listings are optional and used for copies only; a move leaves both
// untouched.
std::expected<void, FileOpError> prescan_sources(const TransferPlan& transfer,
                                                 const LocationGuard& guard,
                                                 GCancellable* cancellable, ShownTrees* shown,
                                                 ScannedListings* listings = nullptr) {
  if (!guard) return {};
  // Nothing is written during the walk; the copy checks each place again as it writes it.
  const WriteGuardWalk walk;
  const TreeWalker walker{guard, cancellable, transfer.mode == TransferMode::Move, false,
                          transfer.mode == TransferMode::Copy ? listings : nullptr};
  for (const TransferEntry& entry : transfer.entries) {
    // The entry names the folder the item lands in.
    const GioNode source = GioNode::from_uri(entry.source);
    // For a source named a.txt and a destination folder docs, the place checked is docs/a.txt; a
    // name that cannot be a child of the folder ends the scan.
    auto target = validate_child_name(GioNode::from_uri(entry.destination), source.file_name());
    if (!target) return std::unexpected(FileOpError::from_node_error(target.error()));
    if (auto walked = walk_folder_tree(walker, source, std::nullopt, *target); !walked)
      return std::unexpected(FileOpError::from_node_error(walked.error()));
    // A copy's item walk shows the same places the same way; a move's is stricter.
    if (shown != nullptr && transfer.mode == TransferMode::Copy)
      shown->emplace(source.uri(), target->uri());
  }
  return {};
}

}  // namespace

std::expected<void, FileOpError> prescan_transfer_sources(const TransferPlan& transfer,
                                                          const LocationGuard& guard,
                                                          GCancellable* cancellable) {
  return prescan_sources(transfer, guard, cancellable, nullptr);
}

// The run learns the trees and listings only after the whole scan succeeded, so a refused transfer
// leaves both fields as they were. Empty results are not attached either.
std::expected<void, FileOpError> prescan_transfer_sources(const TransferPlan& transfer,
                                                          TransferRun& run) {
  auto shown = std::make_shared<ShownTrees>();
  auto listings = std::make_shared<ScannedListings>();
  auto scanned =
      prescan_sources(transfer, run.path_guard, run.cancellable, shown.get(), listings.get());
  if (!scanned) return scanned;
  if (!shown->empty()) run.shown_copy_trees = std::move(shown);
  if (listings->held() > 0) run.scanned_listings = std::move(listings);
  return {};
}

std::expected<void, FileOpError> prescan_transfer_sources(const TransferPlan& transfer,
                                                          const OperationContext& context) {
  // Saves building a run just to find that there is no guard to ask.
  if (!context.write_guard) return {};
  // This run serves only to obtain the path guard and is dropped afterwards, so what the walk
  // finds is not kept for a later job.
  const TransferRun run = transfer_run_from_context(context);
  return prescan_transfer_sources(transfer, run.path_guard, context.cancellable.get());
}

OutcomeResult first_part_job(const OperationContext& context, TransferPlan transfer,
                             ProgressSender sender) {
  return first_part_job(for_run(context, std::move(sender)), std::move(transfer));
}

OutcomeResult answers_job(const OperationContext& context, TransferPlan transfer,
                          std::vector<ConflictAnswer> answers, TransferOutcome prior,
                          ProgressSender sender) {
  return answers_job(for_run(context, std::move(sender)), std::move(transfer), std::move(answers),
                     std::move(prior), &context);
}

OutcomeResult whole_transfer_job(const OperationContext& context, TransferPlan transfer,
                                 std::vector<ConflictAnswer> answers, ProgressSender sender) {
  return whole_transfer_job(for_run(context, std::move(sender)), std::move(transfer),
                            std::move(answers), &context);
}

OutcomeResult folder_request_job(const OperationContext& context, const FolderRequest& request,
                                 ProgressSender sender) {
  TransferRun run = for_run(context, std::move(sender));
  return move_items_into_folder(run, request);
}

TransferOutcome finish_cancelled_transfer(const OperationContext& context, TransferOutcome prior,
                                          TransferPlan transfer) {
  // The empty sender makes for_run install no forwarder; a listener the context brings along stays
  // in place.
  return finish_cancelled_transfer(for_run(context, {}), std::move(prior), std::move(transfer));
}

OutcomeResult duplicate_job(const OperationContext& context, const std::vector<std::string>& items,
                            ProgressSender sender) {
  return duplicate_job(for_run(context, std::move(sender)), items);
}

namespace {

void start_job(const OperationContext& context,
               std::move_only_function<OutcomeResult(OperationContext&)> job, OutcomeDone done) {
  run_worker<TransferOutcome>(context, std::move(job), std::move(done));
}

}  // namespace

void run_transfer_worker(const OperationContext& context, FolderRequest request,
                         ProgressSender sender, OutcomeDone done) {
  // The closure takes everything but the context, which arrives as an argument on the worker;
  // capturing the caller's reference would tie the job to its lifetime.
  start_job(context,
            [request = std::move(request), sender = std::move(sender)](OperationContext& clone) {
              return folder_request_job(clone, request, sender);
            },
            std::move(done));
}

void run_first_part_worker(const OperationContext& context, TransferPlan transfer,
                           ProgressSender sender, OutcomeDone done) {
  start_job(context,
            [transfer = std::move(transfer), sender = std::move(sender)](OperationContext& clone) {
              // The closure is not mutable, so its captures are const here and the job gets a copy
              // of the plan.
              return first_part_job(clone, transfer, sender);
            },
            std::move(done));
}

void run_answers_worker(const OperationContext& context, TransferPlan transfer,
                        std::vector<ConflictAnswer> answers, TransferOutcome prior,
                        ProgressSender sender, OutcomeDone done) {
  // Mutable so that plan, answers and prior outcome can be moved on instead of copied, which
  // leaves the closure fit for one call only.
  start_job(context,
            [transfer = std::move(transfer), answers = std::move(answers), prior = std::move(prior),
             sender = std::move(sender)](OperationContext& clone) mutable {
              return answers_job(clone, std::move(transfer), std::move(answers), std::move(prior),
                                 sender);
            },
            std::move(done));
}

void run_whole_transfer_worker(const OperationContext& context, TransferPlan transfer,
                               std::vector<ConflictAnswer> answers, ProgressSender sender,
                               OutcomeDone done) {
  start_job(context,
            [transfer = std::move(transfer), answers = std::move(answers),
             sender = std::move(sender)](OperationContext& clone) mutable {
              return whole_transfer_job(clone, std::move(transfer), std::move(answers), sender);
            },
            std::move(done));
}

void run_duplicate_worker(const OperationContext& context, std::vector<std::string> items,
                          ProgressSender sender, OutcomeDone done) {
  start_job(context,
            [items = std::move(items), sender = std::move(sender)](OperationContext& clone) {
              return duplicate_job(clone, items, sender);
            },
            std::move(done));
}

}  // namespace tw
