#include "tw-core/archive/edit/edit.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <set>

#include "tw-core/archive/archive_extract.hpp"
#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/create/compressed_sink.hpp"
#include "tw-core/archive/create/file_output.hpp"
#include "tw-core/archive/create/new_archive.hpp"
#include "tw-core/archive/create/seven_zip_writer.hpp"
#include "tw-core/archive/edit/member_writers.hpp"
#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/opened_archive.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/file_name.hpp"

namespace tw {
namespace {

using Failure = std::unexpected<ArchiveError>;
using Kind = ArchiveError::Kind;

ArchiveError os_error(int number) { return archive_error_from_io_failure(IoError::from_errno(number)); }

std::optional<ArchiveIdentity> identity_at(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ArchiveIdentity{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_dev, st.st_ino, st.st_size};
}

bool same_file(const std::string& path, const ItemIdentity& identity) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && ItemIdentity{st.st_dev, st.st_ino} == identity;
}

std::string file_uri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri != nullptr ? uri : path;
  g_free(uri);
  return out;
}

// A member's path without its folder mark.
std::string bare(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return std::string(path);
}

bool at_or_under(std::string_view path, std::string_view top) {
  return path == top || (path.size() > top.size() && path.starts_with(top) && path[top.size()] == '/');
}

std::string parent_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// One entry of the new archive: a kept member under its (maybe new) path, a new folder, or an
// added item.
struct Planned {
  std::optional<std::size_t> member;
  std::string path;  // without a trailing "/"
  bool folder = false;
  std::optional<std::size_t> added;  // into the gathered items
};

std::expected<std::vector<Planned>, ArchiveError> build_edit_plan(
    const OpenedArchive& archive, const ArchiveEdit& edit, const GatheredItems& added,
    std::vector<std::string>& changed) {
  const auto& members = archive.members();
  std::vector<Planned> out;
  const auto exists = [&](std::string_view path) {
    for (const ArchiveMember& m : members)
      if (at_or_under(bare(m.path), path)) return true;
    return false;
  };
  for (const std::string& path : edit.paths)
    if (edit.kind != EditKind::NewFolder && edit.kind != EditKind::Add && (path.empty() || !exists(path)))
      return Failure(ArchiveError::of(Kind::EditMemberGone));
  if (edit.kind == EditKind::Add) {
    if (edit.paths.size() != 1) return Failure(ArchiveError::of(Kind::EditMemberGone));
    if (!edit.paths[0].empty() && !exists(edit.paths[0])) return Failure(ArchiveError::of(Kind::EditMemberGone));
    // Only the chosen items' own names can meet members; what is inside them is new.
    for (const GatheredEntry& entry : added.entries) {
      if (parent_of(entry.name) != edit.paths[0]) continue;
      if (exists(entry.name)) {
        const std::size_t slash = entry.name.rfind('/');
        return Failure(ArchiveError::with_name(
            Kind::EditNameTaken, slash == std::string::npos ? entry.name : entry.name.substr(slash + 1)));
      }
      changed.push_back(entry.name);
    }
  } else if (edit.kind != EditKind::Remove) {
    if (auto valid = validate_file_name(edit.new_name); !valid) return Failure(ArchiveError::text(valid.error()));
    if (edit.paths.size() != 1) return Failure(ArchiveError::of(Kind::EditMemberGone));
    const std::string holder = edit.kind == EditKind::NewFolder ? edit.paths[0] : parent_of(edit.paths[0]);
    if (edit.kind == EditKind::NewFolder && !holder.empty() && !exists(holder))
      return Failure(ArchiveError::of(Kind::EditMemberGone));
    const std::string target = holder.empty() ? edit.new_name : holder + "/" + edit.new_name;
    if (exists(target)) return Failure(ArchiveError::with_name(Kind::EditNameTaken, edit.new_name));
    changed.push_back(target);
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ArchiveMember& m = members[i];
    std::string path = bare(m.path);
    const bool folder = m.path.ends_with('/');
    if (edit.kind == EditKind::Remove &&
        std::ranges::any_of(edit.paths, [&](const std::string& p) { return at_or_under(path, p); }))
      continue;
    if (edit.kind == EditKind::Rename && at_or_under(path, edit.paths[0]))
      path = changed[0] + path.substr(edit.paths[0].size());
    out.push_back({i, std::move(path), folder, std::nullopt});
  }
  if (edit.kind == EditKind::NewFolder) out.push_back({std::nullopt, changed[0], true, std::nullopt});
  for (std::size_t i = 0; i < added.entries.size(); ++i)
    out.push_back({std::nullopt, added.entries[i].name, added.entries[i].folder, i});
  return out;
}

// Members an edit cannot carry over faithfully refuse the edit before anything is written.
std::expected<void, ArchiveError> check_archive_editable(const OpenedArchive& archive) {
  if (const auto* tar = std::get_if<TarListing>(&archive.reader)) {
    // A TAR header holds 32 bytes of an owner name, and sparse data would be written out as
    // the packed bytes.
    const bool long_owner = std::ranges::any_of(tar->owners, [](const TarOwner& owner) {
      return owner.user_name.size() > 32 || owner.group_name.size() > 32;
    });
    if (long_owner || tar->sparse) return Failure(ArchiveError::of(Kind::EditCannotKeep));
  }
  for (const ArchiveMember& m : archive.members()) {
    if ((m.flags & 0x01) != 0) return Failure(ArchiveError::of(Kind::EditEncrypted));
    // A name the reader had to change would be written under the changed name.
    if (m.path.empty() || m.path != m.stored_path) return Failure(ArchiveError::of(Kind::EditCannotKeep));
    if (m.path.ends_with('/')) continue;
    const std::uint32_t type = (m.external_attributes >> 16) & 0170000;
    // 7z attributes carry a UNIX type only where they say so.
    const bool unix_made = (m.version_made_by >> 8) == 3 || archive.kind() == OpenedArchive::Kind::SevenZip;
    if (unix_made && type != 0 && type != 0100000) return Failure(ArchiveError::of(Kind::EditCannotKeep));
  }
  if (const auto* links = archive.link_targets(); links != nullptr && !links->empty())
    return Failure(ArchiveError::of(Kind::EditCannotKeep));
  return {};
}

struct StagedArchive {
  std::string path;
  ItemIdentity identity;
};

// The staging file goes unless its name now holds something else; what cannot go is named.
ArchiveError discard_staged_archive(const StagedArchive& staged, ArchiveError cause) {
  struct stat st{};
  if (::lstat(staged.path.c_str(), &st) != 0 && errno == ENOENT) return cause;
  if (::lstat(staged.path.c_str(), &st) == 0 && !(ItemIdentity{st.st_dev, st.st_ino} == staged.identity))
    return cause;
  if (::unlink(staged.path.c_str()) == 0 || errno == ENOENT) return cause;
  return ArchiveError::left_behind(Kind::CreationLeftovers, std::move(cause), file_uri(staged.path),
                                   io_error_user_text(IoError::last_os_error()));
}

std::int64_t member_seconds(const ArchiveMember& m, OpenedArchive::Kind kind) {
  if (kind != OpenedArchive::Kind::Zip) return m.time.value_or(0);
  const int day = m.dos_date & 0x1F, month = (m.dos_date >> 5) & 0x0F;
  if (day == 0 || month == 0 || month > 12) return 0;
  GTimeZone* zone = g_time_zone_new_local();
  GDateTime* local = g_date_time_new(zone, 1980 + (m.dos_date >> 9), month, day, (m.dos_time >> 11) & 0x1F,
                                     (m.dos_time >> 5) & 0x3F, (m.dos_time & 0x1F) * 2);
  g_time_zone_unref(zone);
  if (local == nullptr) return 0;
  const std::int64_t seconds = g_date_time_to_unix(local);
  g_date_time_unref(local);
  return seconds;
}

std::uint32_t member_mode(const ArchiveMember& m, bool folder) {
  const std::uint32_t mode = (m.external_attributes >> 16) & 07777;
  if (mode != 0) return mode;
  return folder ? 0755 : 0644;
}

std::expected<void, ArchiveError> rewrite_archive(OpenedArchive& archive,
                                                  const std::vector<Planned>& plan,
                                                  const GatheredItems& add_items, int fd,
                                                  ArchiveFormat format,
                                                  StreamCompression compression,
                                                  GCancellable* cancellable, const EditHook& hook) {
  FileOutput file(fd);
  CompressedSink output(compression, 6, [&file](std::span<const std::uint8_t> bytes) { return file.write(bytes); });
  ArchiveWriter writer(format, output.as_sink(), 6);
  // A 7z archive has its own writer, which seeks in the file itself.
  std::optional<SevenZipWriter> seven;
  if (format == ArchiveFormat::SevenZip) {
    auto opened = open_7z_writer(seven_zip_fd_output(fd), true, 5);
    if (!opened) return Failure(opened.error());
    seven.emplace(std::move(*opened));
  }
  const auto as_error = [](std::expected<void, std::string> done) -> std::expected<void, ArchiveError> {
    if (!done) return Failure(ArchiveError::text(std::move(done.error())));
    return {};
  };
  const RewriteWriter out = seven ? RewriteWriter(&*seven) : RewriteWriter(&writer);
  const auto add_folder = [&](const ArchiveEntryFacts& facts) {
    return add_folder_member(out, facts.name, facts.modified, facts.mode);
  };
  const auto now = static_cast<std::int64_t>(g_get_real_time() / G_USEC_PER_SEC);
  for (const Planned& entry : plan) {
    if (hook) hook(entry.path);
    if (g_cancellable_is_cancelled(cancellable)) return Failure(ArchiveError::of(Kind::Cancelled));
    ArchiveEntryFacts facts{entry.path, now, entry.folder ? 0755u : 0644u};
    std::expected<void, ArchiveError> added;
    if (entry.added) {
      const GatheredEntry& item = add_items.entries[*entry.added];
      added = seven ? add_gathered_7z_entry(*seven, item, cancellable) : as_error(write_gathered_entry(writer, item));
    } else if (!entry.member) {
      added = add_folder(facts);
    } else {
      const ArchiveMember& m = archive.members()[*entry.member];
      facts.modified = member_seconds(m, archive.kind());
      facts.mode = member_mode(m, entry.folder);
      if (entry.folder) {
        added = add_folder(facts);
      } else if (format == ArchiveFormat::Zip && archive.kind() == OpenedArchive::Kind::Zip) {
        // A kept ZIP member is copied as it is stored, not compressed again.
        auto raw = std::get<ZipReader>(archive.reader).open_raw_member(*entry.member);
        if (!raw) return Failure(raw.error());
        std::optional<ArchiveError> read_failure;
        MemberFeed feed = [&](std::span<std::uint8_t> buffer) -> long long {
          auto n = (*raw)->read(buffer);
          if (!n) {
            read_failure = archive_error_from_io_failure(n.error());
            return -1;
          }
          return static_cast<long long>(*n);
        };
        const ArchiveWriter::RawZipMember stored{m.method_number, m.crc32, m.size.value_or(0), m.compressed_size,
                                                 (std::uint32_t{m.dos_date} << 16) | m.dos_time};
        added = as_error(writer.add_raw_zip(facts, stored, feed));
        if (read_failure) return Failure(*read_failure);
      } else {
        auto reader = open_archive_reader(archive, *entry.member, std::nullopt);
        if (!reader) return Failure(reader.error());
        std::optional<ArchiveError> read_failure;
        MemberFeed feed = [&](std::span<std::uint8_t> buffer) -> long long {
          auto n = reader->read(buffer);
          if (!n) {
            read_failure = n.error();
            return -1;
          }
          return static_cast<long long>(*n);
        };
        added = add_file_member(out, facts.name, {facts.modified, facts.mode, m.size.value_or(0)}, feed, cancellable);
        if (read_failure) return Failure(*read_failure);
      }
    }
    if (!added) return Failure(std::move(added.error()));
  }
  if (seven) return finish_7z(*seven);
  if (auto finished = writer.finish(); !finished) return Failure(ArchiveError::text(finished.error()));
  if (!output.finish() || !file.flush()) return Failure(os_error(errno != 0 ? errno : EIO));
  return {};
}

// The chosen local items under the folder that takes them; two of one name, or nothing left to
// add, refuse the edit.
std::expected<GatheredItems, ArchiveError> gather_items_to_add(const ArchiveEdit& edit, GCancellable* cancellable) {
  const std::string holder = edit.paths.empty() ? std::string() : edit.paths[0];
  std::vector<std::pair<std::string, std::filesystem::path>> sources;
  std::set<std::string> names;
  for (const std::string& source : edit.sources) {
    const std::string name = std::filesystem::path(source).filename().string();
    if (!names.insert(name).second) return Failure(ArchiveError::of(Kind::DuplicateSourceNames));
    sources.emplace_back(holder.empty() ? name : holder + "/" + name, source);
  }
  if (sources.empty()) return Failure(ArchiveError::of(Kind::NothingToCompress));
  auto gathered = gather_local_items(sources, cancellable);
  if (!gathered) return Failure(gathered.error());
  if (gathered->entries.empty()) return Failure(ArchiveError::of(Kind::NothingToCompress));
  return std::move(*gathered);
}

// Puts the new archive in place of the old one, which must still be the file that was read.
std::expected<std::optional<std::string>, ArchiveError> swap_in_rewritten_archive(
    const StagedArchive& staged, const std::string& path, const ArchiveIdentity& identity) {
  const auto conflict = [] { return ArchiveError::of(Kind::EditConflict); };
  if (::renameat2(AT_FDCWD, staged.path.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) return Failure(discard_staged_archive(staged, os_error(error)));
    // Without an exchange: replace, after checking both files.
    if (identity_at(path) != identity || !same_file(staged.path, staged.identity))
      return Failure(discard_staged_archive(staged, conflict()));
    if (::rename(staged.path.c_str(), path.c_str()) != 0) return Failure(discard_staged_archive(staged, os_error(errno)));
    return std::nullopt;
  }
  if (identity_at(staged.path) != identity || !same_file(path, staged.identity)) {
    // Someone else's file took the archive's name: it goes back, untouched.
    if (::renameat2(AT_FDCWD, staged.path.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0)
      return Failure(ArchiveError::left_behind(Kind::CreationLeftovers, conflict(), file_uri(staged.path),
                                               io_error_user_text(IoError::last_os_error())));
    return Failure(discard_staged_archive(staged, conflict()));
  }
  if (::unlink(staged.path.c_str()) != 0) return std::optional<std::string>(file_uri(staged.path));
  return std::nullopt;
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace

std::expected<ArchiveEditOutcome, ArchiveError> edit_local_archive(const std::string& path, const ArchiveEdit& edit,
                                                                   GCancellable* cancellable, const EditHook& hook) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return Failure(os_error(errno));
  if (!S_ISREG(st.st_mode)) return Failure(ArchiveError::of(Kind::EditUnsupported));
  const ArchiveIdentity identity{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_dev, st.st_ino, st.st_size};
  const std::string folder = parent_of(path).empty() ? "/" : parent_of(path);
  if (::access(path.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK) != 0)
    return Failure(ArchiveError::of(Kind::EditReadOnly));
  if (!has_editable_archive_suffix(path)) return Failure(ArchiveError::of(Kind::EditUnsupported));

  auto opened = sniff_archive_kind(location_archive_source(), path,
                                   cancellable != nullptr ? share(cancellable) : adopt(g_cancellable_new()));
  if (!opened) return Failure(opened.error());
  // The archive is written again as what it is, whatever its name says.
  const bool zip = opened->kind() == OpenedArchive::Kind::Zip;
  const bool seven = opened->kind() == OpenedArchive::Kind::SevenZip;
  const auto* tar_listing = std::get_if<TarListing>(&opened->reader);
  std::optional<StreamCompression> compression;
  if (zip || seven) compression = StreamCompression::Plain;
  if (tar_listing != nullptr) {
    switch (tar_listing->compression) {
      case TarCompression::None: compression = StreamCompression::Plain; break;
      case TarCompression::Gzip: compression = StreamCompression::Gzip; break;
      case TarCompression::Bzip2: compression = StreamCompression::Bzip2; break;
      case TarCompression::Xz: compression = StreamCompression::Xz; break;
      case TarCompression::Zstd: break;
    }
  }
  if (!compression) return Failure(ArchiveError::of(Kind::EditUnsupported));
  if (auto keepable = check_archive_editable(*opened); !keepable) return Failure(keepable.error());
  ArchiveEditOutcome outcome;
  GatheredItems added;
  if (edit.kind == EditKind::Add) {
    auto gathered = gather_items_to_add(edit, cancellable);
    if (!gathered) return Failure(gathered.error());
    added = std::move(*gathered);
    outcome.left_out = added.left_out;
  }
  auto plan = build_edit_plan(*opened, edit, added, outcome.changed_paths);
  if (!plan) return Failure(plan.error());

  auto token = archive_staging_token();
  if (!token) return Failure(token.error());
  StagedArchive staged;
  staged.path = folder + "/.tidewell-edit-" + *token + ".part";
  const int fd = ::open(staged.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Failure(os_error(errno));
  struct stat made{};
  if (::fstat(fd, &made) != 0) {
    ::close(fd);
    ::unlink(staged.path.c_str());
    return Failure(ArchiveError::of(Kind::EditConflict));
  }
  staged.identity = {made.st_dev, made.st_ino};
  const ArchiveFormat format = zip ? ArchiveFormat::Zip : seven ? ArchiveFormat::SevenZip : ArchiveFormat::Tar;
  auto written = rewrite_archive(*opened, *plan, added, fd, format, *compression,
                         cancellable, hook);
  // The old archive's permission bits, set-id and sticky bits included, then the bytes on disk.
  if (written) {
    if (auto moded = set_mode_fd(fd, st.st_mode & 07777); !moded)
      written = Failure(archive_error_from_io_failure(moded.error()));
  }
  if (written) {
    int synced = 0;
    while ((synced = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    if (synced != 0) written = Failure(os_error(errno));
  }
  const bool closed = ::close(fd) == 0;
  if (written && !closed) written = Failure(os_error(errno));
  if (written && g_cancellable_is_cancelled(cancellable)) written = Failure(ArchiveError::of(Kind::Cancelled));
  if (!written) return Failure(discard_staged_archive(staged, std::move(written.error())));
  auto swapped = swap_in_rewritten_archive(staged, path, identity);
  if (!swapped) return Failure(swapped.error());
  outcome.previous_copy = std::move(*swapped);
  sync_folder(folder);
  return outcome;
}

bool has_editable_archive_suffix(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (name.empty() || name == "." || name == ".." || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    return false;
  for (char& c : name) c = g_ascii_tolower(c);
  static constexpr std::string_view kEndings[] = {".zip",  ".tar",    ".tar.gz", ".tgz", ".tar.bz2",
                                                  ".tbz2", ".tbz", ".tar.xz", ".txz", ".7z"};
  return std::ranges::any_of(kEndings, [&](std::string_view ending) {
    return name.size() > ending.size() && name.ends_with(ending);
  });
}

bool archive_and_folder_writable(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  return ::access(path.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
}

bool archive_accepts_changes(std::string_view archive_uri) {
  if (!archive_uri.starts_with("file:")) return false;
  GLibPtr<char> path{g_filename_from_uri(std::string(archive_uri).c_str(), nullptr, nullptr)};
  if (!path) return false;
  return has_editable_archive_suffix(path.get()) && archive_and_folder_writable(path.get());
}

}  // namespace tw
