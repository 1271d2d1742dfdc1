// Carrying an undo step out backwards on a worker: created items go to the Recycle Bin (or,
// where it cannot take them, are deleted), renamed and moved items go back, trashed items come
// back, folders are made again or removed, and a replacing step does all of that for its
// nested steps before it restores the items it replaced.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/ops/undo_step.hpp"
#include "tw-core/transfer/failures.hpp"

namespace tw {

struct OperationContext;

// Created items that cannot go to the Recycle Bin: deleted permanently instead.
using PermanentSet = std::unordered_set<std::string>;

// The action kinds the undo's failure questions name.
inline constexpr std::uint8_t kUndoChangeAction = 1;  // renames, moves, folders made
inline constexpr std::uint8_t kUndoRemoveAction = 3;  // folders removed

// The locations that are not in `set`, in their order.
[[nodiscard]] std::vector<std::string> filter_out_set(const std::vector<std::string>& locations,
                                                      const PermanentSet& set);

// Makes the folder with its missing parents; one that exists already is fine.
[[nodiscard]] std::expected<void, FileOpError> ensure_folder(const std::string& uri,
                                                             const OperationContext& context);
// `change` until it succeeds or the answer leaves it undone (then recorded in `report`).
bool change_with_questions(ItemQuestioner& questioner, OperationReport& report,
                           const FailureItem& item,
                           const std::function<std::expected<void, FileOpError>()>& change);
bool ensure_folder_with_questions(ItemQuestioner& questioner, OperationReport& report,
                                  const FailureItem& item, const std::string& uri,
                                  const OperationContext& context);

// Sends created items to the Recycle Bin, names in descending order (contents before the
// folders that hold them, when both were recorded).
[[nodiscard]] OperationReport recycle_created(std::vector<std::string> items,
                                              const OperationContext& context);
[[nodiscard]] OperationReport undo_created_with_set(const UndoStep& step, const PermanentSet& set,
                                                    const OperationContext& context);
[[nodiscard]] OperationReport recreate_folders(const std::vector<std::string>& locations,
                                               const OperationContext& context);
// Removes the folders that are empty; one that received items meanwhile stays.
[[nodiscard]] OperationReport remove_created_folders(const std::vector<std::string>& locations,
                                                     const OperationContext& context);

// Renames go back newest first, each within its folder.
[[nodiscard]] OperationReport rename_back(const std::vector<undo::Pair>& pairs,
                                          const OperationContext& context);
[[nodiscard]] std::expected<void, FileOpError> restore_name(const std::string& from,
                                                            const std::string& to,
                                                            const OperationContext& context);
// Moved items go back into their folders (made again when they are gone) under their names.
[[nodiscard]] OperationReport move_back(const std::vector<undo::Pair>& pairs,
                                        const OperationContext& context);
// The file name of `from` when the move changed it.
[[nodiscard]] std::optional<std::string> changed_name(const undo::Pair& pair);
[[nodiscard]] bool child_exists(const GioNode& folder, std::string_view name,
                                const OperationContext& context);
// "An item named “{name}” is already in “{folder}”, so Undo left it in “{left_in}”."
[[nodiscard]] FileOpError already_in_folder_error(std::string_view name, const GioNode& current,
                                                  const GioNode& folder);

struct StepRecord {
  UndoStep step;
  OperationReport report;
};
struct AppliedSteps {
  std::vector<StepRecord> records;  // in the order undone
  OperationReport kept_report;      // the replaced items brought back from the Recycle Bin
};
// The nested steps of a replacing step in recorded order, then its kept items. Fails before
// anything changes when the kept items are not in the Recycle Bin.
[[nodiscard]] std::expected<AppliedSteps, FileOpError> apply_undo_steps(
    const undo::Replace& replace, const PermanentSet& set, const OperationContext& context);

struct UndoResult {
  OperationReport report;
  std::optional<UndoStep> redo;
};
// The blocking bodies; the worker entries below run them on GIO's worker pool.
[[nodiscard]] UndoResult undo_created_items_body(const UndoStep& step, const PermanentSet& set,
                                                 std::int64_t time,
                                                 const OperationContext& context);
[[nodiscard]] OperationReport undo_single_step_body(const UndoStep& step,
                                                    const OperationContext& context);
[[nodiscard]] std::expected<UndoResult, FileOpError> undo_replace_body(
    const undo::Replace& replace, const PermanentSet& set, std::int64_t time,
    const OperationContext& context);

void undo_created_items(UndoStep step, PermanentSet set, std::int64_t time,
                        const OperationContext& context,
                        std::move_only_function<void(std::expected<UndoResult, FileOpError>)> done);
void undo_single_step(UndoStep step, const OperationContext& context,
                      std::move_only_function<void(std::expected<OperationReport, FileOpError>)> done);
void undo_replace(UndoStep step, PermanentSet set, std::int64_t time,
                  const OperationContext& context,
                  std::move_only_function<void(std::expected<UndoResult, FileOpError>)> done);

}  // namespace tw
