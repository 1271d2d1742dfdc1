// The total size of a local folder tree, within limits: no links followed, no other mounts
// entered, at most so many entries and so much time; blocking, run it on a worker.
// Hook: the disk usage side will own the full size scan with its providers; this is the least
// the folder tooltips need.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "tw-core/sizes/folder_size_result.hpp"

namespace tw {

struct ScanLimits {
  std::uint64_t max_entries = 1'000'000;
  std::int64_t max_microseconds = 300'000'000;
};

struct BoundedSize {
  std::uint64_t bytes = 0;
  ScanOutcome outcome = ScanOutcome::Complete;
};

[[nodiscard]] BoundedSize bounded_folder_size(const std::string& path, const ScanLimits& limits,
                                              const std::atomic<bool>& cancelled);

}  // namespace tw
