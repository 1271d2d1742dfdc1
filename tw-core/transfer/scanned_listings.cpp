#include "tw-core/transfer/scanned_listings.hpp"

#include <linux/magic.h>

namespace tw {

namespace {

// File systems whose folder times come from this machine's clock (a network share's come from
// its server, whose clock may differ).
bool local_clock_stamps(long fs_type) {
  switch (fs_type) {
    case TMPFS_MAGIC:
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

long long nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

bool same_stamp(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && S_ISDIR(b.st_mode) &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

void ScannedListings::keep(const std::string& path, const FolderStamp& stamp,
                           std::vector<std::string> names) {
  if (!local_clock_stamps(stamp.fs_type) || !S_ISDIR(stamp.status.st_mode)) return;
  // A change after the stamp was taken gets a time no earlier than one clock tick before it;
  // a folder last changed well before that cannot keep its times through a change. Whole-second
  // times (no nanoseconds) need a margin past their granularity.
  const bool fine = stamp.status.st_mtim.tv_nsec != 0 || stamp.status.st_ctim.tv_nsec != 0;
  const long long margin = fine ? 100'000'000LL : 3'000'000'000LL;
  const long long latest = std::max(nanoseconds(stamp.status.st_mtim), nanoseconds(stamp.status.st_ctim));
  if (latest >= nanoseconds(stamp.taken) - margin) return;
  std::size_t bytes = path.size() + sizeof(Listing);
  for (const std::string& name : names) bytes += sizeof(std::string) + name.size();
  std::lock_guard lock(mutex_);
  if (full_) return;
  if (used_bytes_ + bytes > cap_bytes_) {
    // Past the cap nothing more is kept, so the copy reads the rest of the tree itself.
    full_ = true;
    return;
  }
  auto [place, added] = listings_.try_emplace(path);
  if (!added) return;  // the same folder reached twice: the first listing stands
  used_bytes_ += bytes;
  place->second.status = stamp.status;
  place->second.names = std::move(names);
}

std::optional<std::vector<std::string>> ScannedListings::take(const std::string& path) {
  Listing listing;
  {
    std::lock_guard lock(mutex_);
    auto found = listings_.find(path);
    if (found == listings_.end()) return std::nullopt;
    listing = std::move(found->second);
    listings_.erase(found);
  }
  struct stat now {};
  if (::lstat(path.c_str(), &now) != 0 || !same_stamp(listing.status, now)) return std::nullopt;
  return std::move(listing.names);
}

std::size_t ScannedListings::held() const {
  std::lock_guard lock(mutex_);
  return listings_.size();
}

}  // namespace tw
