/*
 * Keeps application state in folders and files that belong to the current user, and replaces files
 * in one step. Checks are made on open descriptors rather than on names, so the object examined is
 * the one used. A save writes a randomly named file beside the target, flushes it, renames it over
 * the target, and then has the folder flushed at once, by a shared background thread, or by the
 * caller. Readers cope with such a rename happening while they open the file.
 */
#include "tw-core/private_storage/private_storage.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <format>
#include <mutex>
#include <set>
#include <thread>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

PrivateStorageError system(const fs::path& path, IoError error) {
  return PrivateStorageError{PrivateStorageError::System{std::move(error), path}};
}
PrivateStorageError system_errno(const fs::path& path) {
  // Takes errno as it stands, so it must run before another call can change it.
  return system(path, IoError::last_os_error());
}
PrivateStorageError refused(PrivateStorageRefusal reason, const fs::path& path,
                            std::uint64_t limit = 0) {
  return PrivateStorageError{PrivateStorageError::Refused{reason, path, limit}};
}

int retry_fchmod(int fd, mode_t mode) {
  int rc;
  do rc = ::fchmod(fd, mode);
  while (rc != 0 && errno == EINTR);
  return rc;
}

int retry_fsync(int fd) {
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  return rc;
}

// Strips trailing separators so that "a/b/" names b, as a path of components would.
fs::path without_trailing_slash(const fs::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return fs::path(text);
}

// The folder that holds the path's last component, when it names something below a folder.
std::optional<fs::path> parent_of(const fs::path& path) {
  // "a/b/" gives "a", while the bare name "b" and the root "/" give none.
  const fs::path clean = without_trailing_slash(path);
  if (!clean.has_filename()) return std::nullopt;
  fs::path parent = clean.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent;
}

}  // namespace

void UniqueFd::reset() noexcept {
  // The member becomes -1 before the close, so a second reset does nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::string path_display_text(const fs::path& path) {
  gchar* valid = g_utf8_make_valid(path.c_str(), static_cast<gssize>(path.native().size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

std::string private_storage_refusal_text(PrivateStorageRefusal reason) {
  switch (reason) {
    case PrivateStorageRefusal::FolderNotPrivate:
      return translate("Application state directory must be owned by this user.");
    case PrivateStorageRefusal::FileNotPrivate:
      return translate("Application state must be an owned regular file, not a link or device.");
    // One sentence for every state file; the path in parentheses tells which file it was.
    case PrivateStorageRefusal::TooLarge:
      return translate("Settings file exceeds the 4 MiB safety limit.");
    case PrivateStorageRefusal::NotUtf8:
      return translate("The settings file is not valid UTF-8 text.");
  }
  return {};
}

const fs::path& PrivateStorageError::path() const {
  // Works because both alternatives of the variant have a `path` member.
  return std::visit([](const auto& v) -> const fs::path& { return v.path; }, value);
}

std::string PrivateStorageError::message() const {
  if (const auto* r = std::get_if<Refused>(&value)) {
    return private_storage_refusal_text(r->reason) + " (" +
           path_display_text(r->path) + ")";
  }
  const auto& s = std::get<System>(value);
  return path_display_text(s.path) + ": " + system_error_text(s.error);
}

PrivateStorageError private_storage_error(const fs::path& path, IoError error) {
  return system(path, std::move(error));
}

uid_t effective_uid() {
  GCredentials* credentials = g_credentials_new();
  const uid_t uid = g_credentials_get_unix_user(credentials, nullptr);
  g_object_unref(credentials);
  return uid;
}

PrivateResult<void> ensure_private_folder(const fs::path& path) {
  if (auto parent = parent_of(path)) {
    std::error_code ec;
    // Parents get the default mode under the umask; only the last folder is narrowed to 0700.
    fs::create_directories(*parent, ec);
    if (ec) return std::unexpected(system(path, IoError::from_errno(ec.value())));
  }
  if (::mkdir(path.c_str(), 0700) != 0) {
    // Saved because the stat below may overwrite errno, and the error reported must be that of
    // mkdir.
    const int saved = errno;
    struct stat st{};
    // An existing folder is accepted. stat follows links, so a link to a folder passes here too;
    // the O_NOFOLLOW open below refuses it when the path ends in the link's name.
    if (!(saved == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
      return std::unexpected(system(path, IoError::from_errno(saved)));
    }
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::unexpected(system_errno(path));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(system_errno(path));
  if (!S_ISDIR(st.st_mode) || st.st_uid != effective_uid()) {
    return std::unexpected(refused(PrivateStorageRefusal::FolderNotPrivate, path));
  }
  // Narrows a folder that already existed with a wider mode, once its owner is known to be this
  // user.
  if (retry_fchmod(fd.get(), 0700) != 0) return std::unexpected(system_errno(path));
  return {};
}

PrivateResult<UniqueFd> open_private_file(const fs::path& path, PrivateOpenOptions options) {
  // O_NOFOLLOW makes a link as the last component fail in open itself, so it is reported as a
  // system error. O_NONBLOCK keeps a named pipe from holding the call until the type check refuses
  // it.
  int flags = (options.write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (options.create) flags |= O_CREAT;
  // A file with no name left was replaced by another process's save between the open and the
  // check: open the name again for the file that took its place. A reader that keeps losing
  // that race reads the replaced file, which was whole when it was renamed away.
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    UniqueFd fd(::open(path.c_str(), flags, 0600));
    if (!fd) return std::unexpected(system_errno(path));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(system_errno(path));
    if (!S_ISREG(st.st_mode) || st.st_uid != effective_uid()) break;
    // Exactly one name is required: with a second hard link, the mode change and later writes
    // would also reach the file under its other name.
    if (st.st_nlink == 1) {
      if (retry_fchmod(fd.get(), 0600) != 0) return std::unexpected(system_errno(path));
      return fd;
    }
    if (st.st_nlink != 0) break;
    // The order matters: a caller that allows it gets the nameless file even for writing. Other
    // writers are refused, since what they wrote would vanish with the last descriptor. Readers
    // try again, and the eighth attempt hands over the file it has.
    if (options.allow_unlinked) return fd;
    if (options.write) break;
    if (attempt == kAttempts) return fd;
  }
  return std::unexpected(refused(PrivateStorageRefusal::FileNotPrivate, path));
}

PrivateResult<std::string> read_private_file(UniqueFd file, const fs::path& path,
                                             std::uint64_t limit) {
  struct stat st{};
  if (::fstat(file.get(), &st) != 0) return std::unexpected(system_errno(path));
  // Refuses by the reported size before any buffer is allocated.
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    return std::unexpected(refused(PrivateStorageRefusal::TooLarge, path, limit));
  }
  // The file was opened without blocking; reads of a regular file are unaffected. Read into a
  // buffer of the size fstat gave plus one byte, which shows whether the file has grown since;
  // grow only then, never past the limit plus that byte.
  const std::uint64_t want = limit == UINT64_MAX ? limit : limit + 1;
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size) + 1, want)),
                    '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() >= want) break;
      // For a file of 100 bytes the buffer starts at 101. If that fills up, the file has grown and
      // the buffer goes to 65,536, or to `want` when that is smaller.
      const std::uint64_t grown = std::max<std::uint64_t>(std::uint64_t(bytes.size()) * 2, 65536);
      bytes.resize(static_cast<std::size_t>(std::min(grown, want)));
    }
    const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_errno(path));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  file.reset();
  // Catches a file that grew past the limit after fstat; the extra byte in the buffer is what
  // shows it.
  if (bytes.size() > limit) {
    return std::unexpected(refused(PrivateStorageRefusal::TooLarge, path, limit));
  }
  // With an explicit length GLib also rejects NUL bytes, so a file holding one is reported as not
  // UTF-8.
  if (!g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) {
    return std::unexpected(refused(PrivateStorageRefusal::NotUtf8, path));
  }
  return bytes;
}

PrivateResult<std::pair<fs::path, UniqueFd>> temporary_sibling_name(const fs::path& folder,
                                                                    std::string_view prefix) {
  unsigned char random[16];
  {
    UniqueFd source(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    if (!source) return std::unexpected(system_errno(folder));
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it repeats until all 16 are there; they
    // become 32 hex digits in the name.
    while (got < sizeof random) {
      const ssize_t n = ::read(source.get(), random + got, sizeof random - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(system_errno(folder));
      }
      if (n == 0) {
        return std::unexpected(system(folder, IoError::of_kind(IoErrorKind::UnexpectedEof)));
      }
      got += static_cast<std::size_t>(n);
    }
  }
  std::string name(prefix);
  for (unsigned char byte : random) name += std::format("{:02x}", byte);
  fs::path temporary = folder / name;
  // O_EXCL fails if the name exists, even as a link, so an existing file is never opened here. A
  // clash is returned as an error, not tried again.
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(system_errno(temporary));
  return std::pair{std::move(temporary), std::move(fd)};
}

namespace {

// One flusher thread for the process, started on first use and left running.
struct FolderFlusher {
  // Guards all the fields below; it is released only while waiting and while folders are being
  // flushed.
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  // A set, so several requests for one folder made during a running flush cost a single fsync.
  std::set<fs::path> pending;
  // Counts requests, while `done` holds the value of `asked` that the last finished batch covered
  // and `flushes` counts folders. Three requests for two folders in one batch leave 3, 3 and 2.
  std::uint64_t asked = 0;
  std::uint64_t done = 0;
  std::uint64_t flushes = 0;
  bool started = false;

  void run() {
    pthread_setname_np(pthread_self(), "tw-folder-sync");
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [&] { return !pending.empty(); });
      std::set<fs::path> batch;
      batch.swap(pending);
      // Read under the same lock as the swap, so it covers just the requests in this batch and
      // earlier ones. Requests that arrive during the flush wait for the next round.
      const std::uint64_t covered = asked;
      // Disk flushes can be slow; without the lock held, callers can go on adding folders
      // meanwhile.
      lock.unlock();
      for (const fs::path& folder : batch) flush_folder(folder);
      lock.lock();
      flushes += batch.size();
      done = covered;
      idle.notify_all();
    }
  }
};

FolderFlusher& folder_flusher() {
  static FolderFlusher* flusher = new FolderFlusher;  // never destroyed: its thread outlives main
  return *flusher;
}

}  // namespace

void flush_folder(const fs::path& folder) {
  // Best effort: a folder that cannot be opened or flushed is passed over silently.
  if (UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) (void)retry_fsync(dir.get());
}

void flush_folder_in_background(const fs::path& folder) {
  FolderFlusher& f = folder_flusher();
  std::lock_guard lock(f.mutex);
  if (!f.started) {
    try {
      // Started under the mutex, so two first callers cannot both start one; the new thread waits
      // in run() until this call lets go.
      std::thread([&f] { f.run(); }).detach();
      f.started = true;
    } catch (...) {
      // `started` stays false and the request is not counted, so the next call tries to start the
      // thread again.
      flush_folder(folder);  // no thread: flush here
      return;
    }
  }
  f.pending.insert(folder);
  ++f.asked;
  f.wake.notify_one();
}

void wait_for_folder_flushes() {
  FolderFlusher& f = folder_flusher();
  std::unique_lock lock(f.mutex);
  // Fixed on entry, so requests made later do not lengthen the wait. A batch may cover more than
  // the target, hence the >= below.
  const std::uint64_t target = f.asked;
  f.idle.wait(lock, [&] { return !f.started || f.done >= target; });
}

std::uint64_t background_folder_flushes() {
  FolderFlusher& f = folder_flusher();
  std::lock_guard lock(f.mutex);
  return f.flushes;
}

PrivateResult<void> write_data_file_atomically(const fs::path& path, std::string_view prefix,
                                               std::string_view bytes, FolderFlush flush) {
  // A bare name is written in the current folder; the root folder and an empty path have no
  // folder to hold the file.
  if (!without_trailing_slash(path).has_filename())
    return std::unexpected(PrivateStorageError{PrivateStorageError::System{
        IoError::with_text(IoErrorKind::InvalidInput, "a file path has a parent"), path}});
  const fs::path folder = parent_of(path).value_or(fs::path("."));
  // Made in the target's own folder because rename cannot move a file across file systems.
  auto created = temporary_sibling_name(folder, prefix);
  if (!created) return std::unexpected(std::move(created.error()));
  auto [temporary, fd] = std::move(*created);

  // The error argument is built before the body runs, so the close and unlink here cannot disturb
  // the errno it reports.
  auto fail = [&](PrivateStorageError error) -> PrivateResult<void> {
    fd.reset();
    ::unlink(temporary.c_str());  // best effort: at most a hidden temporary file remains
    return std::unexpected(std::move(error));
  };

  // The umask may have taken bits from the mode given to open; this sets exactly 0600.
  if (retry_fchmod(fd.get(), 0600) != 0) return fail(system_errno(temporary));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_errno(temporary));
    }
    // Treated as an error because a write that makes no progress would keep this loop running for
    // ever.
    if (n == 0) return fail(system(temporary, IoError::of_kind(IoErrorKind::WriteZero)));
    written += static_cast<std::size_t>(n);
  }
  // Must come before the rename: otherwise a crash could leave the final name on a file whose
  // contents never reached the disk.
  if (retry_fsync(fd.get()) != 0) return fail(system_errno(temporary));
  // Replaces the old file in one step, so anyone opening the path gets the whole old file or the
  // whole new one. A descriptor already open on the old file then sees a link count of zero, the
  // case open_private_file retries.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(system_errno(path));
  fd.reset();

  // Flush the folder so that the rename itself is on disk; failures here change nothing.
  switch (flush) {
    case FolderFlush::Now: flush_folder(folder); break;
    case FolderFlush::Background: flush_folder_in_background(folder); break;
    case FolderFlush::ByCaller: break;
  }
  return {};
}

}  // namespace tw
