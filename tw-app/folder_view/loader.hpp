// The listing tasks beside a pane's own folder listing: a folder of the folder tree, a folder
// inside an archive, and the shares of a server found by network browsing. Each runs on the
// main context; destroying its handle drops it, and nothing of it runs after that.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/archive/zip_location.hpp"
#include "tw-core/entry/listing.hpp"
#include "tw-core/network/mount_places.hpp"

namespace tw {

class LoadTask {
 public:
  virtual ~LoadTask() = default;
};

using BatchDelivery = std::function<void(std::vector<Entry>)>;

// A folder listing through the pace of the batch sink.
[[nodiscard]] std::unique_ptr<LoadTask> load_folder_listing(std::string address, BatchDelivery deliver,
                                                            ListingTask::Finish finish);

// A folder node of the folder tree: batches become items appended to the node's child store,
// `appended` runs after each (the tree re-expands its rows); the end is not reported.
[[nodiscard]] std::unique_ptr<LoadTask> load_tree_folder(std::string address, GListStore* child_store,
                                                         std::function<void()> appended);

using ArchiveFinish = std::move_only_function<void(ListingResult, std::string notice)>;
// One folder inside an archive, handed over as one batch; the notice follows a success.
[[nodiscard]] std::unique_ptr<LoadTask> load_archive_folder(ZipLocation location, BatchDelivery deliver,
                                                            ArchiveFinish finish);

[[nodiscard]] std::vector<Entry> entries_of_services(std::span<const DiscoveredService> services);

// The shares of a browsed server: the discovered services first, then (when given) what GIO
// lists at `address`. With services shown, a failure other than NotMounted or Cancelled is
// logged and the result is a success.
[[nodiscard]] std::unique_ptr<LoadTask> load_server_shares(std::string server,
                                                           std::vector<DiscoveredService> services,
                                                           std::optional<std::string> address,
                                                           BatchDelivery deliver, ListingTask::Finish finish);

}  // namespace tw
