/*
 * Keeps two kinds of record in a private state folder: one JSON object with an entry per standard
 * folder, and randomly named copies of user-dirs.dirs. A change reads the whole object, replaces
 * one entry and writes everything back, so two changes at once could lose one. There is no lock
 * here; FolderRelocation::apply holds its own around both writers. It takes the backup before the
 * setting changes and passes that path to the history once the change has held.
 */
#include "tw-core/folder_locations/history.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>

#include <glib.h>

#include "tw-core/folder_locations/relocation.hpp"

namespace tw {

namespace {

namespace fs = std::filesystem;

// Seconds since 1970 with a fraction: 1700000000 s and 500000000 ns give 1700000000.5. A failed
// clock or a time before 1970 gives 0.
double changed_at() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

PrivateResult<std::string> random_hex(const fs::path& folder) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(private_storage_error(folder, IoError::last_os_error()));
  UniqueFd file(fd);
  unsigned char bytes[16];
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so the next one continues at `got`. End of file is
  // an error, or the loop would never finish.
  while (got < sizeof bytes) {
    const ssize_t n = ::read(file.get(), bytes + got, sizeof bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(private_storage_error(folder, IoError::last_os_error()));
    if (n == 0) return std::unexpected(private_storage_error(folder, IoError::of_kind(IoErrorKind::UnexpectedEof)));
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High half first, two digits for every byte: 0x0A gives "0a", and 16 bytes always give 32
    // characters.
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace

nlohmann::json read_location_history(const fs::path& state_folder) {
  const fs::path path = state_folder / kLocationHistoryFile;
  auto file = open_private_file(path, PrivateOpenOptions{});
  if (!file) return nlohmann::json::object();
  auto text = read_private_file(std::move(*file), path, kLocationHistoryLimit);
  if (!text) return nlohmann::json::object();
  nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
  // Valid JSON may still be an array or a number, and setting a member by key on those throws in
  // record_location_change.
  if (value.is_discarded() || !value.is_object()) return nlohmann::json::object();
  return value;
}

std::optional<fs::path> previous_location(const fs::path& state_folder, StandardFolderKind kind) {
  const nlohmann::json history = read_location_history(state_folder);
  const auto entry = history.find(std::string(standard_folder_key(kind)));
  if (entry == history.end() || !entry->is_object()) return std::nullopt;
  const auto previous = entry->find("previous");
  if (previous == entry->end() || !previous->is_string()) return std::nullopt;
  return fs::path(previous->get<std::string>());
}

// After a damaged history this writes a new one holding just this entry, since the read then gives
// an empty object.
PrivateResult<void> record_location_change(const fs::path& state_folder, const RelocationPlan& plan, const fs::path& backup) {
  nlohmann::json history = read_location_history(state_folder);
  history[std::string(standard_folder_key(plan.kind))] = {
      {"backup", path_display_text(backup)},
      {"changedAt", changed_at()},
      {"path", path_display_text(plan.path)},
      {"previous", path_display_text(plan.previous)},
  };
  // Paths are bytes and may not be UTF-8; by default dump would throw on them, while `replace`
  // writes U+FFFD instead.
  const std::string text = history.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto made = ensure_private_folder(state_folder); !made) return made;
  return write_data_file_atomically(state_folder / kLocationHistoryFile, ".locations-", text);
}

PrivateResult<fs::path> backup_user_dirs(const fs::path& state_folder, const fs::path& user_dirs) {
  const fs::path folder = state_folder / kLocationBackupsFolder;
  if (auto made = ensure_private_folder(state_folder); !made) return std::unexpected(made.error());
  if (auto made = ensure_private_folder(folder); !made) return std::unexpected(made.error());
  std::string content;
  gchar* bytes = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (g_file_get_contents(user_dirs.c_str(), &bytes, &length, &error)) {
    content.assign(bytes, length);
    g_free(bytes);
  } else {
    // A missing file is no failure: the backup is then written empty, and the caller still gets a
    // path.
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    IoError failure = IoError::from_gerror(error);
    g_error_free(error);
    if (!missing) return std::unexpected(private_storage_error(user_dirs, std::move(failure)));
  }
  // A fresh name for each call keeps earlier backups from being overwritten.
  auto name = random_hex(folder);
  if (!name) return std::unexpected(name.error());
  const fs::path backup = folder / ("user-dirs-" + *name + ".dirs");
  if (auto written = write_data_file_atomically(backup, ".user-dirs-", content); !written)
    return std::unexpected(written.error());
  return backup;
}

}  // namespace tw
