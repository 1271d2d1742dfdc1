// Progress of every archive job filled alike, and the hooks the window hands to the creation
// and edit jobs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <string_view>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/system_error/operation_error.hpp"
#include "tw-core/transfer/progress.hpp"

namespace tw {

// Asked with a location before a job writes there: nothing when writing is allowed, else the
// refusal (a Cancelled error when the guard was cancelled).
using ArchiveWriteGuard = std::function<std::optional<NodeError>(const std::string& uri)>;

// The guard's refusal to write at `uri` as an archive error (Cancelled for a cancelled guard);
// nothing when writing is allowed or there is no guard.
[[nodiscard]] std::optional<ArchiveError> write_guard_refusal(const ArchiveWriteGuard& guard, const std::string& uri);

struct ArchiveJobHooks {
  FileProgressSink progress;  // creation always calls it; it may do nothing
  ArchiveWriteGuard write_guard;  // may be empty

  // The record with one hook replaced; the one it had is dropped.
  [[nodiscard]] ArchiveJobHooks with_progress(FileProgressSink reporter) && {
    progress = std::move(reporter);
    return std::move(*this);
  }
  [[nodiscard]] ArchiveJobHooks with_write_guard(ArchiveWriteGuard guard) && {
    write_guard = std::move(guard);
    return std::move(*this);
  }
};

// One item report of the panel: the job's bytes and files, the current member's last segment
// and its own fraction.
[[nodiscard]] FileProgress archive_progress_update(std::uint64_t bytes_done, std::uint64_t bytes_total,
                                                   std::uint64_t files_done, std::uint64_t files_total,
                                                   std::string message, std::string_view member_path,
                                                   std::uint64_t item_bytes_done, std::uint64_t item_size);

// A report with no item: the job's text and overall fraction, and `files` of `files` when not 0.
[[nodiscard]] FileProgress archive_status_update(std::string text, double fraction, std::uint64_t files = 0);

}  // namespace tw
