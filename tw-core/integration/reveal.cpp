/*
 * Installs, checks and removes the small set of files that registers the program for Show in
 * folder requests. A RevealRegistration lists those files with their exact contents, and
 * check_managed_file compares the disk with it; installing and removing both act on that verdict.
 * Installation looks at every file first, then saves the earlier state in a JSON record, and only
 * then writes, so a refusal leaves the disk untouched. Removal deletes the files that still match
 * and takes the record away last.
 */
#include "tw-core/integration/reveal.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>

#include "tw-core/icon_files/bounded_file.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = ".orvalend-";

// The program's own files are a few lines each.
constexpr std::uint64_t kManagedFileLimit = 65536;

// Ownership is decided by comparing these bytes, here and in the texts below. After any edit, a
// file installed with the earlier text counts as Different: install_reveal refuses to replace it
// and remove_reveal leaves it in place.
constexpr std::string_view kServiceFile =
    "# Managed by Orvalend: file-manager-integration v1\n"
    "[D-BUS Service]\n"
    "Name=org.freedesktop.FileManager1\n"
    "Exec=/usr/bin/tidewell --filemanager-service\n";

constexpr std::string_view kAutostartEntry =
    "# Managed by Orvalend: file-manager-integration v1\n"
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Orvalend Show in Folder integration\n"
    "Comment=Handle explicit file-reveal requests without opening a window at login\n"
    "Exec=/usr/bin/tidewell --filemanager-service\n"
    "Icon=io.orvalend.Development\n"
    "NoDisplay=true\n"
    "X-GNOME-Autostart-enabled=true\n";

constexpr std::string_view kFlatpakNote =
    "# Managed by Orvalend: file-manager-integration v1\n"
    "# Show in folder is enabled inside the Flatpak: the running app answers\n"
    "# org.freedesktop.FileManager1, and the Background portal starts it at login.\n";

RevealError io_at(const fs::path& path, IoError io) { return RevealError{RevealError::Kind::Io, path, std::move(io)}; }

// A system error keeps its own IoError; the other storage errors survive only as message text of
// kind Other.
RevealError storage_error(const fs::path& path, const PrivateStorageError& error) {
  if (const auto* system = std::get_if<PrivateStorageError::System>(&error.value)) return io_at(path, system->error);
  return io_at(path, IoError::with_text(IoErrorKind::Other, error.message()));
}

// The parent folders are created first, and folders that already exist are no error. A failure
// there is reported with the folder's path, a failed write with the file's.
RevealResult<void> write_managed(const fs::path& path, std::string_view contents) {
  std::error_code made;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), made);
  if (made) return std::unexpected(io_at(path.parent_path(), IoError::from_errno(made.value())));
  if (auto written = write_data_file_atomically(path, kTemporaryPrefix, contents); !written)
    return std::unexpected(storage_error(path, written.error()));
  return {};
}

// Removed, or already gone.
RevealResult<void> remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(io_at(path, IoError::last_os_error()));
  return {};
}

}  // namespace

RevealRegistration RevealRegistration::for_host(const fs::path& settings_folder, const fs::path& data_folder,
                                                const fs::path& config_folder) {
  return RevealRegistration{
      settings_folder / "reveal-integration.json",
      {ManagedFile{data_folder / "dbus-1" / "services" / "org.freedesktop.FileManager1.service", std::string(kServiceFile)},
       ManagedFile{config_folder / "autostart" / "io.orvalend.FileManager1.desktop", std::string(kAutostartEntry)}}};
}

RevealRegistration RevealRegistration::for_flatpak(const fs::path& settings_folder) {
  return RevealRegistration{settings_folder / "reveal-integration.json",
                            {ManagedFile{settings_folder / "reveal-integration.flatpak", std::string(kFlatpakNote)}}};
}

// The GLib data and configuration folders are used only on the host; in a Flatpak the single file
// stays in the settings folder.
RevealRegistration RevealRegistration::for_session(const fs::path& settings_folder, bool in_flatpak) {
  return in_flatpak ? for_flatpak(settings_folder)
                    : for_host(settings_folder, g_get_user_data_dir(), g_get_user_config_dir());
}

RevealResult<ManagedFileState> check_managed_file(const ManagedFile& file) {
  struct stat info{};
  // lstat looks at the link itself, so a link whose target is gone is still a Link and not
  // Missing.
  if (::lstat(file.path.c_str(), &info) != 0) {
    if (errno == ENOENT) return ManagedFileState::Missing;
    return std::unexpected(io_at(file.path, IoError::last_os_error()));
  }
  if (S_ISLNK(info.st_mode)) return ManagedFileState::Link;
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kManagedFileLimit)
    return ManagedFileState::Different;
  auto opened = BoundedFile::open(file.path.string());
  if (!opened) {
    // Replaced by something else since the look above.
    if (opened.error().kind == BoundedFileError::NotRegular) return ManagedFileState::Different;
    return std::unexpected(io_at(file.path, IoError::with_text(IoErrorKind::Other, opened.error().text)));
  }
  // The file may have been replaced or have grown between the lstat and the open, so the limit is
  // applied again to what was opened, before memory is taken for it.
  if (opened->size() > kManagedFileLimit) return ManagedFileState::Different;
  auto bytes = opened->read_exact_at(0, static_cast<std::size_t>(opened->size()));
  if (!bytes) return std::unexpected(io_at(file.path, IoError::with_text(IoErrorKind::Other, bytes.error().text)));
  // The files are text: bytes that are not UTF-8 are a failed read, reported with the path.
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::unexpected(
        io_at(file.path, IoError::with_text(IoErrorKind::InvalidData, "stream did not contain valid UTF-8")));
  return text == file.contents ? ManagedFileState::Current : ManagedFileState::Different;
}

// A file that cannot be checked counts as not current, and its error is dropped.
bool all_managed_files_current(std::span<const ManagedFile> files) {
  for (const ManagedFile& file : files) {
    auto state = check_managed_file(file);
    if (!state || *state != ManagedFileState::Current) return false;
  }
  return true;
}

// Success leaves two cases for undoing a write: nullopt means delete the file, a string means
// write it back. That string equals the program's own contents, because a file with other bytes
// ends in Foreign.
RevealResult<std::optional<std::string>> managed_file_change(const ManagedFile& file) {
  auto state = check_managed_file(file);
  if (!state) return std::unexpected(std::move(state.error()));
  switch (*state) {
    case ManagedFileState::Missing: return std::nullopt;
    case ManagedFileState::Current: return file.contents;
    case ManagedFileState::Different: return std::unexpected(RevealError{RevealError::Kind::Foreign, file.path, {}});
    case ManagedFileState::Link: break;
  }
  return std::unexpected(RevealError{RevealError::Kind::Symlink, file.path, {}});
}

bool reveal_is_installed(const RevealRegistration& registration) {
  return all_managed_files_current(registration.files);
}

// Nothing is written until every file has passed the check. `snapshot` runs parallel to
// registration.files, and the undo step relies on the shared index.
RevealResult<void> install_reveal(const RevealRegistration& registration) {
  std::vector<std::optional<std::string>> snapshot;
  for (const ManagedFile& file : registration.files) {
    auto change = managed_file_change(file);
    if (!change) return std::unexpected(std::move(change.error()));
    snapshot.push_back(std::move(*change));
  }
  // The state before the first installation, kept across later ones.
  struct stat info{};
  // A record that is already there stays as it is; otherwise a second installation would save the
  // program's own files as the earlier state.
  if (::lstat(registration.record.c_str(), &info) != 0) {
    std::map<std::string, std::optional<std::string>> previous;  // paths in byte order
    for (std::size_t i = 0; i < registration.files.size(); ++i)
      previous[registration.files[i].path.string()] = snapshot[i];
    nlohmann::json members = nlohmann::json::object();
    // A file that was missing is stored as null. With one missing file at /a, the record reads
    // {"previous":{"/a":null}}.
    for (const auto& [path, contents] : previous) members[path] = contents ? nlohmann::json(*contents) : nlohmann::json();
    const std::string text = nlohmann::json{{"previous", members}}.dump();
    // The record goes to disk before the first managed file, so if it cannot be saved, none of
    // them has been changed.
    if (auto written = write_managed(registration.record, text); !written) return written;
  }
  for (std::size_t n = 0; n < registration.files.size(); ++n) {
    auto written = write_managed(registration.files[n].path, registration.files[n].contents);
    if (written) continue;
    // Only the files before the failed one are put back. If the second of two fails, n is 1 and
    // just the first is restored or deleted. Errors while undoing are ignored, so the caller gets
    // the write error that started it.
    for (std::size_t i = 0; i < n; ++i) {
      const fs::path& path = registration.files[i].path;
      if (snapshot[i]) (void)write_managed(path, *snapshot[i]);
      else (void)remove_file(path);
    }
    return written;
  }
  return {};
}

// Files go one at a time, and an error stops the loop with the earlier ones already deleted.
// Calling again is fine, as those are then Missing and passed over.
RevealResult<std::vector<fs::path>> remove_reveal(const RevealRegistration& registration) {
  std::vector<fs::path> kept;
  for (const ManagedFile& file : registration.files) {
    auto state = check_managed_file(file);
    if (!state) return std::unexpected(std::move(state.error()));
    switch (*state) {
      case ManagedFileState::Current:
        if (auto removed = remove_file(file.path); !removed) return std::unexpected(std::move(removed.error()));
        break;
      case ManagedFileState::Different:
      case ManagedFileState::Link: kept.push_back(file.path); break;
      case ManagedFileState::Missing: break;
    }
  }
  // Removed last, so an error above leaves the record in place. It goes even when some paths were
  // kept.
  if (auto removed = remove_file(registration.record); !removed) return std::unexpected(std::move(removed.error()));
  return kept;
}

}  // namespace tw
