/*
 * Turns the counters of an archive job into FileProgress records, and a write guard's refusal into
 * an ArchiveError. The functions keep no state between calls, so their order does not matter.
 */
#include "tw-core/archive/progress.hpp"

#include <algorithm>

namespace tw {

std::optional<ArchiveError> write_guard_refusal(const ArchiveWriteGuard& guard, const std::string& uri) {
  if (!guard) return std::nullopt;
  auto refused = guard(uri);
  if (!refused) return std::nullopt;
  // A cancelled guard becomes a plain Cancelled error instead of a wrapped operation error, so the
  // kind alone tells the two apart.
  if (refused->kind == NodeError::Kind::Cancelled) return ArchiveError::of(ArchiveError::Kind::Cancelled);
  return ArchiveError::from_operation(std::move(*refused));
}

FileProgress archive_progress_update(std::uint64_t bytes_done, std::uint64_t bytes_total, std::uint64_t files_done,
                                     std::uint64_t files_total, std::string message, std::string_view member_path,
                                     std::uint64_t item_bytes_done, std::uint64_t item_size) {
  FileProgress update;
  update.kind = 0;
  update.count = item_bytes_done;
  update.total = item_size;
  update.first = item_bytes_done == 0;
  update.text = std::move(message);
  while (member_path.ends_with('/')) member_path.remove_suffix(1);
  // Trailing slashes are gone by now, so the folder "docs/img/" is named "img" and not "".
  const std::size_t slash = member_path.rfind('/');
  update.name = std::string(slash == std::string_view::npos ? member_path : member_path.substr(slash + 1));
  update.fraction =
      item_size == 0 ? 0.0 : std::min(1.0, static_cast<double>(item_bytes_done) / static_cast<double>(item_size));
  // The count is capped at the total: 6 of 5 is reported as 5 of 5. A total of 0 leaves `items`
  // unset.
  if (files_total != 0) update.items = std::pair{std::min(files_done, files_total), files_total};
  update.run_total = bytes_total;
  update.overall = bytes_done;
  return update;
}

FileProgress archive_status_update(std::string text, double fraction, std::uint64_t files) {
  FileProgress update;
  update.text = std::move(text);
  update.fraction = fraction;
  if (files > 0) update.items = std::pair{files, files};
  return update;
}

}  // namespace tw
