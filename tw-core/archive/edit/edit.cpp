#include "tw-core/archive/edit/edit.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <set>

#include "tw-core/archive/archive_extract.hpp"
#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/create/compressed_sink.hpp"
#include "tw-core/archive/create/file_output.hpp"
#include "tw-core/archive/create/new_archive.hpp"
#include "tw-core/archive/create/seven_zip_writer.hpp"
#include "tw-core/archive/edit/member_writers.hpp"
#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/archive/opened_archive.hpp"
#include "tw-core/archive/tar.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {
namespace {

using Failure = std::unexpected<ArchiveError>;
using Kind = ArchiveError::Kind;

ArchiveError os_error(int number) { return archive_error_from_io_failure(IoError::from_errno(number)); }

bool is_cancelled(GCancellable* cancellable) { return cancellable != nullptr && g_cancellable_is_cancelled(cancellable); }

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

// A member folder without its trailing "/"; "/" alone, or a path a member may not have, is no
// folder.
std::expected<std::string, ArchiveError> trim_member_folder(std::string_view folder) {
  std::string trimmed = bare(folder);
  if ((!folder.empty() && trimmed.empty()) || (!trimmed.empty() && !is_safe_member_path(trimmed)))
    return Failure(ArchiveError::of(Kind::InvalidFolder));
  return trimmed;
}

// One entry of the new archive: a kept member under its (maybe new) path, a new folder, or an
// added item.
struct Planned {
  std::optional<std::size_t> member;
  std::string path;  // without a trailing "/"
  bool folder = false;
  std::optional<std::size_t> added;  // into the gathered items
};

struct EditPlan {
  std::vector<Planned> entries;
  std::vector<std::string> changed_paths;
  bool unchanged = false;  // nothing to write: the archive stays as it is
};

// The change in one form: the member paths as asked (Remove, and the one member of Rename), or
// the folder that takes the new items without its trailing "/" (NewFolder, Add).
struct Change {
  enum class Op : std::uint8_t { Add, Remove, Rename, NewFolder } op = Op::Remove;
  std::vector<std::string> paths;
  std::string new_name;
};

std::expected<Change, ArchiveError> change_of(const ArchiveEdit& operation) {
  using Op = Change::Op;
  return std::visit(
      [](const auto& edit) -> std::expected<Change, ArchiveError> {
        using T = std::decay_t<decltype(edit)>;
        if constexpr (std::is_same_v<T, archive_edit::Remove>) {
          return Change{Op::Remove, edit.paths, {}};
        } else if constexpr (std::is_same_v<T, archive_edit::Rename>) {
          return Change{Op::Rename, {edit.path}, edit.new_name};
        } else {
          auto folder = trim_member_folder(edit.folder);
          if (!folder) return Failure(folder.error());
          if constexpr (std::is_same_v<T, archive_edit::Add>) return Change{Op::Add, {std::move(*folder)}, {}};
          else return Change{Op::NewFolder, {std::move(*folder)}, edit.name};
        }
      },
      operation);
}

// A requested path names the member that has it, and a folder path also every member under it:
// "docs" is never the folder "docs/".
bool named_by(std::string_view member, std::string_view requested) {
  return member == requested || (requested.ends_with('/') && member.starts_with(requested));
}

std::expected<EditPlan, ArchiveError> build_edit_plan(const OpenedArchive& archive, const Change& edit,
                                                      const GatheredItems& added) {
  using Op = Change::Op;
  const auto& members = archive.members();
  EditPlan plan;
  std::vector<std::string>& changed = plan.changed_paths;
  // A name is taken when a member has it or lies under it.
  const auto taken = [&](std::string_view name, std::string_view except = {}) {
    for (const ArchiveMember& m : members)
      if (at_or_under(m.path, name) && (except.empty() || !named_by(m.path, except))) return true;
    return false;
  };
  const auto keep_all = [&] {
    for (std::size_t i = 0; i < members.size(); ++i)
      plan.entries.push_back({i, bare(members[i].path), members[i].path.ends_with('/'), std::nullopt});
  };
  // The folder the new items go into need not be in the archive: its missing parents stay implicit.
  const std::string prefix = edit.paths.empty() || edit.paths[0].empty() ? std::string() : edit.paths[0] + "/";
  switch (edit.op) {
    case Op::Add:
      // Only the chosen items' own names can meet members; what is inside them is new.
      for (const GatheredEntry& entry : added.entries) {
        if (parent_of(entry.name) != edit.paths[0]) continue;
        if (taken(entry.name)) {
          const std::size_t slash = entry.name.rfind('/');
          return Failure(ArchiveError::with_name(
              Kind::EditNameTaken, slash == std::string::npos ? entry.name : entry.name.substr(slash + 1)));
        }
        changed.push_back(entry.folder ? entry.name + "/" : entry.name);
      }
      keep_all();
      break;
    case Op::NewFolder: {
      if (auto valid = validate_file_name(edit.new_name); !valid) return Failure(ArchiveError::text(valid.error()));
      const std::string candidate = prefix + edit.new_name;
      if (taken(candidate)) return Failure(ArchiveError::with_name(Kind::EditNameTaken, edit.new_name));
      changed.push_back(candidate + "/");
      keep_all();
      plan.entries.push_back({std::nullopt, candidate, true, std::nullopt});
      break;
    }
    case Op::Rename: {
      // The new name is checked before the member is looked for.
      if (auto valid = validate_file_name(edit.new_name); !valid) return Failure(ArchiveError::text(valid.error()));
      const std::string& path = edit.paths.at(0);
      if (std::ranges::none_of(members, [&](const ArchiveMember& m) { return named_by(m.path, path); }))
        return Failure(ArchiveError::of(Kind::EditMemberGone));
      const std::string parent = parent_of(bare(path));
      const std::string target = parent.empty() ? edit.new_name : parent + "/" + edit.new_name;
      const std::string renamed = path.ends_with('/') ? target + "/" : target;
      changed.push_back(renamed);
      // A rename to the name it has changes nothing and writes nothing.
      if (renamed == path) {
        plan.unchanged = true;
        return plan;
      }
      // A file cannot take the name of a folder, nor the reverse.
      if (taken(target, path)) return Failure(ArchiveError::with_name(Kind::EditNameTaken, edit.new_name));
      for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string& own = members[i].path;
        const std::string moved = named_by(own, path) ? renamed + own.substr(path.size()) : own;
        plan.entries.push_back({i, bare(moved), own.ends_with('/'), std::nullopt});
      }
      break;
    }
    case Op::Remove: {
      if (members.empty() && !edit.paths.empty()) return Failure(ArchiveError::of(Kind::EditMemberGone));
      std::vector<bool> removed(members.size(), false);
      for (const std::string& path : edit.paths) {
        bool any = false;
        for (std::size_t i = 0; i < members.size(); ++i)
          if (named_by(members[i].path, path)) removed[i] = any = true;
        if (!any) return Failure(ArchiveError::of(Kind::EditMemberGone));
      }
      for (std::size_t i = 0; i < members.size(); ++i)
        if (!removed[i]) plan.entries.push_back({i, bare(members[i].path), members[i].path.ends_with('/'), std::nullopt});
      // A folder whose last item goes stays in the archive, empty, rather than vanishing with it.
      std::set<std::string> kept_folders;
      const auto holds = [](const Planned& e, std::string_view folder) {
        return (e.folder ? e.path + "/" : e.path).starts_with(folder);
      };
      for (const std::string& path : edit.paths) {
        const std::string parent = parent_of(bare(path));
        const std::string folder = parent + "/";
        if (parent.empty() || kept_folders.contains(parent) ||
            std::ranges::any_of(edit.paths, [&](const std::string& p) { return named_by(folder, p); }) ||
            std::ranges::any_of(plan.entries, [&](const Planned& e) { return holds(e, folder); }))
          continue;
        kept_folders.insert(parent);
        plan.entries.push_back({std::nullopt, parent, true, std::nullopt});
      }
      break;
    }
  }
  for (std::size_t i = 0; i < added.entries.size(); ++i)
    plan.entries.push_back({std::nullopt, added.entries[i].name, added.entries[i].folder, i});
  return plan;
}

// The entries that write file data: neither folders kept nor folders made.
std::uint64_t count_written_files(const EditPlan& plan) {
  return static_cast<std::uint64_t>(std::ranges::count_if(plan.entries, [](const Planned& e) { return !e.folder; }));
}

// Members an edit cannot carry over faithfully refuse the edit before anything is written.
std::expected<void, ArchiveError> check_archive_editable(const OpenedArchive& archive) {
  if (const auto* tar = std::get_if<TarListing>(&archive.reader)) {
    // A TAR header holds 32 bytes of an owner name, sparse data would be written out as the
    // packed bytes, what follows the end block (another archive joined on) would be lost, and a
    // name that is not UTF-8 would be written back with U+FFFD in it.
    const bool long_owner = std::ranges::any_of(tar->owners, [](const TarOwner& owner) {
      return owner.user_name.size() > 32 || owner.group_name.size() > 32;
    });
    if (long_owner || tar->sparse || tar->data_after_end || tar->names_replaced)
      return Failure(ArchiveError::of(Kind::EditCannotKeep));
  }
  const auto* links = archive.link_targets();
  for (std::size_t i = 0; i < archive.members().size(); ++i) {
    const ArchiveMember& m = archive.members()[i];
    if ((m.flags & 0x01) != 0) return Failure(ArchiveError::of(Kind::EditEncrypted));
    // A name the reader had to change would be written under the changed name.
    if (m.path.empty() || m.path != m.stored_path) return Failure(ArchiveError::of(Kind::EditCannotKeep));
    if (m.path.ends_with('/')) continue;
    // A ZIP member of any type is copied as it is stored.
    if (archive.kind() == OpenedArchive::Kind::Zip) continue;
    const std::uint32_t type = (m.external_attributes >> 16) & 0170000;
    if (type == 0 || type == 0100000) {
      // A 7z file's coder must be one this program can read back when the file is written again.
      if (archive.kind() != OpenedArchive::Kind::SevenZip) continue;
      if (m.seven_zip_status == 3) return Failure(ArchiveError::of(Kind::DecoderMemory));
      if (m.seven_zip_status == 2) return Failure(ArchiveError::of(Kind::MethodUnsupported7z));
      if (m.method == MemberMethod::Other) return Failure(ArchiveError::of(Kind::ZipMethodUnsupported));
      continue;
    }
    // A TAR's symbolic link is written again as a link; anything else (a hard link, pipe,
    // device, old GNU sparse file, or any 7z member but a file or folder) would come back empty.
    const bool link = archive.kind() == OpenedArchive::Kind::Tar && links != nullptr && links->contains(i);
    if (!link) return Failure(ArchiveError::of(Kind::EditCannotKeep));
  }
  return {};
}

std::int64_t member_seconds(const ArchiveMember& m, OpenedArchive::Kind kind) {
  if (kind != OpenedArchive::Kind::Zip) return m.time.value_or(0);
  return dos_date_time_to_unix(m.dos_date, m.dos_time).value_or(0);
}

std::uint32_t member_mode(const ArchiveMember& m, bool folder) {
  const std::uint32_t mode = (m.external_attributes >> 16) & 07777;
  if (mode != 0) return mode;
  return folder ? 0755 : 0644;
}

// What the progress of one entry counts: a kept ZIP member its stored bytes, others their data.
std::uint64_t entry_size(const OpenedArchive& archive, const Planned& entry, const GatheredItems& added) {
  if (entry.added) return added.entries[*entry.added].folder ? 0 : added.entries[*entry.added].size;
  if (!entry.member) return 0;
  const ArchiveMember& m = archive.members()[*entry.member];
  if (archive.kind() == OpenedArchive::Kind::Zip) return m.compressed_size;
  return entry.folder ? 0 : m.size.value_or(0);
}

std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

enum class RewriteFormat : std::uint8_t { Zip, Tar, SevenZip };

struct Written {
  StreamCompression compression = StreamCompression::Plain;
  RewriteFormat format = RewriteFormat::Tar;
};

Written written_as(EditKind kind) {
  switch (kind) {
    case EditKind::Zip: return {StreamCompression::Plain, RewriteFormat::Zip};
    case EditKind::Tar: return {StreamCompression::Plain, RewriteFormat::Tar};
    case EditKind::TarGzip: return {StreamCompression::Gzip, RewriteFormat::Tar};
    case EditKind::TarBzip2: return {StreamCompression::Bzip2, RewriteFormat::Tar};
    case EditKind::TarXz: return {StreamCompression::Xz, RewriteFormat::Tar};
    case EditKind::SevenZip: return {StreamCompression::Plain, RewriteFormat::SevenZip};
  }
  return {};
}

// An added item, as creation writes it: a folder, or a file read from where it was gathered.
std::expected<void, ArchiveError> add_gathered_member(RewriteWriter out, const GatheredEntry& item,
                                                      GCancellable* cancellable, const MemberProgress& progress) {
  if (item.folder) return add_folder_member(out, item.name, item.facts.modified, item.facts.mode);
  auto source = open_source_for_reading(item, cancellable);
  if (!source) return Failure(std::move(source.error()));
  auto added = add_file_member(out, item.name, {item.facts.modified, item.facts.mode, item.size}, source->feed(),
                               cancellable, progress);
  if (!added)
    if (auto failure = source->read_failure()) return Failure(std::move(*failure));
  return added;
}

// A kept ZIP member, file or folder, copied as it is stored, as it was made: its method and
// option bits, its checksum, sizes and DOS time, its attributes and its maker.
std::expected<void, ArchiveError> copy_zip_member(ZipWriter& zip, ZipReader& reader, const ArchiveMember& m,
                                                  std::size_t index, const Planned& entry, GCancellable* cancellable,
                                                  const ChunkWritten& chunk_written) {
  const std::string& path = entry.path;
  if (!safe_member_path(path) || path.ends_with('/')) return Failure(unsafe_member_name());
  auto raw = reader.open_raw_member(index);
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
  ZipEntryRecord record;
  record.name = entry.folder ? path + "/" : path;
  record.method = m.method_number;
  record.dos_date = m.dos_date;
  record.dos_time = m.dos_time;
  record.external_attributes = m.external_attributes;
  record.version_made_by = m.version_made_by;
  record.flags = m.flags;
  record.crc32 = m.crc32;
  record.compressed_size = m.compressed_size;
  record.uncompressed_size = m.size.value_or(0);
  auto copied = add_zip_copied_member(zip, std::move(record), feed, cancellable, chunk_written);
  if (read_failure) return Failure(*read_failure);
  return copied;
}

std::expected<void, ArchiveError> rewrite_archive(const ArchiveJobHooks& hooks, OpenedArchive& archive, EditKind kind,
                                                  const EditPlan& edit_plan, const GatheredItems& add_items, int fd,
                                                  const std::string& name, GCancellable* cancellable) {
  const std::vector<Planned>& plan = edit_plan.entries;
  const auto [compression, format] = written_as(kind);
  // ZIP and TAR write through the staging file's buffer, TAR behind its compressor when it has
  // one; 7z seeks in the file itself.
  FileOutput file(fd);
  const ArchiveSink buffered = [&file](std::span<const std::uint8_t> bytes) { return file.write(bytes); };
  std::optional<CompressedSink> compressed;
  std::optional<ZipWriter> zip;
  std::optional<TarWriter> tar;
  std::optional<SevenZipWriter> seven;
  RewriteWriter out;
  switch (format) {
    case RewriteFormat::Zip:
      zip.emplace();
      zip->sink = buffered;
      zip->level = 6;
      out = &*zip;
      break;
    case RewriteFormat::Tar:
      tar.emplace();
      if (compression == StreamCompression::Plain) {
        tar->sink = buffered;
      } else {
        compressed.emplace(compression, 6, buffered);
        tar->sink = compressed->as_sink();
      }
      out = &*tar;
      break;
    case RewriteFormat::SevenZip: {
      auto opened = open_7z_writer(seven_zip_fd_output(fd), true, 5);
      if (!opened) return Failure(opened.error());
      seven.emplace(std::move(*opened));
      out = &*seven;
      break;
    }
  }

  const auto now = static_cast<std::int64_t>(now_unix_seconds());
  const std::uint64_t files_total = count_written_files(edit_plan);
  std::uint64_t bytes_total = 0, bytes_done = 0, files_done = 0;
  for (const Planned& entry : plan) bytes_total = saturated_sum(bytes_total, entry_size(archive, entry, add_items));
  const std::string count = std::to_string(plan.size());
  std::uint64_t number = 0;
  for (const Planned& entry : plan) {
    if (is_cancelled(cancellable)) return Failure(ArchiveError::of(Kind::Cancelled));
    const std::uint64_t size = entry_size(archive, entry, add_items);
    std::string message = translate_format("Updating {name} ({number}/{count})",
                                           {{"name", name}, {"number", std::to_string(++number)}, {"count", count}});
    if (entry.folder) {
      hooks.progress(archive_status_update(
          message, bytes_total == 0 ? 0.0 : static_cast<double>(bytes_done) / static_cast<double>(bytes_total)));
    } else {
      hooks.progress(archive_progress_update(bytes_done, bytes_total, files_done, files_total, message, entry.path, 0,
                                             size));
    }
    const MemberProgress member_progress{hooks.progress, bytes_done, bytes_total, files_done, files_total, message};
    // Only a kept TAR member carries an owner; added items and new folders name nobody.
    if (tar) tar->owner.reset();
    std::expected<void, ArchiveError> added;
    if (entry.added) {
      added = add_gathered_member(out, add_items.entries[*entry.added], cancellable, member_progress);
    } else if (!entry.member) {
      added = add_folder_member(out, entry.path, now, 0755);
    } else {
      const ArchiveMember& m = archive.members()[*entry.member];
      const std::int64_t modified = member_seconds(m, archive.kind());
      const std::uint32_t mode = member_mode(m, entry.folder);
      if (const auto* listing = std::get_if<TarListing>(&archive.reader); listing != nullptr && tar)
        if (*entry.member < listing->owners.size()) tar->owner = listing->owners[*entry.member];
      const std::string* link_target = nullptr;
      if (const auto* links = archive.link_targets(); links != nullptr && tar)
        if (const auto found = links->find(*entry.member); found != links->end()) link_target = &found->second;
      if (zip && archive.kind() == OpenedArchive::Kind::Zip) {
        // A kept ZIP member, folders too, is copied as it is stored, not compressed again; every
        // chunk of it is told, up to the entry's size.
        const ChunkWritten chunk_written = [&](std::uint64_t consumed) {
          const std::uint64_t item = std::min(size, consumed);
          hooks.progress(archive_progress_update(saturated_sum(bytes_done, item), bytes_total, files_done,
                                                 files_total, message, entry.path, item, size));
        };
        added = copy_zip_member(*zip, std::get<ZipReader>(archive.reader), m, *entry.member, entry, cancellable,
                                chunk_written);
      } else if (entry.folder) {
        added = add_folder_member(out, entry.path, modified, mode);
      } else if (link_target != nullptr) {
        // A kept link stays a link to the same target, with its mode, time and owner.
        added = add_link_member(out, entry.path, modified, mode, *link_target);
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
        added = add_file_member(out, entry.path, {modified, mode, m.size.value_or(0)}, feed, cancellable,
                                member_progress);
        if (read_failure) return Failure(*read_failure);
      }
    }
    if (!added) return Failure(std::move(added.error()));
    bytes_done = saturated_sum(bytes_done, size);
    if (!entry.folder) ++files_done;
  }
  std::expected<void, ArchiveError> finished;
  if (seven) return finish_7z(*seven);
  finished = zip ? finish_zip(*zip) : finish_tar(*tar);
  if (!finished) return finished;
  if ((compressed && !compressed->finish()) || !file.flush()) return Failure(os_error(errno != 0 ? errno : EIO));
  return {};
}

// The chosen items gathered as for a new archive, then placed under the folder that takes them.
std::expected<GatheredItems, ArchiveError> gather_items_to_add(const std::vector<std::string>& chosen,
                                                               const std::string& holder, GCancellable* cancellable) {
  std::vector<std::string> locations;
  for (const std::string& source : chosen)
    locations.push_back(source.starts_with('/') ? file_address_of_path(source).value_or(source) : source);
  auto gathered = gather_archive_items(locations, cancellable);
  if (!gathered || holder.empty()) return gathered;
  for (GatheredEntry& entry : gathered->entries) {
    entry.name = holder + "/" + entry.name;
    entry.facts.name = holder + "/" + entry.facts.name;
  }
  for (LeftOutItem& item : gathered->left_out) item.path = holder + "/" + item.path;
  for (FollowedLink& link : gathered->followed_outside) link.path = holder + "/" + link.path;
  return gathered;
}

// A refusal of the write guard: a cancellation, or the guard's own words.
std::expected<void, ArchiveError> ask_write_guard(const ArchiveJobHooks& hooks, const std::string& uri) {
  if (auto refused = write_guard_refusal(hooks.write_guard, uri)) return Failure(std::move(*refused));
  return {};
}

std::optional<EditKind> edit_kind_of(const OpenedArchive& archive) {
  switch (archive.kind()) {
    case OpenedArchive::Kind::Zip: return EditKind::Zip;
    case OpenedArchive::Kind::SevenZip: return EditKind::SevenZip;
    case OpenedArchive::Kind::Tar:
      switch (std::get<TarListing>(archive.reader).compression) {
        case TarCompression::None: return EditKind::Tar;
        case TarCompression::Gzip: return EditKind::TarGzip;
        case TarCompression::Bzip2: return EditKind::TarBzip2;
        case TarCompression::Xz: return EditKind::TarXz;
        case TarCompression::Zstd: return std::nullopt;
      }
      return std::nullopt;
    case OpenedArchive::Kind::Rar:
    case OpenedArchive::Kind::Iso: return std::nullopt;
  }
  return std::nullopt;
}

// Writes the new archive under the staging name and gives it the archive's mode; the archive
// itself is not touched.
std::expected<void, ArchiveError> write_staged(const ArchiveJobHooks& hooks, OpenedArchive& archive, EditKind kind,
                                               const EditPlan& plan, const GatheredItems& added, StagedArchive& staged,
                                               std::uint32_t mode, const std::string& name, GCancellable* cancellable) {
  auto written = rewrite_archive(hooks, archive, kind, plan, added, staged.stream.get(), name, cancellable);
  const bool closed = ::close(staged.stream.release()) == 0;
  if (written && !closed) written = Failure(os_error(errno));
  if (!written) return written;
  if (is_cancelled(cancellable)) return Failure(ArchiveError::of(Kind::Cancelled));
  return apply_archive_mode(staged, mode);
}

}  // namespace

std::uint64_t now_unix_seconds() {
  const gint64 micros = g_get_real_time();
  return micros < 0 ? 0 : static_cast<std::uint64_t>(micros / G_USEC_PER_SEC);
}

ArchiveSource open_archive_source(std::string path, ArchiveIdentity identity) {
  return [path = std::move(path), identity](std::string_view, GCancellable* cancellable)
             -> std::expected<ReadSource, ArchiveError> {
    if (is_cancelled(cancellable)) return Failure(ArchiveError::of(Kind::Cancelled));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return Failure(os_error(errno));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return Failure(os_error(errno));
    const ArchiveIdentity now{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_dev, st.st_ino, st.st_size};
    if (now != identity) return Failure(ArchiveError::of(Kind::EditConflict));
    return ReadSource(OsFileReader(std::move(fd)));
  };
}

ArchiveEditResult edit_archive(const ArchiveJobHooks& given_hooks, std::string_view archive_uri,
                               const ArchiveEdit& operation, GCancellable* cancellable) {
  ArchiveJobHooks hooks = given_hooks;
  if (!hooks.progress) hooks.progress = [](const FileProgress&) {};
  auto uri = normalise_location(archive_uri);
  if (!uri) return Failure(ArchiveError::text(std::move(uri.error())));
  const GioNode node = GioNode::from_uri(*uri);
  const auto local = node.local_path();
  if (!uri->starts_with("file:") || !local) return Failure(ArchiveError::of(Kind::EditUnsupported));
  const std::string& path = *local;
  if (!has_editable_archive_suffix(path)) return Failure(ArchiveError::of(Kind::EditUnsupported));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return Failure(ArchiveError::of(Kind::EditUnsupported));
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  if (auto folder_uri = file_address_of_path(folder); folder_uri) {
    if (auto allowed = ask_write_guard(hooks, *folder_uri); !allowed) return Failure(allowed.error());
  } else {
    return Failure(ArchiveError::of(Kind::EditUnsupported));
  }
  if (auto allowed = ask_write_guard(hooks, *uri); !allowed) return Failure(allowed.error());
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return Failure(os_error(errno));
  if (!S_ISREG(st.st_mode)) return Failure(ArchiveError::of(Kind::EditUnsupported));
  if (!archive_and_folder_writable(path)) return Failure(ArchiveError::of(Kind::EditReadOnly));
  const ArchiveIdentity identity{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_dev, st.st_ino, st.st_size};
  const std::uint32_t mode = st.st_mode & 07777;
  const std::string name = [&] {
    GLibPtr<char> valid{g_utf8_make_valid(path.c_str() + slash + 1, -1)};
    return std::string(valid.get());
  }();
  hooks.progress(archive_status_update(translate_format("Preparing {name}…", {{"name", name}}), 0.0));

  auto opened = sniff_archive_kind(open_archive_source(path, identity), path,
                                   cancellable != nullptr ? share(cancellable) : adopt(g_cancellable_new()));
  if (!opened) return Failure(opened.error());
  // The archive is written again as what it is, whatever its name says.
  const std::optional<EditKind> kind = edit_kind_of(*opened);
  if (!kind) return Failure(ArchiveError::of(Kind::EditUnsupported));
  if (auto keepable = check_archive_editable(*opened); !keepable) return Failure(keepable.error());
  auto change = change_of(operation);
  if (!change) return Failure(change.error());
  ArchiveEditOutcome outcome;
  outcome.archive_uri = *uri;
  GatheredItems added;
  if (change->op == Change::Op::Add) {
    auto gathered = gather_items_to_add(std::get<archive_edit::Add>(operation).sources, change->paths[0], cancellable);
    if (!gathered) return Failure(gathered.error());
    added = std::move(*gathered);
  }
  auto plan = build_edit_plan(*opened, *change, added);
  if (!plan) return Failure(plan.error());
  outcome.changed_paths = std::move(plan->changed_paths);
  if (plan->unchanged) return outcome;
  outcome.left_out = added.left_out;
  outcome.followed_outside = added.followed_outside;

  auto staged = reserve_staging_name(folder, cancellable);
  if (!staged) return Failure(staged.error());
  auto written = write_staged(hooks, *opened, *kind, *plan, added, *staged, mode, name, cancellable);
  // Every reader of the archive closes before the names change.
  opened = Failure(ArchiveError::of(Kind::Cancelled));
  if (written && is_cancelled(cancellable)) written = Failure(ArchiveError::of(Kind::Cancelled));
  if (!written) {
    ArchiveError cause = is_cancelled(cancellable) ? ArchiveError::of(Kind::Cancelled) : std::move(written.error());
    return Failure(discard_staged_archive(*staged, std::move(cause)));
  }
  auto swapped = swap_in_rewritten_archive(*staged, path, identity);
  if (!swapped) return Failure(swapped.error());
  sync_folder(folder);
  const std::uint64_t files = count_written_files(*plan);
  hooks.progress(archive_status_update(translate_format("Updated {name}", {{"name", name}}), 1.0, files));
  outcome.previous_copy = std::move(*swapped);
  return outcome;
}

void run_archive_edit_task(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* request = static_cast<ArchiveEditRequest*>(task_data);
  auto* result = new ArchiveEditResult(
      edit_archive(request->hooks, request->archive_uri, request->operation, request->cancellable.get()));
  task_return_pointer(task, result, +[](gpointer data) { delete static_cast<ArchiveEditResult*>(data); });
}

void edit_archive_async(ArchiveEditRequest request, std::move_only_function<void(ArchiveEditResult)> done) {
  using Reply = std::move_only_function<void(ArchiveEditResult)>;
  Ref<GCancellable> cancellable = request.cancellable;
  GTask* task = task_new(nullptr, cancellable.get(), +[](GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
    std::unique_ptr<ArchiveEditResult> got(
        static_cast<ArchiveEditResult*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
    // A worker that ended without a result is a fault, reported as all archive jobs do.
    (*reply)(got ? std::move(*got) : ArchiveEditResult(Failure(ArchiveError::of(Kind::TarDamaged))));
  }, new Reply(std::move(done)));
  g_task_set_task_data(task, new ArchiveEditRequest(std::move(request)),
                       +[](gpointer data) { delete static_cast<ArchiveEditRequest*>(data); });
  // The result is delivered even when the edit was cancelled: it then says so itself.
  g_task_set_check_cancellable(task, FALSE);
  task_run_in_thread(task, run_archive_edit_task);
  g_object_unref(task);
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
