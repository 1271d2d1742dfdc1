// Copies and moves into a folder from a checked request to finished items: destination checks,
// limits and free space first, then one road per item; a move across devices copies, makes the
// copy durable and only then removes the original.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tw-core/transfer/limits.hpp"
#include "tw-core/transfer/scanned_listings.hpp"
#include "tw-core/transfer/staged_copy.hpp"
#include "tw-core/transfer/worker_progress.hpp"

namespace tw {

struct TransferRequest {
  TransferMode mode = TransferMode::Copy;
  ExistingItemPolicy existing = ExistingItemPolicy::Skip;
  std::string destination;
};

// The item run's report (its pairs, replaced items and leftovers included), the folders moves
// took items from, and the notices of attributes that could not be kept.
struct TransferReport {
  OperationReport report;
  std::vector<std::string> moved_from;
  std::vector<std::string> notices;
};

using TransferResult = std::expected<TransferReport, NodeError>;

struct OperationContext;

// The run of a worker: the context's cancellable, pause flag, questions, journal, resume point
// and preferences. The context must outlive the run.
[[nodiscard]] TransferRun transfer_run_from_context(const OperationContext& context);
// The check of an existing folder that an administrator copy merges into, given to every run
// made from a context; set by the program (the administrator checks lie above this module).
// Without it every such merge is refused.
void set_admin_merge_check(LocationGuard check);
// What a run made from a context acts through once the person chose to go on as administrator:
// the service that resolves an item to delete, and the check that turns a destination folder
// into its administrator address. Set by the program; without them the run says it can't.
void set_admin_roads(std::shared_ptr<const AdminService> service,
                     std::function<NodeResult<std::string>(const std::string& uri)> destination);

[[nodiscard]] std::string progress_caption(TransferMode mode);
[[nodiscard]] NodeResult<std::vector<std::string>> check_item_count(
    const std::vector<std::string>& items);
[[nodiscard]] NodeResult<GioNode> check_destination_folder(std::string_view destination,
                                                           GCancellable* cancellable);

[[nodiscard]] TransferResult transfer_items(TransferRun& run, const TransferRequest& request,
                                            const std::vector<std::string>& items);
// Permanently deletes one item through the run's administrator service (NotSupported without).
[[nodiscard]] NodeResult<void> delete_item_as_admin(TransferRun& run, std::size_t item_count,
                                                    TransferMode operation, std::size_t index,
                                                    const std::string& uri, TransferReport& report);
[[nodiscard]] TransferResult transfer_item_under_name(TransferRun& run, TransferMode mode,
                                                      std::string_view destination,
                                                      std::string_view source,
                                                      std::string_view new_name);
[[nodiscard]] TransferResult run_destination_transfer(TransferRun& run, TransferMode mode,
                                                      std::string_view destination,
                                                      ExistingItemPolicy policy,
                                                      std::optional<std::string> new_name,
                                                      const std::vector<std::string>& items);

// Removes the staging an item left behind; one that cannot be removed is told to the window
// and becomes a line of the report.
void report_staging_leftover(TransferRun& run, std::uint8_t action, StagingGuard& guard,
                             TransferReport& report);

// A file report as the update of a worker's progress: byte reports are the frequent ones.
[[nodiscard]] WorkerProgress worker_progress_from(const FileProgress& report);

// Brings a file report and the run's totals up to date with each other.
void account_progress(SharedTotals& totals, FileProgress& report);

struct TreeWalker {
  LocationGuard guard;
  GCancellable* operation = nullptr;
  bool show_sources = false;
  bool strict = false;
  // Where the local folders' listings are kept for the copy that follows; none to keep none.
  ScannedListings* listings = nullptr;
};

// Shows every location of an item's tree (and, with a target, its place below the target) to
// the guard before anything is changed. Links are shown, never entered.
[[nodiscard]] NodeResult<void> walk_folder_tree(const TreeWalker& walker, const GioNode& node,
                                                std::optional<ItemKind> kind,
                                                const std::optional<GioNode>& target, int depth = 0);

// "Cannot place a folder inside itself." when `destination` is the folder or lies in it.
[[nodiscard]] NodeResult<void> refuse_folder_into_itself(const GioNode& folder,
                                                         const GioNode& destination);

}  // namespace tw
