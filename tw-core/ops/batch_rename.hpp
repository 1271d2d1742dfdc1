// Several items renamed to one typed name in which the first run of "#" becomes an ascending
// number, each keeping its own extension. Every check comes before anything is renamed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/ops/undo_step.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/failures.hpp"

namespace tw {

struct BatchRenameItem {
  std::string uri;
  std::string name;
  bool whole_name = false;  // folders and names the listing does not split
};

struct BatchRenameOptions {
  std::vector<BatchRenameItem> items;  // in the order of the selection
  std::string base_name;
  std::int32_t start = 1;
};

// What a run of renames did: `report.pairs` holds (old, new) of each renamed item and
// `report.settled` the new locations, in the order done; `undo` the step that takes them back.
struct RenameRunReport {
  OperationReport report;
  std::optional<UndoStep> undo;
};

// The first run of "#" as the number, zero-padded to the run's length; later "#" stay.
[[nodiscard]] std::string number_batch_name(std::string_view base, std::int64_t number);
// One new name per item: the numbered base (from `start`) and the item's own extension.
[[nodiscard]] std::vector<std::string> batch_rename_names(const std::vector<BatchRenameItem>& items,
                                                          std::string_view base, std::int32_t start);
// The new names, or the refusal (Other) of the first problem.
[[nodiscard]] std::expected<std::vector<std::string>, FileOpError> plan_batch_rename(
    const BatchRenameOptions& options);
// Renames the items in selection order, each through the context's failure question. A plan
// refusal comes back as the error with nothing changed. Blocking.
[[nodiscard]] std::expected<RenameRunReport, FileOpError> run_batch_rename(
    const BatchRenameOptions& options, const OperationContext& context);

}  // namespace tw
