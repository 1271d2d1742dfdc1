#include "tw-core/archive/archive_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <optional>
#include <utility>

#include "tw-core/archive/opened_archive.hpp"
#include "tw-core/archive/progress.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/permissions/permission_bits.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {
namespace {

using Failure = std::unexpected<ArchiveError>;
Failure fail(ArchiveError::Kind kind) { return Failure(ArchiveError::of(kind)); }
Failure os_failure() { return Failure(archive_error_from_io_failure(IoError::last_os_error())); }

bool cancelled(GCancellable* cancellable) { return cancellable != nullptr && g_cancellable_is_cancelled(cancellable); }

// The seconds a member's time stands for: ZIP keeps a local DOS date and time, the other
// formats their exact time. None when the archive records no usable time.
std::optional<std::int64_t> member_time(const ArchiveMember& m, OpenedArchive::Kind kind) {
  if (kind != OpenedArchive::Kind::Zip) return m.time;
  const int day = m.dos_date & 0x1F;
  const int month = (m.dos_date >> 5) & 0x0F;
  const int year = 1980 + (m.dos_date >> 9);
  if (day == 0 || month == 0 || month > 12) return std::nullopt;
  GTimeZone* zone = g_time_zone_new_local();
  GDateTime* local = g_date_time_new(zone, year, month, day, (m.dos_time >> 11) & 0x1F, (m.dos_time >> 5) & 0x3F,
                                     (m.dos_time & 0x1F) * 2);
  g_time_zone_unref(zone);
  if (local == nullptr) return std::nullopt;
  const std::int64_t seconds = g_date_time_to_unix(local);
  g_date_time_unref(local);
  if (seconds < 0) return std::nullopt;
  return seconds;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Folders made so far, by their path below the root; each is made once, parents first.
class FolderMaker {
 public:
  explicit FolderMaker(int root) : root_(root) {}

  // The open folder that holds `segments[0..count)`, made where missing.
  std::expected<UniqueFd, ArchiveError> open(const std::vector<std::string>& segments, std::size_t count) {
    UniqueFd current(::dup(root_));
    if (!current) return os_failure();
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
      if (!path.empty()) path += '/';
      path += segments[i];
      if (!made_.contains(path)) {
        // Nothing stood here before: the folder is new, or the extraction fails.
        if (::mkdirat(current.get(), segments[i].c_str(), 0777) != 0) return os_failure();
        made_.insert(path);
        ++folders_;
      }
      UniqueFd next(::openat(current.get(), segments[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) return os_failure();
      current = std::move(next);
    }
    return current;
  }
  [[nodiscard]] std::size_t folders() const { return folders_; }

 private:
  int root_;
  std::set<std::string> made_;
  std::size_t folders_ = 0;
};

struct Totals {
  std::uint64_t written = 0;
  std::uint64_t done = 0;
};

std::expected<void, ArchiveError> unpack_file(OpenedArchive& archive, const ExtractPlan& plan, const PlanItem& item,
                                              int folder, const UnpackOptions& options, Totals& totals,
                                              std::uint32_t umask, GCancellable* cancellable) {
  const ArchiveMember& m = archive.members()[item.member_index];
  auto member = open_archive_reader(archive, item.member_index, options.password);
  if (!member) return Failure(member.error());
  const std::string& name = item.segments.back();
  UniqueFd file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return os_failure();
  const std::uint64_t declared = m.size.value_or(0);
  auto report = [&](std::uint64_t produced) {
    if (options.progress)
      options.progress(extract_progress_update(plan, totals.done, totals.written, m.path, produced, declared));
  };
  report(0);
  std::array<std::uint8_t, 65536> buffer{};
  std::uint64_t produced = 0;
  for (;;) {
    if (cancelled(cancellable)) return fail(ArchiveError::Kind::Cancelled);
    auto got = member->read(buffer);
    if (!got) return Failure(got.error());
    if (*got == 0) break;
    produced += *got;
    totals.written += *got;
    // Never more than the archive says: a hostile archive cannot fill the disk.
    if (produced > declared || produced > options.limits.max_file_bytes ||
        totals.written > options.limits.max_total_bytes)
      return fail(ArchiveError::Kind::SizeLimitExceeded);
    errno = 0;
    if (!write_all(file.get(), buffer.data(), *got)) {
      if (errno == 0 || errno == ENOSPC) return fail(ArchiveError::Kind::ShortWrite);
      return os_failure();
    }
    report(produced);
  }
  if (auto moded = set_mode_fd(file.get(), 0666 & ~umask); !moded)
    return Failure(archive_error_from_io_failure(moded.error()));
  if (const auto seconds = member_time(m, archive.kind())) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*seconds), 0}};
    if (::futimens(file.get(), times) != 0 && errno != EPERM && errno != EOPNOTSUPP) return os_failure();
  }
  if (::close(file.release()) != 0) return os_failure();
  if (produced != declared) return fail(ArchiveError::Kind::TruncatedMember);
  return {};
}

}  // namespace

FileProgress extract_progress_update(const ExtractPlan& plan, std::uint64_t items_done, std::uint64_t bytes_done,
                                     std::string_view member_path, std::uint64_t item_bytes_done,
                                     std::uint64_t item_size) {
  const std::string number = std::to_string(items_done + 1);
  const std::string count = std::to_string(plan.files);
  std::string message = fill_placeholders(
      translate_plural("Extracting {name} · {number}/{count} file", "Extracting {name} · {number}/{count} files",
                       plan.files),
      {{"name", member_path}, {"number", number}, {"count", count}});
  return archive_progress_update(bytes_done, plan.total_bytes, items_done, plan.files, std::move(message),
                                 member_path, item_bytes_done, item_size);
}

std::expected<void, ArchiveError> check_members_apart(const OpenedArchive& archive) {
  if (archive.kind() != OpenedArchive::Kind::Zip) return {};
  std::vector<std::uint64_t> offsets;
  for (const ArchiveMember& m : archive.members())
    if (!m.path.ends_with('/')) offsets.push_back(m.header_offset);
  std::ranges::sort(offsets);
  if (std::ranges::adjacent_find(offsets) != offsets.end()) return fail(ArchiveError::Kind::Zip);
  return {};
}

std::expected<void, IoError> set_mode_fd(int fd, std::uint32_t mode) {
  int result = 0;
  do result = ::fchmod(fd, static_cast<mode_t>(mode));
  while (result != 0 && errno == EINTR);
  if (result == 0) return {};
  const int error = errno;
  if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) return {};
  }
  return std::unexpected(IoError::from_errno(error));
}

std::expected<ExtractReport, ArchiveError> extract_into_folder(const std::string& archive,
                                                               const std::string& destination,
                                                               GCancellable* cancellable, const ExtractLimits& limits) {
  UniqueFd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return os_failure();
  return extract_into_fd(archive, root.get(), cancellable, limits);
}

std::expected<ExtractReport, ArchiveError> extract_into_fd(const std::string& archive, int root,
                                                           GCancellable* cancellable, const ExtractLimits& limits) {
  auto opened = sniff_archive_kind(location_archive_source(), archive,
                                   cancellable != nullptr ? share(cancellable) : adopt(g_cancellable_new()));
  if (!opened) return Failure(opened.error());
  // Every member is checked before anything is written.
  auto plan = plan_whole_archive(opened->members(), opened->link_targets(), limits, cancellable);
  if (!plan) return Failure(plan.error());
  if (auto apart = check_members_apart(*opened); !apart) return Failure(apart.error());
  UnpackOptions options;
  options.limits = limits;
  return unpack_plan(*opened, *plan, root, options, cancellable);
}

std::expected<ExtractReport, ArchiveError> unpack_plan(OpenedArchive& archive, const ExtractPlan& plan, int root,
                                                       const UnpackOptions& options, GCancellable* cancellable) {
  const std::uint32_t umask = process_umask();
  FolderMaker folders(root);
  Totals totals;
  ExtractReport report;
  for (const PlanItem& item : plan.items) {
    if (cancelled(cancellable)) return fail(ArchiveError::Kind::Cancelled);
    const bool folder = item.kind == PlanItemKind::Folder;
    auto parent = folders.open(item.segments, folder ? item.segments.size() : item.segments.size() - 1);
    if (!parent) return Failure(parent.error());
    if (folder) continue;
    if (item.kind == PlanItemKind::Link) {
      if (::symlinkat(item.link_target->c_str(), parent->get(), item.segments.back().c_str()) != 0) return os_failure();
      ++report.links;
      ++totals.done;
      continue;
    }
    if (auto done = unpack_file(archive, plan, item, parent->get(), options, totals, umask, cancellable); !done)
      return Failure(done.error());
    ++report.files;
    ++totals.done;
  }
  if (cancelled(cancellable)) return fail(ArchiveError::Kind::Cancelled);
  report.folders = folders.folders();
  return report;
}

std::expected<ExtractReport, std::string> extract_archive(const std::string& archive, const std::string& destination,
                                                          GCancellable* cancellable, const ExtractLimits& limits) {
  auto report = extract_into_folder(archive, destination, cancellable, limits);
  if (!report) return std::unexpected(report.error().message());
  return std::move(*report);
}

}  // namespace tw
