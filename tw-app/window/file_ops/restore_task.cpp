#include "tw-app/window/file_ops/restore_task.hpp"

#include <memory>
#include <utility>

#include "tw-app/player/busy_files.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/conflict_question.hpp"
#include "tw-app/window/transfer_panel/conflict_window.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"
#include "tw-core/recycle_bin/restore_plan.hpp"
#include "tw-core/transfer/restore.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {
namespace {

constexpr int kMaxPasses = 4;

struct RestoreTask {
  WeakObject<TwBrowserWindow> window;
  std::shared_ptr<JobEntry> job;
  std::vector<std::string> items;
  std::optional<std::string> destination;
  // What the window showed when the restore began: the results are revealed only there.
  std::string started_at;
  std::shared_ptr<const RestoreRequest> request;
  RestoreOutcome outcome;
  std::vector<ConflictAnswer> answers;
  // Set while the items go back to several folders: the caption then names each one as it is asked.
  std::optional<RunningJob> record;
  bool many_folders = false;
  int pass = 1;
  std::vector<BusyFilesGuard> released;
};
using Task = std::shared_ptr<RestoreTask>;

void next_pass(const Task& task);
void ask_group(const Task& task, std::shared_ptr<std::vector<RestoreGroup>> groups, std::size_t at);

void finish_restore_operation(const Task& task, std::expected<RestoreOutcome::Finished, FileOpError> result) {
  task->released.clear();
  Ref<TwBrowserWindow> alive = task->window.lock();
  if (!alive) return;
  BrowserWindow& w = BrowserWindow::of(alive.get());
  finish_operation(w);
  if (!result) return report_operation_outcome(w, std::unexpected(std::move(result.error())), task->started_at);
  // Undoing a restore sends the items back to the Recycle Bin. The report's failures were put
  // to the user on the failure page while the workers ran; the folders that received items
  // are told to the search cache with the reveal.
  report_operation_outcome(w, OperationSuccess{std::move(result->restored), std::move(result->undo_step), {}},
                           task->started_at);
}

void fail(const Task& task, FileOpError error) { finish_restore_operation(task, std::unexpected(std::move(error))); }

// The outcome as it stands: what is still taken after the last pass stays in the bin.
void finish(const Task& task) {
  RestoreOutcome outcome = std::move(task->outcome);
  if (!outcome.report.cancelled) {
    for (const std::string& left : std::exchange(outcome.taken, {}))
      outcome.report.failures.push_back(translate_format(
          "An item named “{name}” already exists here. It was left in the Recycle Bin.",
          {{"name", recycle_bin_item_name(left)}}));
  }
  // On the worker: the bin's forget wait must not hold up the window.
  run_worker<RestoreOutcome::Finished>(
      task->job->context,
      [outcome = std::move(outcome)](OperationContext&) mutable
          -> std::expected<RestoreOutcome::Finished, FileOpError> { return std::move(outcome).finish(); },
      [task](std::expected<RestoreOutcome::Finished, FileOpError> result) { finish_restore_operation(task, std::move(result)); });
}

std::vector<std::string> conflict_targets(const RestoreRequest& request) {
  std::vector<std::string> targets;
  for (const NameConflict& conflict : request.conflicts) targets.push_back(conflict.existing_uri);
  return targets;
}

// Looks at `items`, then puts back every one whose place is free; the taken ones wait for the pass.
void examine_and_restore(const Task& task, std::vector<std::string> items) {
  run_worker<RestoreRequest>(
      task->job->context,
      [items = std::move(items), destination = task->destination](OperationContext& context) {
        return prepare_restore_request(items, destination, context);
      },
      [task](std::expected<RestoreRequest, FileOpError> request) {
        if (!request) return fail(task, request.error());
        task->request = std::make_shared<const RestoreRequest>(std::move(*request));
        // Players let go of the items in the way, and their helpers end, before anything moves.
        release_files_in_use(conflict_targets(*task->request), task->job->context.cancellable.get(),
                             [task](BusyFilesGuard busy) {
          task->released.push_back(std::move(busy));
          if (task->pass == 1) {
            const bool one_folder = std::ranges::all_of(task->request->entries, [&](const TransferEntry& entry) {
              return entry.destination == task->request->destination;
            });
            task->many_folders = !one_folder;
            task->record = RunningJob::create(JobKind::Restore, task->items,
                                              one_folder ? std::optional(task->request->destination) : std::nullopt);
            register_job(task->job, task->record);
          }
          restore_all_worker(task->job->context, *task->request, std::move(task->outcome), false,
                             [task](std::expected<RestoreOutcome, FileOpError> outcome) {
                               if (!outcome) return fail(task, outcome.error());
                               task->outcome = std::move(*outcome);
                               next_pass(task);
                             });
        });
      });
}

void run_answers(const Task& task) {
  if (task->answers.size() != task->request->conflicts.size())
    return fail(task, FileOpError::other(translate("Answer every name conflict first.")));
  run_worker<RestoreOutcome>(
      task->job->context,
      [request = task->request, answers = task->answers, outcome = std::move(task->outcome)](
          OperationContext& context) mutable -> std::expected<RestoreOutcome, FileOpError> {
        return restore_answers_body(context, *request, answers, std::move(outcome), false);
      },
      [task](std::expected<RestoreOutcome, FileOpError> outcome) {
        if (!outcome) return fail(task, outcome.error());
        task->outcome = std::move(*outcome);
        if (task->outcome.taken.empty() || task->outcome.report.cancelled || task->pass >= kMaxPasses)
          return finish(task);
        ++task->pass;
        examine_and_restore(task, std::exchange(task->outcome.taken, {}));
      });
}

void next_pass(const Task& task) {
  if (task->outcome.report.cancelled) return finish(task);
  task->answers.assign(task->request->conflicts.size(), ConflictAnswer::Skip);
  if (task->request->conflicts.empty()) return run_answers(task);
  ask_group(task, std::make_shared<std::vector<RestoreGroup>>(plan_recycle_bin_restore(*task->request)), 0);
}

void ask_group(const Task& task, std::shared_ptr<std::vector<RestoreGroup>> groups, std::size_t at) {
  if (!task->window.lock()) return fail(task, FileOpError::cancelled());
  if (at >= groups->size()) {
    if (task->many_folders) register_job(task->job, task->record);
    return run_answers(task);
  }
  const RestoreGroup& group = (*groups)[at];
  if (task->many_folders) {
    std::vector<std::string> going;
    for (const TransferEntry& entry : task->request->entries)
      if (entry.destination == group.plan.destination) going.push_back(entry.source);
    register_job(task->job, RunningJob::create(JobKind::Restore, going, group.plan.destination));
  }
  auto plan = std::make_shared<const TransferPlan>(group.plan);
  ask_name_conflicts(
      task->job->panel, plan,
      [task, groups, at](ConflictDecisions decisions) {
        if (!decisions) {
          // Closed unanswered: what went back stays back, the rest stays in the bin.
          task->outcome.report.cancelled = true;
          return finish(task);
        }
        const std::vector<std::size_t>& indices = (*groups)[at].indices;
        for (std::size_t i = 0; i < indices.size() && i < decisions->size(); ++i)
          task->answers.at(indices[i]) = (*decisions)[i];
        ask_group(task, groups, at + 1);
      },
      file_conflict_chooser());
}

}  // namespace

namespace {

// The window's one operation: nothing else of the window starts while items go back.
Task begin_restore(BrowserWindow& window, std::optional<std::string> destination) {
  auto job = begin_operation(window, translate("Restoring items…"));
  if (!job) return nullptr;
  auto task = std::make_shared<RestoreTask>();
  task->window = WeakObject<TwBrowserWindow>(window.widget());
  task->job = std::move(job);
  task->destination = std::move(destination);
  task->started_at = window.current_location();
  return task;
}

}  // namespace

void recycle_bin_restore_task(BrowserWindow& window, std::vector<std::string> items,
                              std::optional<std::string> destination) {
  if (items.empty()) return;
  // A dropped-on folder is named as every address is before it is used: the items go there,
  // and the folder is the one the window compares with what it shows.
  std::optional<LocationResult> normal;
  if (destination) normal = normalise_location(*destination);
  std::optional<std::string> into;
  if (normal && *normal) into = **normal;
  Task task = begin_restore(window, std::move(into));
  if (!task) return;
  if (normal && !*normal) return fail(task, FileOpError::other(std::move(normal->error())));
  task->items = items;
  examine_and_restore(task, std::move(items));
}

void restore_everything_task(BrowserWindow& window) {
  Task task = begin_restore(window, std::nullopt);
  if (!task) return;
  // Listed inside the operation: cancelling it stops the listing too, and what the bin holds by
  // then is what goes back (nothing, when it was emptied meanwhile).
  run_worker<std::vector<std::string>>(
      task->job->context, [](OperationContext& context) { return recycle_bin_items(context.cancellable.get()); },
      [task](std::expected<std::vector<std::string>, FileOpError> items) {
        if (!items) return fail(task, items.error());
        if (items->empty()) return finish(task);
        task->items = *items;
        examine_and_restore(task, std::move(*items));
      });
}

}  // namespace tw
