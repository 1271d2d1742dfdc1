/*
 * Turns an extraction plan into files, folders and links on disk. A local archive is opened and
 * planned in full first; then the items are made one after another under a root folder, each file
 * going from its member's reader to a writer through one buffer. A folder descriptor of -1 selects
 * GIO, any other the descriptor calls. One progress state runs through the job and carries the
 * umask from the unpacking to the publication. Extraction into a new folder goes through a staging
 * folder and ends in a rename; extraction into an existing folder writes there directly.
 */
#include "tw-core/archive/extract/unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tw-core/archive/progress.hpp"
#include "tw-core/archive/tar.hpp"
#include "tw-core/gio_node/host_trash.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/permissions/permission_bits.hpp"

namespace tw {
namespace {

using Failure = std::unexpected<ArchiveError>;
Failure fail(ArchiveError::Kind kind) { return Failure(ArchiveError::of(kind)); }
// Reads errno, so it must be called straight after the failing system call, before anything that
// could change it.
Failure os_failure() { return Failure(archive_error_from_io_failure(IoError::last_os_error())); }

// A failure of an item operation; one that carries nothing is the cancellation.
Failure operation_failure(NodeError error) {
  if (error.kind == NodeError::Kind::Cancelled) return fail(ArchiveError::Kind::Cancelled);
  return Failure(ArchiveError::from_operation(std::move(error)));
}

bool cancelled(GCancellable* cancellable) { return cancellable != nullptr && g_cancellable_is_cancelled(cancellable); }

// Every reader keeps a member's time as a local DOS date and time (TAR, 7z, ISO and RAR times
// converted into that form), so a file gets the same time whatever archive it came from.
std::optional<std::int64_t> member_time(const ArchiveMember& m) { return dos_date_time_to_unix(m.dos_date, m.dos_time); }

// A new local file, open: its mode and time go on the descriptor before the checked close.
class LocalFileWriter final : public NewFileWriter {
 public:
  explicit LocalFileWriter(UniqueFd fd) : fd_(std::move(fd)) {}

  NodeResult<std::size_t> write(std::span<const std::uint8_t> data, GCancellable*) override {
    // One write call may take only part of the data, so the loop goes on from `done` until all is
    // taken. A full drive ends it early and is reported as a short count, not an error: 65536
    // bytes given and 40000 taken returns 40000, which unpack_file turns into ShortWrite.
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd_.get(), data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A full drive takes less than it was given.
      if (n == 0 || (n < 0 && errno == ENOSPC)) break;
      if (n < 0) return std::unexpected(node_error_from_errno(errno));
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  // The order matters: the file was created 0600 and gets its final mode only now that its
  // contents are written, and the time is set after the last write because a write would move it
  // again. When a step fails, the descriptor is left to the destructor of fd_.
  NodeResult<void> finish(std::optional<std::int64_t> modified, std::uint32_t mode) override {
    if (auto moded = set_mode_fd(fd_.get(), mode); !moded)
      return std::unexpected(io_error_user_text(moded.error()));
    if (modified) {
      // The first entry is the access time, which UTIME_OMIT leaves as it is; only the
      // modification time changes, in whole seconds.
      const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*modified), 0}};
      if (::futimens(fd_.get(), times) != 0) return std::unexpected(node_error_from_errno(errno));
    }
    return close_written_file(fd_);
  }

 private:
  UniqueFd fd_;
};

// Writes through a GIO stream for places without a folder descriptor. The file's reference is kept
// beside the stream because the modification time is set on the file, not on the stream.
class GioFileWriter final : public NewFileWriter {
 public:
  GioFileWriter(ItemRef file, Ref<GFileOutputStream> stream) : file_(std::move(file)), stream_(std::move(stream)) {}

  NodeResult<std::size_t> write(std::span<const std::uint8_t> data, GCancellable* cancellable) override {
    gsize written = 0;
    GError* error = nullptr;
    if (g_output_stream_write_all(G_OUTPUT_STREAM(stream_.get()), data.data(), data.size(), &written, cancellable,
                                  &error))
      return written;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE)) {
      g_error_free(error);
      return written;
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return std::unexpected(NodeError::cancelled());
    }
    return std::unexpected(io_error_from_glib(error));
  }

  NodeResult<void> finish(std::optional<std::int64_t> modified, std::uint32_t) override {
    GError* error = nullptr;
    // The close is checked because data still buffered may fail only here. It comes before the
    // time is set, so that nothing written by the close can change the time afterwards.
    if (!g_output_stream_close(G_OUTPUT_STREAM(stream_.get()), nullptr, &error))
      return std::unexpected(io_error_from_glib(error));
    // Places that keep no times still hold the whole file.
    if (modified)
      (void)g_file_set_attribute_uint64(file_.file(), G_FILE_ATTRIBUTE_TIME_MODIFIED,
                                        static_cast<guint64>(*modified), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr,
                                        nullptr);
    return {};
  }

 private:
  ItemRef file_;
  Ref<GFileOutputStream> stream_;
};

// The folders made so far under the root, by their path below it, each made once, parents
// first. A local root is walked by descriptors, the last folder used kept open (members of one
// folder mostly come together); elsewhere each folder's reference is kept.
class FolderMaker {
 public:
  FolderMaker(const ItemRef& root, int root_fd) : root_(root), root_fd_(root_fd) {}

  // What open() hands out is borrowed. Below the root, `fd` belongs to open_fd_ and may be closed
  // when open() is next asked for another path; `ref` points at the root or into refs_, and is
  // good as long as the FolderMaker and its root are.
  struct Folder {
    const ItemRef* ref;  // the root's for a local folder, which is reached by `fd` alone
    int fd;              // local only, else -1
  };

  // The folder at `path` ("a/b"; empty for the root), made where missing.
  std::expected<Folder, ArchiveError> open(std::string_view path, GCancellable* cancellable) {
    if (path.empty()) return Folder{&root_, root_fd_};
    return root_fd_ >= 0 ? open_local(path) : open_elsewhere(path, cancellable);
  }
  [[nodiscard]] std::size_t folders() const { return folders_; }

 private:
  // Walks from the root down, making a folder the first time its path is seen. For "a/b" the first
  // round has segment "a" and prefix "a", the second segment "b" and prefix "a/b"; `start` is then
  // 4, past the size of 3, and the loop ends. Paths must not end in a slash: the empty last
  // segment would make mkdirat fail.
  std::expected<Folder, ArchiveError> open_local(std::string_view path) {
    if (open_fd_ && path == open_path_) return Folder{&root_, open_fd_.get()};
    UniqueFd current;
    std::string prefix;
    std::string segment;
    for (std::size_t start = 0; start <= path.size();) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      segment.assign(path.substr(start, end - start));
      prefix.assign(path.substr(0, end));
      start = end + 1;
      const int at = current ? current.get() : root_fd_;
      if (!made_.contains(prefix)) {
        // Nothing stood here before: the folder is new, or the extraction fails.
        if (::mkdirat(at, segment.c_str(), 0777) != 0) return os_failure();
        made_.insert(prefix);
        ++folders_;
      }
      // Opened relative to the folder above and without following a link, so a link put in the
      // place of a folder made earlier fails the extraction instead of leading it elsewhere.
      // `next` is opened before `current` is replaced, because `at` may be the descriptor
      // `current` holds.
      UniqueFd next(::openat(at, segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) return os_failure();
      current = std::move(next);
    }
    open_fd_ = std::move(current);
    open_path_.assign(path);
    return Folder{&root_, open_fd_.get()};
  }

  std::expected<Folder, ArchiveError> open_elsewhere(std::string_view path, GCancellable* cancellable) {
    const ItemRef* parent = &root_;
    std::string prefix;
    for (std::size_t start = 0; start <= path.size();) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      const std::string_view segment = path.substr(start, end - start);
      prefix.assign(path.substr(0, end));
      start = end + 1;
      auto found = refs_.find(prefix);
      if (found == refs_.end()) {
        ItemRef made = parent->child(segment);
        if (auto done = made.make_directory(cancellable); !done) return operation_failure(std::move(done.error()));
        found = refs_.emplace(prefix, std::move(made)).first;
        ++folders_;
      }
      // A pointer into the map stays good while more folders are added: unordered_map does not
      // move its elements when it rehashes.
      parent = &found->second;
    }
    return Folder{parent, -1};
  }

  const ItemRef& root_;
  int root_fd_;
  std::unordered_set<std::string> made_;
  UniqueFd open_fd_;
  std::string open_path_;
  std::unordered_map<std::string, ItemRef> refs_;
  std::size_t folders_ = 0;
};

const FileMaker& file_maker_of(const UnpackOptions& options) {
  static const FileMaker plain;
  return options.file_maker ? *options.file_maker : plain;
}

std::expected<void, ArchiveError> unpack_file(UnpackProgress& state, OpenedArchive& archive, const PlanItem& item,
                                              const ItemRef& folder, int folder_fd, const UnpackOptions& options,
                                              GCancellable* cancellable) {
  const ArchiveMember& m = archive.members()[item.member_index];
  // A member without a declared size counts as 0 bytes, so the first byte its reader gives ends
  // the extraction with SizeLimitExceeded.
  const std::uint64_t declared = m.size.value_or(0);
  const auto modified = member_time(m);
  // The reader is opened before the file is created, so a member that cannot be opened leaves no
  // empty file behind.
  auto member = open_archive_reader(archive, item.member_index, options.password);
  if (!member) return Failure(member.error());
  auto writer = file_maker_of(options).create_file(folder, folder_fd, std::string(item.name()), cancellable);
  if (!writer) return operation_failure(std::move(writer.error()));
  state.file_bytes = 0;
  report_extract_progress(state, options.progress, m.path, 0, declared);
  std::array<std::uint8_t, 65536> buffer{};
  for (;;) {
    if (cancelled(cancellable)) return fail(ArchiveError::Kind::Cancelled);
    auto got = member->read(buffer);
    if (!got) return Failure(got.error());
    if (*got == 0) break;
    // Counted before the write, so that a chunk over a limit is refused before any of it reaches
    // the file. With 100000 bytes declared, full reads give 65536 and then 34464, which just fits;
    // one byte more fails.
    state.file_bytes += *got;
    state.bytes_written += *got;
    // Never more than the archive says: a hostile archive cannot fill the disk.
    if (state.file_bytes > declared || state.file_bytes > options.limits.max_file_bytes ||
        state.bytes_written > options.limits.max_total_bytes)
      return fail(ArchiveError::Kind::SizeLimitExceeded);
    auto taken = (*writer)->write(std::span(buffer.data(), *got), cancellable);
    if (!taken) return operation_failure(std::move(taken.error()));
    if (*taken < *got) return fail(ArchiveError::Kind::ShortWrite);
    report_extract_progress(state, options.progress, m.path, state.file_bytes, declared);
  }
  // With a umask of 0022 the mode is 0644. A writer dropped without finish() leaves a local file
  // at the 0600 it was created with.
  if (auto finished = (*writer)->finish(modified, 0666 & ~state.umask); !finished)
    return operation_failure(std::move(finished.error()));
  // More than declared was refused in the loop, so a difference here means too little: 100000
  // declared and 90000 read is a truncated member.
  if (state.file_bytes != declared) return fail(ArchiveError::Kind::TruncatedMember);
  return {};
}

// The plan's items into the folder `root` (open at `root_fd` when local).
std::expected<ExtractReport, ArchiveError> unpack_items(UnpackProgress& state, OpenedArchive& archive,
                                                        const ExtractPlan& plan, const ItemRef& root, int root_fd,
                                                        const UnpackOptions& options, GCancellable* cancellable) {
  FolderMaker folders(root, root_fd);
  ExtractReport report;
  // Read once: it costs a read of the process's status file.
  state.umask = process_umask();
  for (const PlanItem& item : plan.items) {
    if (cancelled(cancellable)) return fail(ArchiveError::Kind::Cancelled);
    const bool folder = item.kind == PlanItemKind::Folder;
    // A folder item is opened itself, which makes it; for a file or link its containing folder is
    // opened, and made too when no earlier item has done so.
    auto parent = folders.open(folder ? std::string_view(item.path) : item.folder(), cancellable);
    if (!parent) return Failure(parent.error());
    if (folder) continue;
    if (item.kind == PlanItemKind::Link) {
      if (auto made = file_maker_of(options).make_symbolic_link(*parent->ref, parent->fd, std::string(item.name()),
                                                                *item.link_target, cancellable);
          !made)
        return operation_failure(std::move(made.error()));
      ++report.links;
      ++state.items_done;
      continue;
    }
    if (auto done = unpack_file(state, archive, item, *parent->ref, parent->fd, options, cancellable); !done)
      return Failure(done.error());
    ++report.files;
    ++state.items_done;
  }
  if (cancelled(cancellable)) return fail(ArchiveError::Kind::Cancelled);
  report.folders = folders.folders();
  return report;
}

// A local archive opened and its whole plan made: every member is checked before anything is
// written.
std::expected<std::pair<OpenedArchive, ExtractPlan>, ArchiveError> open_and_plan(const std::string& archive,
                                                                                 const ExtractLimits& limits,
                                                                                 GCancellable* cancellable) {
  auto opened = sniff_archive_kind(location_archive_source(), archive,
                                   cancellable != nullptr ? share(cancellable) : adopt(g_cancellable_new()));
  if (!opened) return Failure(opened.error());
  auto plan = plan_whole_archive(opened->members(), opened->link_targets(), limits, cancellable);
  if (!plan) return Failure(plan.error());
  if (auto apart = check_members_apart(*opened); !apart) return Failure(apart.error());
  // The two travel together: the plan's member_index values point into this archive's member list.
  return std::pair{std::move(*opened), std::move(*plan)};
}

}  // namespace

NodeResult<std::unique_ptr<NewFileWriter>> FileMaker::create_file(const ItemRef& folder, int folder_fd,
                                                                  const std::string& name,
                                                                  GCancellable* cancellable) const {
  if (folder_fd >= 0) {
    // O_EXCL makes an existing name fail, even when it is a dangling link. The file stays 0600
    // until finish() gives it the final mode, so other users cannot open it while it is being
    // written.
    UniqueFd file(::openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return std::unexpected(node_error_from_errno(errno));
    return std::make_unique<LocalFileWriter>(std::move(file));
  }
  ItemRef file = folder.child(name);
  GError* error = nullptr;
  // Private until finished, and never in place of anything.
  Ref<GFileOutputStream> stream = adopt(g_file_create(file.file(), G_FILE_CREATE_PRIVATE, cancellable, &error));
  if (!stream) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return std::unexpected(NodeError::cancelled());
    }
    return std::unexpected(io_error_from_glib(error));
  }
  return std::make_unique<GioFileWriter>(std::move(file), std::move(stream));
}

NodeResult<void> FileMaker::make_symbolic_link(const ItemRef& folder, int folder_fd, const std::string& name,
                                               const std::string& target, GCancellable* cancellable) const {
  if (folder_fd >= 0) {
    if (::symlinkat(target.c_str(), folder_fd, name.c_str()) != 0)
      return std::unexpected(node_error_from_errno(errno));
    return {};
  }
  GError* error = nullptr;
  if (!g_file_make_symbolic_link(folder.child(name).file(), target.c_str(), cancellable, &error)) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return std::unexpected(NodeError::cancelled());
    }
    return std::unexpected(io_error_from_glib(error));
  }
  return {};
}

void report_extract_progress(const UnpackProgress& state, const FileProgressSink& sink, std::string_view member_path,
                             std::uint64_t written, std::uint64_t size) {
  if (!sink) return;
  // items_done counts finished items, so the one in work is one more: with 4 done of 10 the
  // message says 5/10.
  std::string message = fill_placeholders(
      translate_plural("Extracting {name} · {number}/{count} file", "Extracting {name} · {number}/{count} files",
                       state.files),
      {{"name", member_path}, {"number", std::to_string(state.items_done + 1)}, {"count", std::to_string(state.files)}});
  sink(archive_progress_update(state.bytes_written, state.total_bytes, state.items_done, state.files,
                               std::move(message), member_path, written, size));
}

std::expected<ExtractReport, ArchiveError> unpack_plan(UnpackProgress& state, OpenedArchive& archive,
                                                       const ExtractPlan& plan, StagingFolder& staging,
                                                       const ItemRef& folder, const UnpackOptions& options,
                                                       GCancellable* cancellable) {
  state.files = plan.files;
  state.total_bytes = plan.total_bytes;
  // This call also sets state.umask, on which the mode given below depends.
  auto report = unpack_items(state, archive, plan, staging.folder, staging.root.get(), options, cancellable);
  if (!report) return report;
  // Last point at which a local extraction can be cancelled: the rename below takes no
  // cancellable.
  if (cancelled(cancellable)) return fail(ArchiveError::Kind::Cancelled);
  staging.root.reset();
  // Failures of the check name the public folder, not the private staging name.
  const std::string shown = folder.local_path().value_or(folder.uri());
  // Until now a local staging folder was owner-only; with a umask of 0022 it becomes 0755. The
  // check stands right before the rename so that a folder put in its place meanwhile is not
  // published.
  if (auto checked = check_not_replaced_and_set_mode(staging, shown, 0777 & ~state.umask); !checked)
    return Failure(checked.error());
  // A local folder is renamed within the destination held open, never by path.
  NodeResult<void> moved;
  if (staging.parent) {
    if (const int error = rename_no_replace(staging.parent.get(), staging.name, staging.parent.get(), folder.file_name());
        error != 0)
      moved = std::unexpected(node_error_from_errno(error));
  } else {
    moved = staging.folder.move_to(folder, cancellable);
  }
  // A name taken meanwhile fails the rename like any other cause.
  if (!moved) return operation_failure(std::move(moved.error()));
  // Only after the rename: as long as the record exists, a killed process's staging folder can
  // still be found and removed at the next start.
  forget_staging_record(staging);
  return report;
}

std::expected<ExtractReport, ArchiveError> extract_into_new_folder(const std::string& archive,
                                                                   const std::string& parent,
                                                                   const std::string& name, GCancellable* cancellable,
                                                                   const ExtractLimits& limits) {
  // Planned before anything is reserved, so an archive that fails its checks leaves no folder
  // behind.
  auto planned = open_and_plan(archive, limits, cancellable);
  if (!planned) return Failure(planned.error());
  auto& [opened, plan] = *planned;
  const ItemRef destination = ItemRef::from_path(parent);
  auto staging = reserve_staging_folder(destination, name, false, cancellable);
  if (!staging) return Failure(staging.error());
  UnpackOptions options;
  options.limits = limits;
  UnpackProgress state;
  auto report = unpack_plan(state, opened, plan, *staging, destination.child(name), options, cancellable);
  // The staging folder is dealt with before the error goes out, and the error returned is the one
  // discard_staging gives, as it may also have to name what could not be removed.
  if (!report) return Failure(discard_staging(*staging, std::move(report.error())));
  return report;
}

std::expected<ExtractReport, ArchiveError> extract_into_folder(const std::string& archive,
                                                               const std::string& destination,
                                                               GCancellable* cancellable, const ExtractLimits& limits) {
  // Opened first and held to the end, so that the items go into this very folder even if its path
  // comes to mean another. A final link is refused. There is no staging here: after a failure,
  // what was unpacked stays in the folder.
  UniqueFd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return os_failure();
  auto planned = open_and_plan(archive, limits, cancellable);
  if (!planned) return Failure(planned.error());
  auto& [opened, plan] = *planned;
  UnpackOptions options;
  options.limits = limits;
  UnpackProgress state;
  state.files = plan.files;
  state.total_bytes = plan.total_bytes;
  return unpack_items(state, opened, plan, ItemRef::from_path(destination), root.get(), options, cancellable);
}

std::expected<ExtractReport, std::string> extract_archive(const std::string& archive, const std::string& destination,
                                                          GCancellable* cancellable, const ExtractLimits& limits) {
  auto report = extract_into_folder(archive, destination, cancellable, limits);
  if (!report) return std::unexpected(report.error().message());
  return std::move(*report);
}

}  // namespace tw
