// Counting how big a folder is and how many files and folders it holds, without keeping a tree:
// the size scan's providers and entry rules, the space on disk besides, at most 1,000,000
// entries or 5 minutes. Blocking; `run_size_count_async` runs it on GLib's worker pool.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "tw-core/sizes/folder_size_result.hpp"
#include "tw-core/sizes/tree.hpp"

namespace tw {

struct SizeCount {
  std::string location;  // normalised
  std::uint64_t size = 0;
  // Present while every counted file reported its space on disk.
  std::optional<std::uint64_t> size_on_disk = 0;
  std::uint64_t files = 0;
  std::uint64_t folders = 0;  // sub-folders queued for counting
  std::uint64_t items_scanned = 0;
  std::uint64_t excluded = 0;
  std::uint64_t unreadable = 0;
  std::chrono::nanoseconds elapsed{0};
  std::optional<std::chrono::system_clock::time_point> finished_at;
  ScanOutcome outcome = ScanOutcome::Running;
};

struct SizeCountLimits {
  std::uint64_t max_items = 1'000'000;
  std::chrono::nanoseconds max_duration = std::chrono::minutes(5);
};

using SizeCountResult = std::expected<SizeCount, SizeScanError>;
using SizeCountSink = std::function<void(const SizeCount&)>;
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// At most one snapshot per 200 ms, plus the final one.
[[nodiscard]] SizeCountResult count_sizes(SizeProvider& provider, const MonotonicClock& clock,
                                          const SizeCountLimits& limits, const std::string& location,
                                          GCancellable* cancellable, const SizeCountSink& progress);

// The task body: the location normalised and parsed, the provider for its scheme, the system's
// monotonic clock and the default limits.
[[nodiscard]] SizeCountResult run_size_count(const std::string& location, GCancellable* cancellable,
                                             const SizeCountSink& progress);

// The refusal sentence for an address the counter does not take, if any.
[[nodiscard]] std::optional<std::string> check_size_scan_request(const std::string& address);

// Counts off the main thread; progress snapshots and the result arrive on the calling
// thread's default main context.
void run_size_count_async(std::string address, GCancellable* cancellable, std::function<void(SizeCount)> progress,
                          std::function<void(SizeCountResult)> done);

// What a file item keeps of a count.
[[nodiscard]] SizeMeasurement size_measurement_of(const SizeCount& count);

}  // namespace tw
