// What a worker of a file operation reports about its progress, and the running totals the
// adapters of one operation context fold those reports into.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tw {

struct ItemByteCounts {
  std::uint64_t item_bytes = 0;     // of the current item
  std::uint64_t running_total = 0;  // bytes of the whole run so far (filled by the adapters)
  std::optional<std::uint64_t> operation_total;
  bool item_finished = false;
  friend bool operator==(const ItemByteCounts&, const ItemByteCounts&) = default;
};

struct WorkerProgress {
  std::optional<std::uint64_t> position;
  std::optional<std::uint64_t> item_total;
  std::optional<ItemByteCounts> counts;
  std::optional<std::string> caption;
  std::optional<std::string> name;
  double fraction = 0.0;
  bool frequent = false;  // the throttle may drop it
};

// Shared by the adapters of one operation context.
struct ProgressState {
  std::mutex mutex;
  std::uint64_t current_item_bytes = 0;
  std::uint64_t running_total = 0;
  std::uint64_t finished_items = 0;
  std::optional<std::uint64_t> item_total;
  std::optional<std::uint64_t> operation_bytes;
};

using WorkerProgressCallback = std::function<void(WorkerProgress)>;

}  // namespace tw
