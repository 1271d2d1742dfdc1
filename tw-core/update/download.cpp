/*
 * Streams a release's installer to disk while hashing it, and hands back an object whose
 * destruction removes the folder again. Control runs from download_installer, which opens the body
 * and translates fetch failures, to save_installer, which creates the folder, copies the chunks
 * and compares size and digest once the body has ended. Separately, check_package_fields tests the
 * text a package tool printed, and folder_fingerprint hashes the scripts and pages of an installed
 * folder. Failures travel back as values in std::expected.
 */
#include "tw-core/update/download.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/update/sha256.hpp"

namespace tw {

namespace {

namespace fs = std::filesystem;
using Kind = UpdateError::Kind;

constexpr std::size_t kChunk = 131072;
constexpr std::string_view kReleasePrefix = "release-";

std::unexpected<UpdateError> failed(Kind kind) { return std::unexpected(UpdateError::of(kind)); }

// A write may accept only part of the data, so pointer and size advance by what was taken until
// nothing is left. An interrupted call is repeated, and a result of zero counts as failure so that
// the loop cannot spin.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// g_random_int_range excludes its upper bound, so the index runs from 0 to 61 over the 62 letters
// and digits. The name may already be taken; save_installer learns that from mkdirat and asks for
// another.
std::string random_folder_name() {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name(kReleasePrefix);
  for (int i = 0; i < 6; ++i) name += kLetters[static_cast<std::size_t>(g_random_int_range(0, kLetters.size()))];
  return name;
}

// The entries of `folder` that are regular files (links followed) with one of the extensions.
std::expected<std::vector<std::string>, IoError> listed(const fs::path& folder,
                                                        std::initializer_list<std::string_view> extensions) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // A folder that does not exist lists as empty, so folder_fingerprint accepts an installation
    // without a ui folder; other failures to open it are errors.
    if (errno == ENOENT) return names;
    return std::unexpected(IoError::last_os_error());
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const std::size_t dot = name.rfind('.');
    // README has no dot and .py has its only dot in front, so both are skipped, while a.b.py
    // counts as py.
    if (dot == std::string::npos || dot == 0) continue;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (std::ranges::find(extensions, extension) == extensions.end()) continue;
    struct stat st {};
    // stat follows links, so a matching name whose link leads nowhere fails the whole listing
    // instead of being left out.
    if (::stat((folder / name).c_str(), &st) != 0) {
      // Taken before closedir, which may overwrite errno.
      IoError error = IoError::last_os_error();
      ::closedir(dir);
      return std::unexpected(std::move(error));
    }
    if (S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order, and the fingerprint depends on the order of the names.
  std::ranges::sort(names);
  return names;
}

}  // namespace

DownloadedInstaller::DownloadedInstaller(UniqueFd downloads, std::string folder_name, fs::path folder,
                                         std::string file_name)
    : downloads_(std::move(downloads)), folder_name_(std::move(folder_name)), folder_(std::move(folder)),
      file_name_(std::move(file_name)) {}

// Removes the folder by its name relative to the open downloads directory, so downloads_ must stay
// open until this body has run. The result is dropped because a destructor cannot return it.
DownloadedInstaller::~DownloadedInstaller() { (void)remove_tree_at(downloads_.get(), folder_name_, std::nullopt); }

fs::path update_download_folder() { return fs::path(g_get_user_cache_dir()) / "orvalend" / "updates"; }

std::expected<std::unique_ptr<DownloadedInstaller>, UpdateError> save_installer(BodyReader& body,
                                                                                const Release& release,
                                                                                const fs::path& downloads,
                                                                                GCancellable* cancellable) {
  if (auto made = ensure_private_folder(downloads); !made) return std::unexpected(UpdateError::from_storage(made.error()));
  // O_NOFOLLOW refuses a path whose last component is a symbolic link, and mkdirat below then
  // works on the directory opened here even if the path is renamed meanwhile.
  UniqueFd folder_fd{::open(downloads.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (!folder_fd) return std::unexpected(UpdateError::io(downloads, IoError::last_os_error()));
  std::string name;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 65536)
      return std::unexpected(UpdateError::io(downloads, IoError::with_text(IoErrorKind::AlreadyExists,
                                                                           "too many temporary files exist")));
    name = random_folder_name();
    // Creating and testing are one step, so two runs that pick the same name cannot both get the
    // folder: the later one sees EEXIST and draws again.
    if (::mkdirat(folder_fd.get(), name.c_str(), 0700) == 0) break;
    if (errno != EEXIST) return std::unexpected(UpdateError::io(downloads, IoError::last_os_error()));
  }
  const fs::path folder = downloads / name;
  const int release_dup = ::dup(folder_fd.get());
  // The installer gets a descriptor of its own because folder_fd closes when this function
  // returns, while the folder is removed later.
  auto installer = std::make_unique<DownloadedInstaller>(UniqueFd{release_dup}, name, folder, release.asset_name);
  // From here on every failure drops `installer`, which removes the folder.
  const fs::path file = installer->file();
  UniqueFd out{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (!out) return std::unexpected(UpdateError::io(file, IoError::last_os_error()));
  // The umask can take bits away from the mode given to open; fchmod sets exactly 0600 whatever
  // the umask is.
  while (::fchmod(out.get(), 0600) != 0) {
    if (errno != EINTR) return std::unexpected(UpdateError::io(file, IoError::last_os_error()));
  }
  Sha256 checksum;
  std::vector<char> buffer(kChunk, 0);
  std::uint64_t total = 0;
  std::optional<UpdateError> failure;
  while (true) {
    if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) {
      failure = UpdateError::of(Kind::Cancelled);
      break;
    }
    auto got = body.read(std::span(buffer));
    // Going back to the top looks at cancellation again before the next read.
    if (!got && got.error().kind == IoErrorKind::Interrupted) continue;
    if (!got) {
      // A read that fails once cancellation was requested is reported as Cancelled, not as a
      // network problem.
      const bool cancelled = cancellable != nullptr && g_cancellable_is_cancelled(cancellable);
      failure = UpdateError::of(cancelled ? Kind::Cancelled : Kind::Unreachable);
      break;
    }
    if (*got == 0) break;
    total += *got;
    // Tested before writing: with a size of 1000 and 900 bytes stored, a chunk of 200 makes the
    // total 1100 and none of that chunk reaches the file.
    if (total > release.size) {
      failure = UpdateError::of(Kind::InstallerTooLarge);
      break;
    }
    if (!write_all(out.get(), buffer.data(), *got)) {
      failure = UpdateError::io(file, IoError::last_os_error());
      break;
    }
    checksum.update(buffer.data(), *got);
  }
  const std::string digest = checksum.hex();
  if (failure) return std::unexpected(std::move(*failure));
  while (::fsync(out.get()) != 0) {
    if (errno != EINTR) return std::unexpected(UpdateError::io(file, IoError::last_os_error()));
  }
  // Catches a body that ended early too: 800 of 1000 bytes passes the test in the loop but not
  // this one.
  if (total != release.size || digest != release.digest) return failed(Kind::ChecksumMismatch);
  // release() gives up ownership, so the result of close can be tested without the descriptor
  // being closed a second time.
  if (::close(out.release()) != 0) return std::unexpected(UpdateError::io(file, IoError::last_os_error()));
  return installer;
}

std::expected<std::unique_ptr<DownloadedInstaller>, UpdateError> download_installer(const HttpFetcher& fetcher,
                                                                                    const Release& release,
                                                                                    const fs::path& downloads,
                                                                                    GCancellable* cancellable) {
  // The body stays owned here while save_installer reads from it. A refusal carries its HTTP
  // status along; the other kinds need no further data.
  auto body = fetcher.fetch(release.download, cancellable);
  if (!body) {
    switch (body.error().kind) {
      case FetchFailure::Kind::Status: return std::unexpected(UpdateError::download_refused(body.error().status));
      case FetchFailure::Kind::Transport: return failed(Kind::Unreachable);
      case FetchFailure::Kind::UntrustedRedirect: return failed(Kind::UntrustedLocation);
      case FetchFailure::Kind::Cancelled: return failed(Kind::Cancelled);
    }
  }
  return save_installer(**body, release, downloads, cancellable);
}

std::expected<void, UpdateError> check_package_fields(const PackageOutput& output, const Version& version) {
  if (output.status != 0) return std::unexpected(UpdateError::package_tool_failed(kDpkgDeb, output.status));
  std::map<std::string, std::string> fields;
  std::string_view rest = output.out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // The first colon and space split the line, so a value may contain them itself. Lines without
    // them are ignored.
    if (const std::size_t colon = line.find(": "); colon != std::string_view::npos)
      fields[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 2));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  const std::map<std::string, std::string> expected{
      {"Architecture", "all"}, {"Package", "tidewell"}, {"Version", version.text()}};
  // Comparing whole maps makes the order of the lines irrelevant, but an additional or absent
  // field is a mismatch just like a wrong value.
  if (fields != expected) return failed(Kind::MetadataMismatch);
  return {};
}

// Hashes, for each file, its relative name, a zero byte and its contents: the sorted scripts
// first, then the sorted pages under their ui/ names. Changing the order, the extensions or the
// separator changes the digest of an unchanged folder.
std::expected<RuntimeIdentity, IoError> folder_fingerprint(const fs::path& folder, std::string_view version) {
  auto scripts = listed(folder, {"py"});
  if (!scripts) return std::unexpected(scripts.error());
  auto pages = listed(folder / "ui", {"py", "html", "js", "css", "svg"});
  if (!pages) return std::unexpected(pages.error());
  std::vector<std::string> names = std::move(*scripts);
  for (const std::string& page : *pages) names.push_back("ui/" + page);
  Sha256 checksum;
  char buffer[8192];
  for (const std::string& name : names) {
    checksum.update(name.data(), name.size());
    // A file name cannot contain a zero byte, so this marks where the name ends and the contents
    // begin.
    const char zero = 0;
    checksum.update(&zero, 1);
    UniqueFd fd{::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC)};
    std::optional<IoError> error;
    if (!fd) error = IoError::last_os_error();
    while (!error) {
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = IoError::last_os_error();
      if (got <= 0) break;
      checksum.update(buffer, std::size_t(got));
    }
    if (error) return std::unexpected(std::move(*error));
  }
  return RuntimeIdentity{std::string(version), kInstanceProtocol, checksum.hex()};
}

}  // namespace tw
