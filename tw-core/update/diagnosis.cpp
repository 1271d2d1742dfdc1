#include "tw-core/update/diagnosis.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include "tw-core/icon_files/bounded_file.hpp"

namespace tw {

namespace {

// The program's own files are a few lines each.
constexpr std::uint64_t kManagedFileLimit = 65536;

}  // namespace

ManagedFolders managed_folders(std::string app_config) {
  return ManagedFolders{std::move(app_config), g_get_user_config_dir(), g_get_user_data_dir()};
}

std::expected<ManagedFileState, ManagedFileFailure> check_managed_file(const ManagedFile& file) {
  struct stat st {};
  if (::lstat(file.path.c_str(), &st) != 0) {
    if (errno == ENOENT) return ManagedFileState::Missing;
    return std::unexpected(ManagedFileFailure{file.path, IoError::last_os_error()});
  }
  if (S_ISLNK(st.st_mode)) return ManagedFileState::Link;
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kManagedFileLimit)
    return ManagedFileState::Different;
  auto opened = BoundedFile::open(file.path.string());
  if (!opened) {
    if (opened.error().kind == BoundedFileError::NotRegular) return ManagedFileState::Different;
    return std::unexpected(
        ManagedFileFailure{file.path, IoError::with_text(IoErrorKind::Other, opened.error().text)});
  }
  if (opened->size() > kManagedFileLimit) return ManagedFileState::Different;
  auto bytes = opened->read_exact_at(0, static_cast<std::size_t>(opened->size()));
  if (!bytes)
    return std::unexpected(ManagedFileFailure{file.path, IoError::with_text(IoErrorKind::Other, bytes.error().text)});
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::unexpected(ManagedFileFailure{file.path, IoError::of_kind(IoErrorKind::InvalidData)});
  return text == file.content ? ManagedFileState::Current : ManagedFileState::Different;
}

bool all_managed_files_current(std::span<const ManagedFile> files) {
  for (const ManagedFile& file : files) {
    auto state = check_managed_file(file);
    if (!state || *state != ManagedFileState::Current) return false;
  }
  return true;
}

}  // namespace tw
