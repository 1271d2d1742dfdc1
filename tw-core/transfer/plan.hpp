// Copies and moves into a folder as the window runs them: the plan with its name conflicts,
// the question-free part, the answered conflicts, the run state that collects every item's
// outcome, and the undo step of the whole.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tw-core/ops/undo_step.hpp"
#include "tw-core/transfer/execution.hpp"

namespace tw {

struct OperationContext;

struct SideFacts {
  std::optional<std::uint64_t> size{};
  std::optional<std::int64_t> modified{};
  bool is_folder = false;
  friend bool operator==(const SideFacts&, const SideFacts&) = default;
};

struct NameConflict {
  SideFacts incoming;
  SideFacts existing;
  std::string incoming_uri;
  std::string existing_uri;
};

struct TransferEntry {
  std::uint8_t kind = 0;  // 0 plain, 1 copy in place, 2 name conflict
  std::size_t conflict = 0;
  std::string source;
  std::string destination;
};

struct TransferPlan {
  std::string destination;
  std::vector<std::string> sources;
  std::vector<TransferEntry> entries;
  std::vector<NameConflict> conflicts;
  std::vector<std::string> merge_folders;
  TransferMode mode = TransferMode::Copy;
};

enum class ConflictAnswer : std::uint8_t { Skip = 0, Replace = 1, KeepBoth = 2 };

struct TransferOutcome {
  TransferReport report;
  std::vector<std::string> result_items;
  std::optional<UndoStep> undo;
};

using OutcomeResult = std::expected<TransferOutcome, FileOpError>;

[[nodiscard]] std::expected<TransferPlan, FileOpError> plan_transfer(
    TransferMode mode, const std::vector<std::string>& items, std::string_view destination,
    GCancellable* cancellable);
[[nodiscard]] NodeResult<SideFacts> side_facts(const GioNode& node, GCancellable* cancellable);
[[nodiscard]] std::string conflict_name(const NameConflict& conflict);
// The folders a transfer changed, each text once at its first place: every planned entry's
// folder, the destination, then each source's parent without its trailing "/".
[[nodiscard]] std::vector<std::string> changed_folders_of_transfer(const std::vector<TransferEntry>& entries,
                                                                   std::string_view destination,
                                                                   const std::vector<std::string>& sources);

struct FolderRequest {
  std::vector<std::string> items;
  std::optional<std::string> destination;
  TransferMode mode = TransferMode::Copy;
  ExistingItemPolicy policy = ExistingItemPolicy::Skip;
};

[[nodiscard]] std::expected<std::vector<std::string>, FileOpError> operable_items(
    const std::vector<std::string>& items);
// The normalised destination of a request into a folder (none when it names none), shown to the
// guard; a server without a share is refused.
[[nodiscard]] std::expected<std::optional<std::string>, FileOpError> check_move_destination(
    const std::optional<std::string>& destination, const LocationGuard& guard);
[[nodiscard]] OutcomeResult move_items_into_folder(TransferRun& run, const FolderRequest& request);

struct TransferRunState {
  TransferRun run;
  TransferOutcome outcome;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> recycled_for_replace;
  std::set<std::string> replaced;
  std::vector<std::string> removed_folders;
  std::vector<std::string> reported_failures;
  TransferPlan transfer;
  std::vector<ConflictAnswer> answers;
  std::uint64_t done = 0;
  // The job's item counter, shared with the run's reports.
  std::shared_ptr<JobItems> progress;
  std::optional<std::int64_t> started;
  // The operation's context, when the job has one: replacing a plain local file then moves it
  // to the Recycle Bin first (unless replaced items are deleted permanently).
  const OperationContext* context = nullptr;
};

[[nodiscard]] TransferRunState prepare_transfer_run(TransferPlan transfer,
                                                    std::vector<ConflictAnswer> answers,
                                                    TransferRun run,
                                                    std::optional<TransferOutcome> prior);
// True when the run is now stopped.
bool merge_item_outcome(TransferRunState& state, TransferOutcome item);
[[nodiscard]] std::expected<void, FileOpError> finish_run_error(TransferRunState& state,
                                                                std::expected<void, FileOpError> result);
void remove_emptied_folders(TransferRunState& state);
[[nodiscard]] TransferOutcome finish_transfer_run(TransferRunState state);
// The outcome of a transfer whose conflict questions were cancelled: what the first part did,
// with the folders a merging move emptied removed, its result items and its undo step.
[[nodiscard]] TransferOutcome finish_cancelled_transfer(TransferRun run, TransferOutcome prior,
                                                        TransferPlan transfer);

[[nodiscard]] std::expected<void, FileOpError> run_plain_entries(TransferRunState& state);
[[nodiscard]] std::expected<void, FileOpError> run_resolved_transfer(TransferRunState& state);

// The jobs the window runs on the worker pool.
[[nodiscard]] OutcomeResult first_part_job(TransferRun run, TransferPlan transfer);
// With the operation's context, replaced plain local files go through the Recycle Bin.
[[nodiscard]] OutcomeResult answers_job(TransferRun run, TransferPlan transfer,
                                        std::vector<ConflictAnswer> answers, TransferOutcome prior,
                                        const OperationContext* context = nullptr);
[[nodiscard]] OutcomeResult whole_transfer_job(TransferRun run, TransferPlan transfer,
                                               std::vector<ConflictAnswer> answers,
                                               const OperationContext* context = nullptr);
[[nodiscard]] OutcomeResult duplicate_job(TransferRun run, const std::vector<std::string>& items);

// Undo steps of transfers.
// An extraction's items are moved out of its private folder, which goes afterwards: its undo
// removes them as copies (the moves become copies, without `kept`), and the folder work of the
// move has nothing left to undo. None when nothing is left.
[[nodiscard]] std::optional<UndoStep> for_extraction(const UndoStep& step, const std::vector<std::string>& kept);
[[nodiscard]] UndoStep with_removed_folder(UndoStep step, std::string folder);

}  // namespace tw
