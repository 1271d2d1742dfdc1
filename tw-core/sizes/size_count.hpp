// Counting what a folder holds: logical bytes (each inode once, as `du --apparent-size`
// counts) and regular files, without following links or entering other mounts, with
// progress while it counts. Blocking; `run_size_count_async` runs it on GLib's worker pool.
// Hook: the disk usage side will grow the counter's limits and providers here; this is the
// least form the folder size scan needs.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-core/sizes/folder_size_result.hpp"

namespace tw {

// A count: its state (scanning, complete, or another final state), the bytes and the files.
using SizeCount = SizeMeasurement;

struct SizeCountError {
  enum class Kind : std::uint8_t { Cancelled, NotMounted, Other };
  Kind kind = Kind::Other;
  std::string sentence;  // a user sentence for Other and NotMounted
  friend bool operator==(const SizeCountError&, const SizeCountError&) = default;
};
using SizeCountResult = std::expected<SizeCount, SizeCountError>;

// The refusal sentence for an address the counter does not take, if any.
[[nodiscard]] std::optional<std::string> check_size_scan_request(const std::string& address);

// Progress is called on the counting thread, at most every `kSizeProgressUs`.
inline constexpr std::int64_t kSizeProgressUs = 100 * 1000;
[[nodiscard]] SizeCountResult count_folder_size(const std::string& address, const std::atomic<bool>& stop,
                                                GCancellable* cancellable,
                                                const std::function<void(const SizeCount&)>& progress);

// Counts off the main thread; progress and the result arrive on the calling thread's
// default main context.
void run_size_count_async(std::string address, GCancellable* cancellable, std::shared_ptr<std::atomic<bool>> stop,
                          std::function<void(SizeCount)> progress, std::function<void(SizeCountResult)> done);

}  // namespace tw
