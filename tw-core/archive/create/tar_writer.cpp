#include "tw-core/archive/create/tar_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "tw-core/archive/tar.hpp"

namespace tw {
namespace {

constexpr std::size_t kTarNameField = 100;
constexpr std::size_t kTarOwnerNameField = 32;
constexpr std::size_t kTarChunk = 65536;

// A sink that failed without saying why ran out of room.
ArchiveError write_failure() { return archive_error_from_io_failure(IoError::from_errno(errno != 0 ? errno : ENOSPC)); }
ArchiveError read_failure() { return archive_error_from_io_failure(IoError::from_errno(errno != 0 ? errno : EIO)); }

std::expected<void, ArchiveError> put(TarWriter& writer, std::span<const std::uint8_t> bytes) {
  errno = 0;
  if (!bytes.empty() && !writer.sink(bytes)) return std::unexpected(write_failure());
  return {};
}

void copy_field(TarHeaderBlock& block, std::size_t at, std::size_t width, std::string_view text) {
  std::copy_n(text.begin(), std::min(text.size(), width), block.begin() + static_cast<std::ptrdiff_t>(at));
}

// A GNU 'L' or 'K' entry: a header that carries no facts of the member, then the text and a NUL.
std::expected<void, ArchiveError> write_long_entry(TarWriter& writer, char typeflag, std::string_view text) {
  std::vector<std::uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  const TarHeaderBlock block = build_tar_header("././@LongLink", typeflag, 0644, data.size(), 0, nullptr);
  if (auto written = put(writer, block); !written) return written;
  if (auto written = put(writer, data); !written) return written;
  return pad_tar_data(writer, data.size());
}

}  // namespace

void fill_tar_checksum(TarHeaderBlock& block) {
  std::fill_n(block.begin() + 148, 8, ' ');
  unsigned sum = 0;
  for (std::uint8_t b : block) sum += b;
  // Six digits and a NUL; the field's last byte stays a space.
  encode_tar_number(std::span(block).subspan(148, 7), sum);
}

TarHeaderBlock build_tar_header(std::string_view name, char typeflag, std::uint32_t mode, std::uint64_t size,
                           std::uint64_t mtime, const TarOwner* owner) {
  TarHeaderBlock block{};
  copy_field(block, 0, kTarNameField, name);
  const auto number = [&](std::size_t at, std::size_t width, std::uint64_t value) {
    encode_tar_number(std::span(block).subspan(at, width), value);
  };
  number(100, 8, mode);
  number(108, 8, owner != nullptr ? owner->uid : 0);
  number(116, 8, owner != nullptr ? owner->gid : 0);
  if (owner != nullptr) {
    copy_field(block, 265, kTarOwnerNameField, owner->user_name);
    copy_field(block, 297, kTarOwnerNameField, owner->group_name);
  }
  // Sizes of 8 GiB and more do not fit the octal field: they go in base-256.
  number(124, 12, size);
  number(136, 12, mtime);
  block[156] = static_cast<std::uint8_t>(typeflag);
  // POSIX ustar: "ustar", NUL, version "00".
  const char magic[] = "ustar\0" "00";
  std::copy_n(magic, 8, block.begin() + 257);
  fill_tar_checksum(block);
  return block;
}

std::expected<void, ArchiveError> write_tar_entry_header(TarWriter& writer, std::string_view path, char typeflag,
                                                         std::uint32_t mode, std::uint64_t size, std::uint64_t mtime) {
  if (path.size() > kTarNameField)
    if (auto written = write_long_entry(writer, 'L', path); !written) return written;
  const TarOwner* owner = writer.owner ? &*writer.owner : nullptr;
  // The set-id and sticky bits of a kept member survive a rewrite.
  const TarHeaderBlock block = build_tar_header(path.substr(0, kTarNameField), typeflag, mode & 07777, size, mtime, owner);
  return put(writer, block);
}

std::expected<void, ArchiveError> write_tar_link_header(TarWriter& writer, std::string_view path,
                                                        std::string_view target, std::uint32_t mode,
                                                        std::uint64_t mtime) {
  if (target.size() > kTarNameField)
    if (auto written = write_long_entry(writer, 'K', target); !written) return written;
  if (path.size() > kTarNameField)
    if (auto written = write_long_entry(writer, 'L', path); !written) return written;
  const TarOwner* owner = writer.owner ? &*writer.owner : nullptr;
  TarHeaderBlock block = build_tar_header(path.substr(0, kTarNameField), '2', mode & 07777, 0, mtime, owner);
  copy_field(block, 157, kTarNameField, target);
  fill_tar_checksum(block);
  return put(writer, block);
}

std::expected<void, ArchiveError> pad_tar_data(TarWriter& writer, std::uint64_t size) {
  static const std::array<std::uint8_t, kTarHeaderSize> zeros{};
  const std::size_t rest = size % kTarHeaderSize;
  if (rest == 0) return {};
  return put(writer, std::span(zeros.data(), kTarHeaderSize - rest));
}

std::expected<void, ArchiveError> write_tar_member_data(TarWriter& writer, std::uint64_t size,
                                                        const MemberFeed& source, GCancellable* cancellable,
                                                        const ChunkWritten& chunk_written) {
  using Kind = ArchiveError::Kind;
  // The header holds the size: the source must give exactly that many bytes. The buffer is no
  // larger than the member and not zeroed: zeroing 64 KiB for every small file was most of the
  // writer's own work.
  const auto capacity = static_cast<std::size_t>(std::min<std::uint64_t>(size, kTarChunk));
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  std::uint64_t done = 0;
  while (done < size) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ArchiveError::of(Kind::Cancelled));
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kTarChunk));
    errno = 0;
    const long long n = source(std::span(buffer.get(), want));
    if (n < 0) return std::unexpected(read_failure());
    if (n == 0) return std::unexpected(ArchiveError::of(Kind::SourceChanged));
    // A full disk is a write failure, not a file that changed.
    if (auto written = put(writer, std::span(buffer.get(), static_cast<std::size_t>(n))); !written) return written;
    done += static_cast<std::uint64_t>(n);
    if (chunk_written) chunk_written(done);
  }
  std::uint8_t probe = 0;
  errno = 0;
  const long long more = source(std::span(&probe, 1));
  if (more < 0) return std::unexpected(read_failure());
  if (more > 0) return std::unexpected(ArchiveError::of(Kind::SourceChanged));
  return pad_tar_data(writer, size);
}

std::expected<void, ArchiveError> finish_tar(TarWriter& writer) {
  static const std::array<std::uint8_t, 2 * kTarHeaderSize> zeros{};
  return put(writer, zeros);
}

}  // namespace tw
