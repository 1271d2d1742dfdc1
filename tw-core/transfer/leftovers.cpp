/*
 * Keeps a locked record on disk for a running operation and, from records whose lock is free,
 * finds the private names that interrupted operations left behind. write_operation_record creates
 * and locks the file, and the returned object holds the lock until its destructor unlinks it.
 * scan_unfinished_leftovers tries the same lock: failing to get it means the operation still runs,
 * getting it means the owner is gone. The folders listed in such a record are then searched, and
 * the findings can be narrowed by the location functions and worded by
 * unfinished_operations_summary.
 */
#include "tw-core/transfer/leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/system_error/io_error.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Records name one folder in practice; this bounds a damaged or planted one.
constexpr std::uint64_t kRecordReadLimit = 1 << 20;

// The exact length test makes the 32 characters after the prefix a valid range and keeps prefix
// and suffix from overlapping in a short name.
bool has_token_between(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  if (name.size() != prefix.size() + 32 + suffix.size()) return false;
  return is_staging_token(name.substr(prefix.size(), 32));
}

// Looks at direct children only. A folder that cannot be listed gives no findings, and an error
// midway ends the search with those found so far.
std::vector<std::string> leftovers_in(const std::string& folder_uri) {
  std::vector<std::string> found;
  const Ref<GFile> folder = adopt(g_file_new_for_uri(folder_uri.c_str()));
  GFileEnumerator* children =
      g_file_enumerate_children(folder.get(), G_FILE_ATTRIBUTE_STANDARD_NAME,
                                G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  if (children == nullptr) return found;
  for (;;) {
    GFileInfo* info = nullptr;
    GFile* child = nullptr;
    // Both info and child belong to the enumerator and last until the next call, so neither is
    // released here. A null info marks the end.
    if (!g_file_enumerator_iterate(children, &info, &child, nullptr, nullptr) || info == nullptr)
      break;
    if (is_leftover_name(g_file_info_get_name(info))) {
      gchar* uri = g_file_get_uri(child);
      found.emplace_back(uri);
      g_free(uri);
    }
  }
  g_object_unref(children);
  return found;
}

// Reads back what write_operation_record joins. "a\nb" and "a\nb\n" both give two lines, since the
// loop stops once start reaches the size; empty text gives none.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

fs::path unfinished_operations_dir() {
  return fs::path(g_get_user_cache_dir()) / "orvalend" / "unfinished-operations";
}

bool is_leftover_name(std::string_view name) {
  // File names are plain bytes on disk; one that is not UTF-8 is never taken for a leftover.
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  return has_token_between(name, kTransferStagingPrefix, kTransferStagingSuffix) ||
         has_token_between(name, kReplacedPrefix, kReplacedSuffix);
}

std::vector<std::string> scan_unfinished_leftovers(const fs::path& record_folder,
                                                   std::span<const std::string> leave_out) {
  std::vector<std::string> result;
  struct stat st {};
  // A missing record folder ends the scan here, before ensure_private_folder is called.
  if (::lstat(record_folder.c_str(), &st) != 0 || !ensure_private_folder(record_folder))
    return result;
  std::error_code ec;
  fs::directory_iterator it(record_folder, ec);
  if (ec) return result;
  // The paths are collected first because the loop below deletes entries from the folder being
  // listed.
  std::vector<fs::path> records;
  for (const auto& entry : it) records.push_back(entry.path());
  for (const fs::path& path : records) {
    auto fd = open_private_file(path, {});
    if (!fd) continue;
    if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) continue;  // still running
    // A flock lock belongs to the open file description, which the duplicate shares. It is made
    // before the descriptor is moved into the read, so closing that one does not release the lock.
    const int raw = ::dup(fd->get());
    auto text = read_private_file(std::move(*fd), path, kRecordReadLimit);
    UniqueFd held(raw);  // keeps the lock until the record is gone
    if (text) {
      for (const std::string& folder : split_lines(*text))
        for (std::string& uri : leftovers_in(folder))
          if (std::ranges::find(result, uri) == result.end()) result.push_back(std::move(uri));
    }
    ::unlink(path.c_str());
  }
  std::vector<Ref<GFile>> in_use;
  for (const std::string& uri : leave_out) in_use.push_back(adopt(g_file_new_for_uri(uri.c_str())));
  drop_locations_in_use(result, in_use);
  return result;
}

void drop_locations_in_use(std::vector<std::string>& findings, std::span<const Ref<GFile>> in_use) {
  std::erase_if(findings, [&](const std::string& uri) {
    const Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
    return std::ranges::any_of(in_use, [&](const Ref<GFile>& used) { return g_file_equal(file.get(), used.get()); });
  });
}

std::vector<std::string> existing_locations(std::span<const std::string> uris) {
  std::vector<std::string> kept;
  for (const std::string& uri : uris) {
    const Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error);
    if (info != nullptr) g_object_unref(info);
    // Only a clear "not found" drops a location. Refused access or an unmounted drive keeps it,
    // and since links are not followed, a dangling link counts as existing.
    const bool gone = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    g_clear_error(&error);
    if (!gone) kept.push_back(uri);
  }
  return kept;
}

std::string location_display_text(std::string_view uri) {
  const Ref<GFile> file = adopt(g_file_new_for_uri(std::string(uri).c_str()));
  gchar* path = g_file_get_path(file.get());
  // A location without a local path is shown as its URI.
  std::string text = path ? path_display_text(path) : std::string(uri);
  g_free(path);
  return text;
}

std::string unfinished_operations_summary(std::span<const std::string> uris) {
  std::string items;
  // With 12 URIs, ten are listed and a last line says 2 more; with exactly 10 there is no such
  // line.
  const std::size_t shown = std::min<std::size_t>(uris.size(), 10);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) items += '\n';
    items += location_display_text(uris[i]);
  }
  if (uris.size() > 10) {
    const std::string count = std::to_string(uris.size() - 10);
    items += '\n';
    items += translate_format("…and {count} more", {{"count", count}});
  }
  return translate_format(
      "Tidewell stopped before a copy or move finished. It left these private items:\n\n"
      "{items}\n\n"
      "Inspect them before removing them: an interrupted move may have left the only copy of an "
      "item there.",
      {{"items", items}});
}

// The test spares the file when the descriptor has been moved to another record. Unlinking comes
// before the member closes the descriptor, so the name never stands there unlocked in between.
UnfinishedOperationRecord::~UnfinishedOperationRecord() {
  if (fd_) ::unlink(path_.c_str());
}

PrivateResult<UnfinishedOperationRecord> write_operation_record(
    const fs::path& record_folder, std::span<const std::string> lines) {
  if (auto folder = ensure_private_folder(record_folder); !folder)
    return std::unexpected(folder.error());
  auto token = staging_token();
  if (!token)
    return std::unexpected(private_storage_error(
        record_folder, IoError::with_text(IoErrorKind::Other, token.error().message())));
  const fs::path path = record_folder / *token;
  // O_EXCL with O_NOFOLLOW makes sure a new file is created, never an existing one or a link's
  // target opened.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(private_storage_error(path, IoError::last_os_error()));
  // From here on the record owns the file, so each early return below also unlinks it.
  UnfinishedOperationRecord record(path, std::move(fd));
  // Unlocked, the record would pass for an interrupted operation's at the next start.
  while (::flock(record.fd(), LOCK_EX) != 0)
    if (errno != EINTR) return std::unexpected(private_storage_error(path, IoError::last_os_error()));
  std::string text;
  for (const std::string& line : lines) {
    // Line feeds only separate, so a line must not contain one itself: it would be read back as
    // two folders.
    if (!text.empty()) text += '\n';
    text += line;
  }
  std::size_t written = 0;
  while (written < text.size()) {
    // A write may take only part of the text, so the loop goes on from what was written. A result
    // of 0 counts as failure, or the loop might never end.
    const ssize_t n = ::write(record.fd(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(private_storage_error(path, IoError::last_os_error()));
    written += static_cast<std::size_t>(n);
  }
  return record;
}

// The caller must hold the result for as long as the operation runs, since dropping it removes the
// record. No value also stands for a failed write, so the operation can go on without a record.
std::optional<UnfinishedOperationRecord> unfinished_operation_record(
    std::optional<std::string_view> destination_uri) {
  if (!destination_uri) return std::nullopt;
  const std::string uri(*destination_uri);
  auto record = write_operation_record(unfinished_operations_dir(), std::span(&uri, 1));
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace tw
