#include "tw-core/archive/edit/member_writers.hpp"

#include <cerrno>
#include <optional>

#include "tw-core/archive/create/seven_zip_writer.hpp"
#include "tw-core/archive/progress.hpp"

namespace tw {

std::expected<void, ArchiveError> add_file_member(RewriteWriter writer, const std::string& path,
                                                  const MemberFacts& facts, const MemberFeed& source,
                                                  GCancellable* cancellable, const MemberProgress& progress) {
  using Kind = ArchiveError::Kind;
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
      if (!stopped) stopped = archive_error_from_io_failure(IoError::from_errno(errno != 0 ? errno : EIO));
      return -1;
    }
    consumed += static_cast<std::uint64_t>(n);
    if (progress.sink && n > 0)
      progress.sink(archive_progress_update(progress.base + std::min(facts.size, consumed), progress.total,
                                            progress.files_done, progress.files_total, progress.message, path,
                                            std::min(facts.size, consumed), facts.size));
    return n;
  };
  if (auto* seven = std::get_if<SevenZipWriter*>(&writer)) {
    auto added = add_7z_file(**seven, path, facts.modified, facts.mode, counted, facts.size, cancellable);
    if (!added && stopped) return std::unexpected(std::move(*stopped));
    return added;
  }
  ArchiveWriter& archive = *std::get<ArchiveWriter*>(writer);
  // A ZIP file member is a plain 0644 file whatever the mode says.
  const ArchiveEntryFacts entry{path, facts.modified, archive.format() == ArchiveFormat::Zip ? 0644u : facts.mode};
  auto added = archive.add_file(entry, counted, facts.size);
  if (added) return {};
  if (stopped) return std::unexpected(std::move(*stopped));
  if (const auto& why = archive.failure()) return std::unexpected(*why);
  return std::unexpected(ArchiveError::text(std::move(added.error())));
}

std::expected<void, ArchiveError> add_folder_member(RewriteWriter writer, const std::string& path, std::int64_t seconds,
                                                    std::uint32_t mode) {
  if (auto* seven = std::get_if<SevenZipWriter*>(&writer)) return add_7z_folder(**seven, path, seconds, mode);
  auto added = std::get<ArchiveWriter*>(writer)->add_folder({path, seconds, mode});
  if (!added) return std::unexpected(ArchiveError::text(std::move(added.error())));
  return {};
}

}  // namespace tw
