#include "tw-core/archive/create/new_archive.hpp"

#include "tw-core/archive/create/file_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "tw-core/archive/archive_error.hpp"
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

std::string too_many() { return ArchiveError::of(ArchiveError::Kind::TooManyItems).message(); }

// Notes a local item (a folder with everything inside it) under `name`; links, special files
// and names that are not text are left out with their reason, never followed.
std::expected<void, std::string> gather_tree(GatheredItems& gathering, GCancellable* cancellable, const fs::path& path, const std::string& name) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(translate("Operation cancelled."));
  if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) {
    gathering.left_out.push_back({valid_name(name), LeftOutKind::InvalidName});
    return {};
  }
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(translate("A file could not be read."));
  const bool folder = S_ISDIR(st.st_mode);
  if (!folder && !S_ISREG(st.st_mode)) {
    gathering.left_out.push_back({name, S_ISLNK(st.st_mode) ? link_kind(path) : LeftOutKind::SpecialFile});
    return {};
  }
  if (gathering.entries.size() >= kMaxCreationEntries) return std::unexpected(too_many());
  const std::uint64_t size = folder ? 0 : static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  gathering.entries.push_back(
      {name, path, {name, st.st_mtime, static_cast<std::uint32_t>(st.st_mode & 0777)}, size, folder});
  gathering.total_size += size;
  if (!folder) return {};
  std::error_code error;
  std::vector<fs::path> children;
  for (const auto& entry : fs::directory_iterator(path, error)) children.push_back(entry.path());
  if (error) return std::unexpected(translate("A folder could not be read."));
  std::ranges::sort(children);
  for (const fs::path& child : children)
    if (auto added = gather_tree(gathering, cancellable, child, name + "/" + child.filename().string()); !added)
      return added;
  return {};
}

std::expected<void, std::string> as_text(std::expected<void, ArchiveError> result) {
  if (!result) return std::unexpected(result.error().message());
  return {};
}

// The gathered entries as a 7z archive into the new file, which the writer seeks in.
template <typename EachEntry>
std::expected<void, std::string> write_7z_entries(int fd, int level, GCancellable* cancellable,
                                                  const EachEntry& each_entry) {
  auto writer = open_7z_writer(seven_zip_fd_output(fd), true, level);
  if (!writer) return std::unexpected(writer.error().message());
  auto written = each_entry([&](const GatheredEntry& entry) -> std::expected<void, std::string> {
    if (entry.folder) return as_text(add_7z_folder(*writer, entry.name, entry.facts.modified, entry.facts.mode));
    const int source = ::open(entry.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) return std::unexpected(translate("A file could not be read."));
    MemberFeed feed = [source](std::span<std::uint8_t> buffer) -> long long {
      ssize_t n = 0;
      while ((n = ::read(source, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
      }
      return n;
    };
    auto added = add_7z_file(*writer, entry.name, entry.facts.modified, entry.facts.mode, feed, entry.size, cancellable);
    ::close(source);
    return as_text(std::move(added));
  });
  if (!written) return written;
  return as_text(finish_7z(*writer));
}

std::optional<ItemIdentity> identity_at(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

}  // namespace

std::expected<GatheredItems, std::string> gather_local_items(
    const std::vector<std::pair<std::string, std::filesystem::path>>& sources, GCancellable* cancellable) {
  GatheredItems gathering;
  for (const auto& [item_name, path] : sources)
    if (auto gathered = gather_tree(gathering, cancellable, path, item_name); !gathered)
      return std::unexpected(gathered.error());
  return gathering;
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
  if (!gathered) return std::unexpected(gathered.error());
  GatheredItems& gathering = *gathered;
  if (gathering.entries.empty())
    return std::unexpected(ArchiveError::of(ArchiveError::Kind::NothingToCompress).message());
  const int fd = ::open(target_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    return std::unexpected(errno == EEXIST ? ArchiveError::of(ArchiveError::Kind::OutputExists).message()
                                           : translate("The archive could not be written."));
  struct stat st{};
  const std::optional<ItemIdentity> written = ::fstat(fd, &st) == 0 ? std::optional(identity_of(st)) : std::nullopt;
  std::vector<LeftOutItem>& left_out = gathering.left_out;
  CreationStep step{{}, 0, gathering.entries.size(), 0, gathering.total_size};
  // Each entry in turn, announced first; the first failure ends the walk.
  auto each_entry = [&](const auto& write_one) -> std::expected<void, std::string> {
    for (const GatheredEntry& entry : gathering.entries) {
      step.name = entry.name;
      ++step.number;
      if (before_entry) before_entry(step);
      if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(translate("Operation cancelled."));
      if (auto written = write_one(entry); !written) return written;
      step.bytes_done += entry.size;
    }
    return {};
  };
  std::expected<void, std::string> result;
  if (format == ArchiveFormat::SevenZip) {
    result = write_7z_entries(fd, level, cancellable, each_entry);
  } else {
    FileOutput file(fd);
    // A TAR named for compression goes through its compressor; ZIP compresses each member.
    CompressedSink output(compression, level, [&file](std::span<const std::uint8_t> bytes) { return file.write(bytes); });
    ArchiveWriter writer(format, output.as_sink(), level);
    result = each_entry([&writer](const GatheredEntry& entry) { return write_gathered_entry(writer, entry); });
    if (result) result = writer.finish();
    if (result && !(output.finish() && file.flush())) result = std::unexpected(translate("The archive could not be written."));
  }
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (result && (!synced || !closed)) result = std::unexpected(translate("The archive could not be written."));
  // Whatever is under the name now is checked to be the file written, before it is kept or removed.
  const auto now = identity_at(target_path);
  if (result) {
    if (written && now != written)
      return std::unexpected(translate("The new archive was moved or replaced while it was written. Nothing was removed."));
    std::ranges::sort(left_out, {}, &LeftOutItem::name);
    return left_out;
  }
  if (written && now == written) ::unlink(target_path.c_str());
  return std::unexpected(result.error());
}

}  // namespace tw
