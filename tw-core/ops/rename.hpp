// The stem and extension rule of renames, and the rename of
// one item inside its folder, which never replaces an existing item.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/ops/undo_step.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/failures.hpp"

namespace tw {

// The action kind of rename runs in their failure questions, after the transfer modes.
inline constexpr std::uint8_t kRenameAction = 4;

// The extension of a name: empty or a suffix that begins with "."; the stem is the rest.
// `whole_name` (folders, and names the listing does not split) gives no extension.
[[nodiscard]] std::string_view split_extension(std::string_view name, bool whole_name);

struct RenameOutcome {
  std::string old_uri;
  std::string new_uri;
  std::string new_name;

  // The Rename step (old_uri, new_uri), or none when the item kept its name.
  [[nodiscard]] std::optional<UndoStep> undo_step() const;
  friend bool operator==(const RenameOutcome&, const RenameOutcome&) = default;
};

// Renames `item` to `target` in the same folder without ever replacing an existing item. A
// change of letter case alone, with no other item of that name in any case, passes through a
// private staging name (and back when the second step fails), so that folders that ignore case
// take it too. Blocking.
[[nodiscard]] std::expected<void, FileOpError> rename_in_place(const GioNode& item,
                                                               const GioNode& target,
                                                               const OperationContext& context);

// Renames the item at `uri` to `new_name` in its folder, with the failure worded for the user.
// Renaming to the current name touches nothing. Blocking.
[[nodiscard]] std::expected<RenameOutcome, FileOpError> rename_item(std::string_view uri,
                                                                    std::string_view new_name,
                                                                    const OperationContext& context);

// One item of a longer run: rename_item, with the run's failure question on a failure (try
// again, skip, skip all, cancel). A failure that ends the item is recorded in `report` under
// `label`, and none is given.
[[nodiscard]] std::optional<RenameOutcome> rename_with_failure_question(
    std::string_view uri, std::string_view new_name, std::string_view label, bool more_items,
    FailurePrompt& prompt, OperationReport& report, const OperationContext& context);

}  // namespace tw
