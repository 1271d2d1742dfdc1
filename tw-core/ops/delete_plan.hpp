// Before a deletion: which items go to the Recycle Bin and which are deleted permanently, and
// the question put to the user about it.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/gio_node/node_streams.hpp"

namespace tw {

struct OperationContext;

struct DeleteItem {
  std::string uri;
  std::string name;  // for the caller's messages; the plan does not read it
  std::optional<bool> can_trash;  // none: still to be asked
};

struct DeletePlan {
  std::vector<std::string> trash;   // in input order
  std::vector<std::string> permanent;  // the plan's deletions, in input order
  friend bool operator==(const DeletePlan&, const DeletePlan&) = default;
};

using DeletePlanResult = std::expected<DeletePlan, FileOpError>;

// Asks one item whether it can go to the Recycle Bin (the item's own "access::can-trash").
using CanTrashQuery = std::function<NodeResult<bool>(const std::string& uri, GCancellable*)>;

// The blocking planner. The first open item of a folder is asked on its own; a yes settles
// every later open item there, a no with 32 or more open items left reads them from one folder
// listing. Only an answered no plans a permanent deletion: a query that fails (an I/O error, a
// back end that does not answer, an unmounted location) plans the Recycle Bin, where a failure
// is asked about instead of deleting what could have been kept.
[[nodiscard]] DeletePlanResult check_items_can_trash(const std::vector<DeleteItem>& items,
                                                     const OperationContext& context,
                                                     const CanTrashQuery& query = {});

// Runs the planner on a worker; `done` runs on the caller's main context.
void plan_delete(std::vector<DeleteItem> items, const OperationContext& context,
                 std::move_only_function<void(DeletePlanResult)> done);

// Items strictly below one of the removable roots go to permanent deletion, after those that
// already did.
[[nodiscard]] DeletePlan plan_removable_as_permanent(const DeletePlan& plan,
                                                     const std::vector<std::string>& removable_roots);

struct DeleteQuestion {
  std::string message;
  std::string title;
  friend bool operator==(const DeleteQuestion&, const DeleteQuestion&) = default;
};

// kind: 0 one file, 1 one folder, 2 several items.
[[nodiscard]] DeleteQuestion delete_question(const DeletePlan& plan, std::uint8_t kind,
                                             std::uint64_t count);
[[nodiscard]] DeleteQuestion permanent_delete_question(std::uint8_t kind, std::uint64_t count);

}  // namespace tw
