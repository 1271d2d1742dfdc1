/*
 * Writes one new member, a file, folder or link, through whichever 7z, ZIP or TAR writer the
 * RewriteWriter variant points to. Each function refuses an unsafe path before it touches the
 * writer, then converts time and mode to what that format's call takes. The bytes of a file are
 * pulled by the writer through a wrapper around the caller's feed, which adds cancellation, error
 * capture and progress.
 */
#include "tw-core/archive/edit/member_writers.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/create/seven_zip_writer.hpp"
#include "tw-core/archive/create/tar_writer.hpp"
#include "tw-core/archive/create/zip_writer.hpp"
#include "tw-core/archive/progress.hpp"

namespace tw {
namespace {

// Times before 1970 become 0; cast without the clamp, -1 would turn into 18446744073709551615.
std::uint64_t tar_time(std::int64_t seconds) { return static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 0)); }

}  // namespace

std::expected<void, ArchiveError> add_file_member(RewriteWriter writer, const std::string& path,
                                                  const MemberFacts& facts, const MemberFeed& source,
                                                  GCancellable* cancellable, const MemberProgress& progress) {
  using Kind = ArchiveError::Kind;
  if (!safe_member_path(path) || path.ends_with('/')) return std::unexpected(unsafe_member_name());
  std::optional<ArchiveError> stopped;
  std::uint64_t consumed = 0;
  // Cancellation is seen before each read, and every read is reported.
  MemberFeed counted = [&](std::span<std::uint8_t> buffer) -> long long {
    if (g_cancellable_is_cancelled(cancellable)) {
      stopped = ArchiveError::of(Kind::Cancelled);
      return -1;
    }
    const long long n = source(buffer);
    if (n < 0) {
      // The first reason is kept if the feed is called again after failing. A feed that fails with
      // errno at 0 is reported as EIO, so the error never carries "no error".
      if (!stopped) stopped = archive_error_from_io_failure(IoError::from_errno(errno != 0 ? errno : EIO));
      return -1;
    }
    consumed += static_cast<std::uint64_t>(n);
    // Counts are capped at the recorded size: with a size of 100 and 120 bytes read, 100 is
    // reported, so this member cannot run past its share of the total. The end of input, n == 0,
    // reports nothing.
    if (progress.sink && n > 0)
      progress.sink(archive_progress_update(progress.base + std::min(facts.size, consumed), progress.total,
                                            progress.files_done, progress.files_total, progress.message, path,
                                            std::min(facts.size, consumed), facts.size));
    return n;
  };
  std::expected<void, ArchiveError> added;
  if (auto* seven = std::get_if<SevenZipWriter*>(&writer)) {
    added = add_7z_file(**seven, path, facts.modified, facts.mode, counted, facts.size, cancellable);
  } else if (auto* zip = std::get_if<ZipWriter*>(&writer)) {
    // Read to its end, with its permission bits.
    added = add_zip_file(**zip, path, dos_date_time(true, facts.modified), facts.mode, facts.size, counted,
                         cancellable);
  } else {
    TarWriter& tar = *std::get<TarWriter*>(writer);
    // The mask drops the file type bits, so 0100644 is stored as 0644; the '0' carries the type
    // instead. Data follows only once the header, which states its size, has been written.
    added = write_tar_entry_header(tar, path, '0', facts.mode & 07777, facts.size, tar_time(facts.modified));
    if (added) added = write_tar_member_data(tar, facts.size, counted, cancellable);
  }
  // A failed read says why itself, rather than as the writer saw it.
  if (!added && stopped) return std::unexpected(std::move(*stopped));
  return added;
}

std::expected<void, ArchiveError> add_folder_member(RewriteWriter writer, const std::string& path, std::int64_t seconds,
                                                    std::uint32_t mode) {
  if (!safe_member_path(path)) return std::unexpected(unsafe_member_name());
  if (auto* seven = std::get_if<SevenZipWriter*>(&writer)) return add_7z_folder(**seven, path, seconds, mode);
  std::string name = path;
  // ZIP and TAR get "docs" as "docs/", and a slash already there is not doubled; the 7z call above
  // takes the path as given.
  if (!name.ends_with('/')) name += '/';
  if (auto* zip = std::get_if<ZipWriter*>(&writer)) return add_zip_folder(**zip, std::move(name), dos_date_time(true, seconds), mode);
  return write_tar_entry_header(*std::get<TarWriter*>(writer), name, '5', mode & 07777, 0, tar_time(seconds));
}

std::expected<void, ArchiveError> add_link_member(RewriteWriter writer, const std::string& path, std::int64_t seconds,
                                                  std::uint32_t mode, std::string_view target) {
  if (!safe_member_path(path) || path.ends_with('/')) return std::unexpected(unsafe_member_name());
  auto* tar = std::get_if<TarWriter*>(&writer);
  // Links are written to TAR only; for ZIP and 7z the call fails with nothing written.
  if (tar == nullptr) return std::unexpected(ArchiveError::of(ArchiveError::Kind::EditCannotKeep));
  return write_tar_link_header(**tar, path, target, mode, tar_time(seconds));
}

}  // namespace tw
