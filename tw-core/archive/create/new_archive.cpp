#include "tw-core/archive/create/new_archive.hpp"

#include "tw-core/archive/create/file_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/archive/create/seven_zip_writer.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Why a link is left out of a new archive: links are never followed.
LeftOutKind link_kind(const fs::path& path) {
  std::error_code error;
  const fs::path target = fs::canonical(path, error);
  if (error) return LeftOutKind::BrokenLink;
  if (!fs::is_directory(target, error)) return LeftOutKind::Link;
  const fs::path parent = fs::canonical(path.parent_path(), error);
  if (error) return LeftOutKind::Link;
  // A folder that holds the link: its path is the start of the link's own folder.
  auto [end, unused] = std::ranges::mismatch(target, parent);
  return end == target.end() ? LeftOutKind::EnclosingLink : LeftOutKind::Link;
}

std::string valid_name(const std::string& name) {
  gchar* valid = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

// Notes a local item (a folder with everything inside it) under `name`; links, special files
// and names that are not text are left out with their reason, never followed.
std::expected<void, ArchiveError> gather_tree(GatheredItems& gathering, GCancellable* cancellable, const fs::path& path, const std::string& name) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ArchiveError::of(ArchiveError::Kind::Cancelled));
  if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) {
    gathering.left_out.push_back({valid_name(name), LeftOutKind::InvalidName});
    return {};
  }
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(archive_error_from_io_failure(IoError::last_os_error()));
  const bool folder = S_ISDIR(st.st_mode);
  if (!folder && !S_ISREG(st.st_mode)) {
    gathering.left_out.push_back({name, S_ISLNK(st.st_mode) ? link_kind(path) : LeftOutKind::SpecialFile});
    return {};
  }
  if (gathering.entries.size() >= kMaxCreationEntries) return std::unexpected(ArchiveError::of(ArchiveError::Kind::TooManyItems));
  const std::uint64_t size = folder ? 0 : static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  gathering.entries.push_back(
      {name, path, {name, st.st_mtime, static_cast<std::uint32_t>(st.st_mode & 0777)}, size, folder});
  gathering.total_size += size;
  if (!folder) return {};
  std::error_code error;
  std::vector<fs::path> children;
  for (const auto& entry : fs::directory_iterator(path, error)) children.push_back(entry.path());
  if (error) return std::unexpected(archive_error_from_io_failure(IoError::from_errno(error.value())));
  std::ranges::sort(children);
  for (const fs::path& child : children)
    if (auto added = gather_tree(gathering, cancellable, child, name + "/" + child.filename().string()); !added)
      return added;
  return {};
}

// The gathered entries as a 7z archive into the new file, which the writer seeks in.
template <typename EachEntry>
std::expected<void, ArchiveError> write_7z_entries(int fd, int level, GCancellable* cancellable,
                                                   const EachEntry& each_entry) {
  auto writer = open_7z_writer(seven_zip_fd_output(fd), true, level);
  if (!writer) return std::unexpected(writer.error());
  auto written = each_entry(
      [&](const GatheredEntry& entry) { return add_gathered_7z_entry(*writer, entry, cancellable); });
  if (!written) return written;
  return finish_7z(*writer);
}

std::string file_uri_of(const std::string& path) {
  gchar* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = text != nullptr ? text : path;
  g_free(text);
  return out;
}

}  // namespace

std::expected<GatheredItems, ArchiveError> gather_local_items(
    const std::vector<std::pair<std::string, std::filesystem::path>>& sources, GCancellable* cancellable) {
  GatheredItems gathering;
  for (const auto& [item_name, path] : sources)
    if (auto gathered = gather_tree(gathering, cancellable, path, item_name); !gathered)
      return std::unexpected(gathered.error());
  return gathering;
}

std::expected<void, ArchiveError> add_gathered_7z_entry(SevenZipWriter& writer, const GatheredEntry& entry,
                                                        GCancellable* cancellable) {
  if (entry.folder) return add_7z_folder(writer, entry.name, entry.facts.modified, entry.facts.mode);
  // The item is opened without following a link that took its place since it was gathered.
  const int source = ::open(entry.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (source < 0) return std::unexpected(archive_error_from_io_failure(IoError::last_os_error()));
  MemberFeed feed = [source](std::span<std::uint8_t> buffer) -> long long {
    ssize_t n = 0;
    while ((n = ::read(source, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
    }
    return n;
  };
  auto added = add_7z_file(writer, entry.name, entry.facts.modified, entry.facts.mode, feed, entry.size, cancellable);
  ::close(source);
  return added;
}

std::expected<void, std::string> write_gathered_entry(ArchiveWriter& writer, const GatheredEntry& entry) {
  if (entry.folder) return writer.add_folder(entry.facts);
  // The item is opened without following a link that took its place since it was gathered.
  const int fd = ::open(entry.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(translate("A file could not be read."));
  MemberFeed source = [fd](std::span<std::uint8_t> buffer) -> long long {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    return n;
  };
  auto added = writer.add_file(entry.facts, source, entry.size);
  ::close(fd);
  return added;
}

std::string compressing_text(const CreationStep& step) {
  return fill_placeholders(translate("Compressing {name} ({number}/{count})"),
                           {{"name", step.name}, {"number", std::to_string(step.number)},
                            {"count", std::to_string(step.count)}});
}

std::expected<std::vector<LeftOutItem>, std::string> write_new_archive(
    const std::vector<std::pair<std::string, fs::path>>& sources, const std::string& target_path,
    ArchiveFormat format, StreamCompression compression, int level, GCancellable* cancellable,
    const EntryHook& before_entry) {
  if (sources.empty()) return std::unexpected(ArchiveError::of(ArchiveError::Kind::NothingToCompress).message());
  // Two top items of one name would make members that no extraction takes.
  std::set<std::string> names;
  for (const auto& [item_name, path] : sources)
    if (!names.insert(item_name).second)
      return std::unexpected(ArchiveError::of(ArchiveError::Kind::DuplicateSourceNames).message());
  // Everything is found before the file is made: a refusal leaves nothing behind.
  auto gathered = gather_local_items(sources, cancellable);
  if (!gathered) return std::unexpected(gathered.error().message());
  GatheredItems& gathering = *gathered;
  if (gathering.entries.empty())
    return std::unexpected(ArchiveError::of(ArchiveError::Kind::NothingToCompress).message());
  auto written = write_gathered_archive(std::move(gathering), target_path, format, compression, level, cancellable,
                                        before_entry);
  if (!written) return std::unexpected(written.error().message());
  return std::move(*written);
}

std::expected<std::vector<LeftOutItem>, ArchiveError> write_gathered_archive(
    GatheredItems gathering, const std::string& target_path, ArchiveFormat format, StreamCompression compression,
    int level, GCancellable* cancellable, const EntryHook& before_entry) {
  using Kind = ArchiveError::Kind;
  const auto os_failure = [](int number) { return archive_error_from_io_failure(IoError::from_errno(number)); };
  if (gathering.entries.empty()) return std::unexpected(ArchiveError::of(Kind::NothingToCompress));
  const int fd = ::open(target_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno == EEXIST ? ArchiveError::of(Kind::OutputExists) : os_failure(errno));
  struct stat st{};
  const std::optional<ItemIdentity> written = ::fstat(fd, &st) == 0 ? std::optional(identity_of(st)) : std::nullopt;
  std::vector<LeftOutItem>& left_out = gathering.left_out;
  CreationStep step{{}, 0, gathering.entries.size(), 0, gathering.total_size};
  // Each entry in turn, announced first; the first failure ends the walk.
  auto each_entry = [&](const auto& write_one) -> std::expected<void, ArchiveError> {
    for (const GatheredEntry& entry : gathering.entries) {
      step.name = entry.name;
      ++step.number;
      if (before_entry) before_entry(step);
      if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ArchiveError::of(Kind::Cancelled));
      if (auto one = write_one(entry); !one) return one;
      step.bytes_done += entry.size;
    }
    return {};
  };
  std::expected<void, ArchiveError> result;
  if (format == ArchiveFormat::SevenZip) {
    result = write_7z_entries(fd, level, cancellable, each_entry);
  } else {
    FileOutput file(fd);
    // A TAR named for compression goes through its compressor; ZIP compresses each member.
    CompressedSink output(compression, level, [&file](std::span<const std::uint8_t> bytes) { return file.write(bytes); });
    ArchiveWriter writer(format, output.as_sink(), level);
    const auto as_error = [](std::expected<void, std::string> done) -> std::expected<void, ArchiveError> {
      if (!done) return std::unexpected(ArchiveError::text(std::move(done.error())));
      return {};
    };
    result = each_entry([&](const GatheredEntry& entry) { return as_error(write_gathered_entry(writer, entry)); });
    if (result) result = as_error(writer.finish());
    if (result && !(output.finish() && file.flush())) result = std::unexpected(os_failure(errno != 0 ? errno : EIO));
  }
  const bool synced = ::fsync(fd) == 0;
  const int sync_error = errno;
  const bool closed = ::close(fd) == 0;
  if (result && (!synced || !closed)) result = std::unexpected(os_failure(!synced ? sync_error : errno));
  const auto not_told_apart = [] {
    return NodeError::failed(translate("The new archive could not be told apart from another item, so it was left in place."));
  };
  const std::string target_uri = file_uri_of(target_path);
  // Whatever is under the name now is checked to be the file written, before it is kept or removed.
  struct stat now_st{};
  const bool now_known = ::lstat(target_path.c_str(), &now_st) == 0;
  const int now_error = errno;
  if (result) {
    if (written && (!now_known || identity_of(now_st) != *written))
      return std::unexpected(ArchiveError::from_operation(
          NodeError::failed(translate("The new archive was moved or replaced while it was written. Nothing was removed."))));
    std::ranges::sort(left_out, {}, &LeftOutItem::name);
    return left_out;
  }
  ArchiveError cause = std::move(result.error());
  if (!written) return std::unexpected(ArchiveError::left_behind(Kind::CreationLeftovers, std::move(cause), target_uri, not_told_apart()));
  if (!now_known) {
    if (now_error == ENOENT) return std::unexpected(std::move(cause));
    return std::unexpected(ArchiveError::left_behind(Kind::CreationLeftovers, std::move(cause), target_uri,
                                                     io_error_user_text(IoError::from_errno(now_error))));
  }
  // Another item under the name is somebody else's.
  if (identity_of(now_st) != *written) return std::unexpected(std::move(cause));
  if (::unlink(target_path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(ArchiveError::left_behind(Kind::CreationLeftovers, std::move(cause), target_uri,
                                                     io_error_user_text(IoError::last_os_error())));
  return std::unexpected(std::move(cause));
}

}  // namespace tw
