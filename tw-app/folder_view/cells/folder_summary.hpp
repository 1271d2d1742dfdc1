// What a local folder's tooltip lists: its first folders and files and, when it could be
// measured completely, its total size. Worked out on a worker, kept briefly per thread.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/sizes/size_count.hpp"

namespace tw {

struct FolderSummary {
  enum class State : std::uint8_t { SizeUnknown = 0, SizeKnown = 1, Unreadable = 2, Pending = 3 };
  State state = State::SizeUnknown;
  std::uint64_t size = 0;
  std::vector<std::string> folders;
  std::vector<std::string> files;
  bool more_folders = false;
  bool more_files = false;
};

// The kept summary of a local folder; the first ask starts one scan for the address (never
// on a network or FUSE mount) and asks `widget` for its tooltip again when it is done.
[[nodiscard]] std::optional<FolderSummary> folder_summary_for(const std::string& uri, GtkWidget* widget);
// Blocking: reads at most 5,000 entries; the size is counted within the count's own limits, by
// `clock` (the system's monotonic clock when none is given), unless `cancelled` is set.
[[nodiscard]] FolderSummary summarize_folder(const std::string& path, const std::atomic<bool>& cancelled,
                                             MonotonicClock clock = {});
[[nodiscard]] std::vector<std::string> folder_summary_lines(const FolderSummary& summary);
// Cancels running scans and forgets every summary.
void drop_folder_summaries();

}  // namespace tw
