// Carrying out the organizer items the user kept: each file checked against the preview, the
// date folders made, the files moved or copied in groups without overwriting anything, the
// folders made for nothing removed again, and one undo entry for the whole run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tw-core/ops/organizer_plan.hpp"
#include "tw-core/ops/undo_step.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/failures.hpp"
#include "tw-core/transfer/run.hpp"

namespace tw {

struct OrganizerGroup {
  std::string destination;
  std::vector<std::string> sources;  // plan order
  bool is_move = true;
  RuleConflict conflict = RuleConflict::Skip;
  friend bool operator==(const OrganizerGroup&, const OrganizerGroup&) = default;
};

struct OrganizerRunResult {
  OperationReport report;
  std::vector<std::string> new_items;  // the files at their new places, in group order
  std::optional<UndoStep> undo;
};

// An item joins the first group of the same destination, mode and conflict choice.
[[nodiscard]] std::vector<OrganizerGroup> group_plan_items(const std::vector<OrganizerPlanItem>& items);
// At least one entry; a listing that fails counts as empty.
[[nodiscard]] bool folder_has_children(const std::string& uri);
// Removes the empty ones, deepest first; gives the folders that remain.
[[nodiscard]] std::vector<std::string> remove_empty_created_folders(const std::vector<std::string>& created,
                                                                    const OperationContext& context);
[[nodiscard]] std::optional<UndoStep> organizer_undo_entry(std::vector<UndoStep> steps,
                                                           const std::vector<std::string>& remaining);

// The run task's body. `progress` may be empty.
[[nodiscard]] std::expected<OrganizerRunResult, FileOpError> organizer_run_worker(
    const std::vector<OrganizerPlanItem>& items, const OperationContext& context,
    const FileProgressSink& progress = {});

}  // namespace tw
