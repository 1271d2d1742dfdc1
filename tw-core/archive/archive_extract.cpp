/*
 * Holds two checks for extraction: one refuses ZIP archives in which two file members start at the
 * same header offset, the other sets permission bits through an open descriptor.
 */
#include "tw-core/archive/archive_extract.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tw-core/archive/opened_archive.hpp"

namespace tw {
namespace {

using Failure = std::unexpected<ArchiveError>;
Failure fail(ArchiveError::Kind kind) { return Failure(ArchiveError::of(kind)); }

}  // namespace

std::expected<void, ArchiveError> check_members_apart(const OpenedArchive& archive) {
  if (archive.kind() != OpenedArchive::Kind::Zip) return {};
  std::vector<std::uint64_t> offsets;
  for (const ArchiveMember& m : archive.members())
    if (!m.path.ends_with('/')) offsets.push_back(m.header_offset);
  // Sorting puts equal offsets side by side: 0, 90, 0 becomes 0, 0, 90, and the first pair refuses
  // the archive.
  std::ranges::sort(offsets);
  if (std::ranges::adjacent_find(offsets) != offsets.end()) return fail(ArchiveError::Kind::Zip);
  return {};
}

std::expected<void, IoError> set_mode_fd(int fd, std::uint32_t mode) {
  int result = 0;
  do result = ::fchmod(fd, static_cast<mode_t>(mode));
  while (result != 0 && errno == EINTR);
  if (result == 0) return {};
  // Saved first, because fstat may overwrite errno.
  const int error = errno;
  if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) return {};
  }
  return std::unexpected(IoError::from_errno(error));
}

}  // namespace tw
