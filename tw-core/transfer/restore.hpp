// Moving items out of the Recycle Bin: to where they were deleted from, into a chosen folder,
// beside an item that now holds their name, or over it; finding items by their original path;
// and the two roads that restore a whole plan with its conflict answers.
#pragma once

#include <gio/gio.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/plan.hpp"

namespace tw {

using RestoreResult = std::expected<std::string, FileOpError>;  // the restored item's URI

[[nodiscard]] std::expected<Ref<GFile>, FileOpError> recycle_bin_item_file(std::string_view uri);
[[nodiscard]] std::string path_file_name(std::string_view path);
[[nodiscard]] Ref<GFile> trash_info_file(GFile* bin_folder, std::string_view name);

[[nodiscard]] RestoreResult restore_move(GFile* item, std::string_view original_path,
                                         const OperationContext& context);
[[nodiscard]] RestoreResult restore_move_as(GFile* item, GFile* target,
                                            const OperationContext& context, std::string_view name);
[[nodiscard]] RestoreResult restore_to_original_location(std::string_view item_uri,
                                                         const OperationContext& context);
[[nodiscard]] RestoreResult restore_item(std::string_view item_uri, std::string_view destination,
                                         const OperationContext& context);
[[nodiscard]] RestoreResult restore_keeping_both(const TransferEntry& entry,
                                                 const NameConflict& conflict,
                                                 const OperationContext& context);
[[nodiscard]] RestoreResult restore_over_original(const TransferEntry& entry, GFile* target,
                                                  const OperationContext& context);
// Original path -> the Recycle Bin's URI of the newest item deleted from there.
using BinEntries = std::map<std::string, std::string>;
// The bin's items deleted at or after `since` (seconds since 1970) from the given paths; waits
// a moment for items that were recycled just now. Fails when the bin cannot be listed.
[[nodiscard]] std::expected<BinEntries, FileOpError> find_bin_entries(
    std::span<const std::string> original_paths, std::int64_t since,
    const OperationContext& context);
// Puts each found item back where it came from, asking about failures.
[[nodiscard]] OperationReport restore_bin_entries(const BinEntries& found,
                                                  std::span<const std::string> original_paths,
                                                  const OperationContext& context);
// Items deleted at or after `since` (seconds since 1970), found by the path they came from.
[[nodiscard]] std::expected<OperationReport, FileOpError> restore_trashed_items(
    std::span<const std::string> original_paths, std::int64_t since,
    const OperationContext& context);

// What the restore roads produce, handed from road to road by the window task.
// What one restore did, filled by its workers.
struct RestoreOutcome {
  OperationReport report;
  std::vector<std::string> result_items;  // restored locations to reveal
  std::vector<std::string> recycled_for_replace;  // local paths of replaced items kept in the bin
  std::vector<std::pair<std::string, std::string>> pairs;  // bin URI, restored URI
  std::vector<std::string> replaced;  // locations whose earlier content was not kept
  std::vector<std::string> taken;  // bin URIs whose name was taken: conflicts for the window
  std::vector<std::string> reported_failures;  // failure texts the window was told of
  std::optional<UndoStep> undo_step;
  // Seconds since 1970 when the restore began: what it sent to the bin is found from there.
  std::int64_t started_at = std::max<std::int64_t>(0, g_get_real_time() / G_USEC_PER_SEC);

  struct Finished {
    OperationReport report;
    std::vector<std::string> restored;
    std::optional<UndoStep> undo_step;
  };
  // The result of the restore and its undo step; when anything went back, the bin is made to
  // forget the restored entries first (waiting at most 3 seconds: call it on a worker).
  // Defined with the recycle bin.
  [[nodiscard]] Finished finish() &&;
};

void record_restored(RestoreOutcome& outcome, std::string_view item_uri,
                     const std::optional<std::string>& result);

struct RestoreGroup {
  TransferPlan plan;
  std::vector<std::size_t> indices;  // each conflict's index in the whole plan
};
[[nodiscard]] std::vector<RestoreGroup> plan_recycle_bin_restore(const TransferPlan& plan);

[[nodiscard]] RestoreOutcome restore_all_body(const OperationContext& context,
                                              const TransferPlan& plan, RestoreOutcome outcome,
                                              bool skip_all);
void restore_all_worker(
    const OperationContext& context, TransferPlan plan, RestoreOutcome outcome, bool skip_all,
    std::move_only_function<void(std::expected<RestoreOutcome, FileOpError>)> done);
[[nodiscard]] RestoreOutcome restore_answers_body(const OperationContext& context,
                                                  const TransferPlan& plan,
                                                  std::span<const ConflictAnswer> answers,
                                                  RestoreOutcome outcome, bool skip_all);
void restore_to_original_folder(const TransferEntry& entry, const NameConflict& conflict,
                                const OperationContext& context, RestoreOutcome& outcome,
                                FailurePrompt& prompt);

}  // namespace tw
