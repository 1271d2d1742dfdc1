/*
 * Walks a directory tree with an explicit stack of open descriptors and adds up the apparent sizes
 * of what it finds. Folders are opened relative to their parent's descriptor, so no path below the
 * root is rebuilt. A skipped entry marks the result ExcludedEntries and the walk goes on;
 * cancellation or a limit replaces that mark and ends it.
 */
#include "tw-core/sizes/bounded_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <vector>

namespace tw {

BoundedSize bounded_folder_size(const std::string& path, const ScanLimits& limits,
                                const std::atomic<bool>& cancelled) {
  BoundedSize result;
  const std::int64_t deadline = g_get_monotonic_time() + limits.max_microseconds;
  int root = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (root < 0) return {0, ScanOutcome::ExcludedEntries};
  struct stat root_st {};
  if (fstat(root, &root_st) != 0) {
    close(root);
    return {0, ScanOutcome::ExcludedEntries};
  }
  // Descriptors in this stack are owned by the walk until popped; a successful fdopendir passes
  // ownership to the DIR, and closedir then releases both.
  std::vector<int> pending{root};
  std::uint64_t entries = 0;
  while (!pending.empty()) {
    int fd = pending.back();
    pending.pop_back();
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      close(fd);
      result.outcome = ScanOutcome::ExcludedEntries;
      continue;
    }
    while (dirent* d = readdir(dir)) {
      std::string_view name = d->d_name;
      if (name == "." || name == "..") continue;
      // The count rises before the comparison: with max_entries 3, the fourth entry stops the scan
      // and adds no bytes.
      if (cancelled.load()) result.outcome = ScanOutcome::Cancelled;
      else if (++entries > limits.max_entries) result.outcome = ScanOutcome::ScanLimit;
      else if (g_get_monotonic_time() > deadline) result.outcome = ScanOutcome::TimeLimit;
      if (result.outcome == ScanOutcome::Cancelled || result.outcome == ScanOutcome::ScanLimit ||
          result.outcome == ScanOutcome::TimeLimit)
        break;
      struct stat st {};
      if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        result.outcome = ScanOutcome::ExcludedEntries;
        continue;
      }
      if (S_ISLNK(st.st_mode)) {
        result.outcome = ScanOutcome::ExcludedEntries;
        continue;
      }
      if (st.st_dev != root_st.st_dev) {  // another mount
        result.outcome = ScanOutcome::ExcludedEntries;
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        int child = openat(dirfd(dir), d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (child < 0)
          result.outcome = ScanOutcome::ExcludedEntries;
        else
          pending.push_back(child);
      } else {
        result.bytes += std::uint64_t(st.st_size);
      }
    }
    closedir(dir);
    // The break above leaves just the readdir loop, so the stop reasons are tested again here,
    // after the directory is closed.
    if (result.outcome == ScanOutcome::Cancelled || result.outcome == ScanOutcome::ScanLimit ||
        result.outcome == ScanOutcome::TimeLimit)
      break;
  }
  // An early stop leaves unread folders on the stack, and their descriptors are still open.
  for (int fd : pending) close(fd);
  return result;
}

}  // namespace tw
