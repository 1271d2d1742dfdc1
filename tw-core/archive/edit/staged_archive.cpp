/*
 * Creates a private file beside an archive, gives it the archive's mode once it is written, and
 * swaps it into the archive's name. The device and inode noted at creation travel in
 * StagedArchive, and later steps compare them with what a name holds before they rely on it. The
 * steps run in this order: reserve, write through the stream, apply the mode, swap, sync the
 * folder. A failed swap also cleans up, while after a failed apply_archive_mode the staging file
 * is still there for the caller to discard.
 */
#include "tw-core/archive/edit/staged_archive.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tw-core/archive/archive_extract.hpp"
#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {
namespace {

using Failure = std::unexpected<ArchiveError>;
using Kind = ArchiveError::Kind;

ArchiveError os_error(int number) { return archive_error_from_io_failure(IoError::from_errno(number)); }

std::string file_uri(const std::string& path) { return file_address_of_path(path).value_or("file://" + path); }

// A link, a missing file and one that cannot be looked at all give no value, which never equals a
// recorded identity, so the swap treats them as a changed archive.
std::optional<ArchiveIdentity> archive_identity_at(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ArchiveIdentity{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_dev, st.st_ino, st.st_size};
}

// Device and inode stay the same through writes and renames, so this finds the staged file under
// either name.
bool is_staged_file(const std::string& path, const StagedArchive& staged) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && st.st_dev == staged.device && st.st_ino == staged.inode;
}

bool exchange(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

std::expected<StagedArchive, ArchiveError> reserve_staging_name(const std::string& folder,
                                                                GCancellable* cancellable) {
  auto token = archive_staging_token();
  if (!token) return Failure(token.error());
  StagedArchive staged;
  staged.path = (folder == "/" ? std::string() : folder) + "/.tidewell-edit-" + *token + ".part";
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) return Failure(ArchiveError::of(Kind::Cancelled));
  // One attempt: a name that exists already fails like any other creation.
  staged.stream = UniqueFd(::open(staged.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!staged.stream) return Failure(os_error(errno));
  struct stat made{};
  if (::fstat(staged.stream.get(), &made) != 0) {
    // Without its device and inode the file could not be recognised later, so it is removed at
    // once.
    staged.stream.reset();
    ::unlink(staged.path.c_str());
    return Failure(ArchiveError::of(Kind::EditConflict));
  }
  staged.device = made.st_dev;
  staged.inode = made.st_ino;
  return staged;
}

std::expected<void, ArchiveError> apply_archive_mode(const StagedArchive& staged, std::uint32_t mode) {
  // The mode and the sync go through this one descriptor, so they reach the file that was checked
  // even if the name changes meanwhile. O_NONBLOCK keeps a FIFO under the name from blocking the
  // open.
  UniqueFd file(::open(staged.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return Failure(os_error(errno));
  struct stat st{};
  if (::fstat(file.get(), &st) != 0) return Failure(os_error(errno));
  if (st.st_dev != staged.device || st.st_ino != staged.inode) return Failure(ArchiveError::of(Kind::EditConflict));
  // A drive without Unix permissions keeps its own mode, as extracted files do.
  if (auto moded = set_mode_fd(file.get(), mode & 07777); !moded)
    return Failure(archive_error_from_io_failure(moded.error()));
  int synced = 0;
  while ((synced = ::fsync(file.get())) != 0 && errno == EINTR) {
  }
  if (synced != 0) return Failure(os_error(errno));
  return {};
}

ArchiveError discard_staged_archive(const StagedArchive& staged, ArchiveError cause) {
  struct stat st{};
  if (::lstat(staged.path.c_str(), &st) != 0) {
    if (errno == ENOENT) return cause;
  } else if (st.st_dev != staged.device || st.st_ino != staged.inode) {
    return cause;  // the name belongs to something else now
  }
  if (::unlink(staged.path.c_str()) == 0 || errno == ENOENT) return cause;
  return ArchiveError::left_behind(Kind::CreationLeftovers, std::move(cause), file_uri(staged.path),
                                   io_error_user_text(IoError::last_os_error()));
}

std::expected<std::optional<std::string>, ArchiveError> swap_in_rewritten_archive(
    const StagedArchive& staged, const std::string& archive_path, const ArchiveIdentity& identity) {
  const auto conflict = [] { return ArchiveError::of(Kind::EditConflict); };
  // The exchange comes before the checks: afterwards both files still exist under crossed names,
  // so a wrong one can be put back, which a plain rename could not do.
  if (!exchange(staged.path, archive_path)) {
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS && error != EINVAL)
      return Failure(discard_staged_archive(staged, os_error(error)));
    // Without an exchange: replace, after checking both files.
    if (archive_identity_at(archive_path) != identity || !is_staged_file(staged.path, staged))
      return Failure(discard_staged_archive(staged, conflict()));
    if (::rename(staged.path.c_str(), archive_path.c_str()) != 0)
      return Failure(discard_staged_archive(staged, os_error(errno)));
    return std::nullopt;
  }
  if (archive_identity_at(staged.path) != identity || !is_staged_file(archive_path, staged)) {
    // Someone else's file took the archive's name: it goes back, untouched.
    if (!exchange(staged.path, archive_path))
      return Failure(ArchiveError::left_behind(Kind::CreationLeftovers, conflict(), file_uri(staged.path),
                                               io_error_user_text(IoError::last_os_error())));
    return Failure(discard_staged_archive(staged, conflict()));
  }
  // The edit has already succeeded here, so an old archive that cannot be removed is a result to
  // report and not an error.
  if (::unlink(staged.path.c_str()) != 0) return std::optional<std::string>(file_uri(staged.path));
  return std::nullopt;
}

// A rename lives in the folder's entries, which the fsync of the file does not cover.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace tw
