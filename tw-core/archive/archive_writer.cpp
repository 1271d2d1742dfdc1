#include "tw-core/archive/archive_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <limits>
#include <optional>

#include "tw-core/archive/tar.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// A size or offset at or above this needs the 64-bit fields.
constexpr std::uint64_t kZip64Limit = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kZip64Count = 65535;

void le16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}
void le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  le16(out, v & 0xffff);
  le16(out, v >> 16);
}
void le64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  le32(out, static_cast<std::uint32_t>(v));
  le32(out, static_cast<std::uint32_t>(v >> 32));
}
std::uint32_t clamp32(std::uint64_t v) { return v >= kZip64Limit ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); }

// Whether a member of the expected size gets 64-bit sizes from the start: deflate may grow
// incompressible data a little, and the header is written before the data.
bool zip64_expected(std::uint64_t size) {
  const std::uint64_t slack = size / 64 + 1024;
  const std::uint64_t estimate = size > std::numeric_limits<std::uint64_t>::max() - slack
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : size + slack;
  return estimate >= kZip64Limit;
}

std::string write_failed() { return translate("The archive could not be written."); }
std::string too_large() { return translate("The archive would be too large for the ZIP format."); }
std::string grew() { return translate("A file grew while it was being compressed. Try again once it no longer changes."); }

}  // namespace

DosDateTime dos_date_time(bool has_time, std::int64_t seconds) {
  constexpr DosDateTime kFirst{33, 0};
  if (!has_time || seconds < 0) return kFirst;
  GDateTime* local = g_date_time_new_from_unix_local(seconds);
  if (local == nullptr) return kFirst;
  const int year = g_date_time_get_year(local);
  DosDateTime out = kFirst;
  if (year >= 1980 && year - 1980 <= 127) {
    out.date = static_cast<std::uint16_t>((year - 1980) * 512 + g_date_time_get_month(local) * 32 +
                                          g_date_time_get_day_of_month(local));
    out.time = static_cast<std::uint16_t>(g_date_time_get_hour(local) * 2048 + g_date_time_get_minute(local) * 32 +
                                          g_date_time_get_second(local) / 2);
  }
  g_date_time_unref(local);
  return out;
}

std::optional<std::string> safe_member_path(std::string_view name) {
  const bool folder = name.ends_with('/');
  if (folder) name.remove_suffix(1);
  if (name.empty() || name.starts_with('/') || name.find('\0') != std::string_view::npos ||
      name.find('\\') != std::string_view::npos)
    return std::nullopt;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view piece = name.substr(start, end - start);
    if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
    start = end + 1;
  }
  std::string out(name);
  if (folder) out += '/';
  return out;
}

ArchiveWriter::ArchiveWriter(ArchiveFormat format, ArchiveSink sink, int level)
    : format_(format), sink_(std::move(sink)), level_(level), failed_(format == ArchiveFormat::SevenZip) {}

std::unexpected<std::string> ArchiveWriter::fail(ArchiveError why, std::string text) {
  failure_ = std::move(why);
  return std::unexpected(std::move(text));
}

// The errno of the read or write that just failed; a sink that took nothing leaves none.
std::unexpected<std::string> ArchiveWriter::fail_io(std::string text) {
  const int number = errno != 0 ? errno : EIO;
  return fail(archive_error_from_io_failure(IoError::from_errno(number)), std::move(text));
}

bool ArchiveWriter::put(std::span<const std::uint8_t> bytes) {
  if (failed_) return false;
  errno = 0;
  if (!bytes.empty() && !sink_(bytes)) {
    failed_ = true;
    if (format_ != ArchiveFormat::SevenZip)
      failure_ = archive_error_from_io_failure(IoError::from_errno(errno != 0 ? errno : ENOSPC));
  }
  written_ += bytes.size();
  return !failed_;
}

std::expected<void, std::string> ArchiveWriter::add_folder(const ArchiveEntryFacts& facts) {
  ArchiveEntryFacts folder = facts;
  if (!folder.name.ends_with('/')) folder.name += '/';
  if (!safe_member_path(folder.name)) return std::unexpected(translate("An item name cannot be stored in the archive."));
  if (format_ == ArchiveFormat::Zip) return zip_entry(folder, nullptr, true, true, 0);
  return tar_entry(folder, nullptr, 0, true);
}

std::expected<void, std::string> ArchiveWriter::add_file(const ArchiveEntryFacts& facts, const MemberFeed& source,
                                                         std::uint64_t size_hint) {
  if (!safe_member_path(facts.name) || facts.name.ends_with('/'))
    return std::unexpected(translate("An item name cannot be stored in the archive."));
  if (format_ == ArchiveFormat::Zip) return zip_entry(facts, &source, false, false, size_hint);
  return tar_entry(facts, &source, size_hint, false);
}

std::expected<void, std::string> ArchiveWriter::add_bytes(const ArchiveEntryFacts& facts,
                                                          std::span<const std::uint8_t> data, bool stored) {
  std::size_t at = 0;
  MemberFeed source = [&](std::span<std::uint8_t> buffer) -> long long {
    const std::size_t n = std::min(buffer.size(), data.size() - at);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, buffer.begin());
    at += n;
    return static_cast<long long>(n);
  };
  if (!safe_member_path(facts.name)) return std::unexpected(translate("An item name cannot be stored in the archive."));
  if (format_ == ArchiveFormat::Zip) return zip_entry(facts, &source, false, stored, data.size());
  return tar_entry(facts, &source, data.size(), false);
}

std::expected<void, std::string> ArchiveWriter::zip_entry(const ArchiveEntryFacts& facts, const MemberFeed* source,
                                                          bool folder, bool stored, std::uint64_t expected) {
  using Kind = ArchiveError::Kind;
  failure_.reset();
  if (facts.name.size() > 0xFFFF) return fail(ArchiveError::of(Kind::TooManyItems), too_large());
  Central entry;
  entry.name = facts.name;
  entry.offset = written_;
  entry.method = (folder || stored) ? 0 : 8;
  const DosDateTime when = dos_date_time(true, facts.modified);
  entry.dos_time = (static_cast<std::uint32_t>(when.date) << 16) | when.time;
  // Fixed attributes: a plain 0644 file or a 0755 folder (with the MS-DOS folder bit), so that
  // the source's permissions (set-id bits, a private 0600) never travel with a ZIP.
  entry.external = folder ? 0x41ED0010u : 0x81A40000u;
  // Sizes and CRC follow the data (general flag bit 3); names are UTF-8 (bit 11).
  const std::uint16_t flags = (stored || folder) ? 0x0800 : 0x0808;
  entry.flags = flags;
  const bool zip64 = entry.method == 8 && zip64_expected(expected);
  std::vector<std::uint8_t> header;
  le32(header, 0x04034b50);
  le16(header, zip64 ? 45 : 20);
  le16(header, flags);
  le16(header, entry.method);
  le32(header, entry.dos_time);
  const std::size_t crc_at = header.size();
  le32(header, 0);
  le32(header, zip64 ? 0xFFFFFFFFu : 0);
  le32(header, zip64 ? 0xFFFFFFFFu : 0);
  le16(header, static_cast<std::uint32_t>(entry.name.size()));
  le16(header, zip64 ? 20 : 0);
  header.insert(header.end(), entry.name.begin(), entry.name.end());
  if (zip64) {
    le16(header, 0x0001);
    le16(header, 16);
    le64(header, 0);
    le64(header, 0);
  }

  std::uint64_t size = 0, compressed = 0;
  uLong crc = crc32(0, nullptr, 0);
  std::vector<std::uint8_t> stored_data;
  std::array<std::uint8_t, 65536> in{};
  std::array<std::uint8_t, 65536> out{};
  if (folder) {
    if (!put(header)) return std::unexpected(write_failed());
  } else if (entry.method == 0) {
    // Stored entries carry their sizes in the header: read all first (only small entries are stored).
    for (;;) {
      errno = 0;
      const long long n = (*source)(in);
      if (n < 0) return fail_io(translate("A file could not be read."));
      if (n == 0) break;
      stored_data.insert(stored_data.end(), in.begin(), in.begin() + n);
      if (stored_data.size() >= kZip64Limit) return fail(ArchiveError::of(Kind::TooManyItems), too_large());
    }
    crc = crc32(crc, stored_data.data(), static_cast<uInt>(stored_data.size()));
    size = compressed = stored_data.size();
    std::vector<std::uint8_t> sizes;
    le32(sizes, static_cast<std::uint32_t>(crc));
    le32(sizes, static_cast<std::uint32_t>(size));
    le32(sizes, static_cast<std::uint32_t>(size));
    std::copy(sizes.begin(), sizes.end(), header.begin() + static_cast<std::ptrdiff_t>(crc_at));
    if (!put(header) || !put(stored_data)) return std::unexpected(write_failed());
  } else {
    if (!put(header)) return std::unexpected(write_failed());
    z_stream z{};
    if (deflateInit2(&z, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return std::unexpected(write_failed());
    bool ok = true;
    bool end = false;
    while (ok && !end) {
      if (cancelled()) {
        deflateEnd(&z);
        return fail(ArchiveError::of(Kind::Cancelled), write_failed());
      }
      errno = 0;
      const long long n = (*source)(in);
      if (n < 0) {
        const int number = errno;
        deflateEnd(&z);
        errno = number;
        return fail_io(translate("A file could not be read."));
      }
      end = n == 0;
      size += static_cast<std::uint64_t>(n);
      crc = crc32(crc, in.data(), static_cast<uInt>(n));
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
        const std::size_t produced = out.size() - z.avail_out;
        compressed += produced;
        ok = put(std::span(out.data(), produced));
      } while (ok && z.avail_out == 0);
    }
    deflateEnd(&z);
    if (!ok) return std::unexpected(write_failed());
    // Without 64-bit fields in the local header the descriptor cannot hold larger sizes.
    if (!zip64 && (size >= kZip64Limit || compressed >= kZip64Limit))
      return fail(ArchiveError::of(Kind::TooManyItems), grew());
    std::vector<std::uint8_t> descriptor;
    le32(descriptor, 0x08074b50);
    le32(descriptor, static_cast<std::uint32_t>(crc));
    if (zip64) {
      le64(descriptor, compressed);
      le64(descriptor, size);
    } else {
      le32(descriptor, static_cast<std::uint32_t>(compressed));
      le32(descriptor, static_cast<std::uint32_t>(size));
    }
    if (!put(descriptor)) return std::unexpected(write_failed());
  }
  entry.crc = static_cast<std::uint32_t>(crc);
  entry.compressed = compressed;
  entry.size = size;
  central_.push_back(std::move(entry));
  return {};
}

std::expected<void, std::string> ArchiveWriter::add_raw_zip(const ArchiveEntryFacts& facts, const RawZipMember& raw,
                                                            const MemberFeed& stored_bytes) {
  if (format_ != ArchiveFormat::Zip || !safe_member_path(facts.name) || facts.name.ends_with('/'))
    return std::unexpected(translate("An item name cannot be stored in the archive."));
  if (facts.name.size() > 0xFFFF) return std::unexpected(too_large());
  Central entry;
  entry.name = facts.name;
  entry.offset = written_;
  entry.method = raw.method;
  entry.dos_time = raw.dos_time;
  entry.external = (0100000u | (facts.mode & 0777)) << 16;
  entry.crc = raw.crc;
  entry.compressed = raw.compressed;
  entry.size = raw.size;
  entry.flags = 0x0800;
  // Sizes are known before the data here: 64-bit ones go in the local header's extra field.
  const bool zip64 = raw.size >= kZip64Limit || raw.compressed >= kZip64Limit;
  std::vector<std::uint8_t> header;
  le32(header, 0x04034b50);
  le16(header, zip64 ? 45 : 20);
  le16(header, 0x0800);
  le16(header, entry.method);
  le32(header, entry.dos_time);
  le32(header, entry.crc);
  le32(header, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entry.compressed));
  le32(header, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entry.size));
  le16(header, static_cast<std::uint32_t>(entry.name.size()));
  le16(header, zip64 ? 20 : 0);
  header.insert(header.end(), entry.name.begin(), entry.name.end());
  if (zip64) {
    le16(header, 0x0001);
    le16(header, 16);
    le64(header, entry.size);
    le64(header, entry.compressed);
  }
  if (!put(header)) return std::unexpected(write_failed());
  std::array<std::uint8_t, 65536> in{};
  std::uint64_t copied = 0;
  for (;;) {
    const long long n = stored_bytes(in);
    if (n < 0) return std::unexpected(translate("A file could not be read."));
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    if (copied > raw.compressed || !put(std::span(in.data(), static_cast<std::size_t>(n))))
      return std::unexpected(write_failed());
  }
  // The header promised this many bytes.
  if (copied != raw.compressed) return std::unexpected(translate("A file changed while it was being archived."));
  central_.push_back(std::move(entry));
  return {};
}

std::expected<void, std::string> ArchiveWriter::tar_entry(const ArchiveEntryFacts& facts, const MemberFeed* source,
                                                          std::uint64_t size, bool folder) {
  const auto header_for = [&](std::string_view name, char type, std::uint64_t length, std::uint32_t mode,
                              std::int64_t modified) {
    std::array<std::uint8_t, 512> block{};
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 100), block.begin());
    const auto number = [&](std::size_t at, std::size_t width, std::uint64_t value) {
      encode_tar_number(std::span(block).subspan(at, width), value);
    };
    // The set-id and sticky bits of a kept member survive a rewrite.
    number(100, 8, mode & 07777);
    number(108, 8, 0);
    number(116, 8, 0);
    // Sizes of 8 GiB and more do not fit the octal field: they go in base-256.
    number(124, 12, length);
    number(136, 12, static_cast<std::uint64_t>(std::max<std::int64_t>(modified, 0)));
    std::fill_n(block.begin() + 148, 8, ' ');
    block[156] = static_cast<std::uint8_t>(type);
    // POSIX ustar: "ustar", NUL, version "00".
    const char magic[] = "ustar\0" "00";
    std::copy_n(magic, 8, block.begin() + 257);
    unsigned sum = 0;
    for (std::uint8_t b : block) sum += b;
    number(148, 7, sum);
    return block;
  };
  const auto pad = [&](std::uint64_t length) {
    static const std::array<std::uint8_t, 512> zeros{};
    const std::size_t rest = length % 512;
    return rest == 0 || put(std::span(zeros.data(), 512 - rest));
  };
  using Kind = ArchiveError::Kind;
  failure_.reset();
  if (facts.name.size() > 100) {
    // A GNU long-name record carries names that do not fit the header.
    const std::string name = facts.name + '\0';
    // The long-name record is the member's and carries none of its facts.
    auto block = header_for("././@LongLink", 'L', name.size(), 0644, 0);
    if (!put(block) || !put(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size())) ||
        !pad(name.size()))
      return std::unexpected(write_failed());
  }
  if (folder) size = 0;
  auto block = header_for(facts.name, folder ? '5' : '0', size, facts.mode, facts.modified);
  if (!put(block)) return std::unexpected(write_failed());
  if (folder) return {};
  // The header holds the size: the file is streamed and must give exactly that many bytes.
  std::array<std::uint8_t, 65536> in{};
  std::uint64_t done = 0;
  for (;;) {
    if (cancelled()) return fail(ArchiveError::of(Kind::Cancelled), write_failed());
    errno = 0;
    const long long n = (*source)(in);
    if (n < 0) return fail_io(translate("A file could not be read."));
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
    if (done > size) break;
    // A full disk is a write failure, not a file that changed.
    if (!put(std::span(in.data(), static_cast<std::size_t>(n)))) return std::unexpected(write_failed());
  }
  if (done != size)
    return fail(ArchiveError::of(Kind::SourceChanged), translate("A file changed while it was being archived."));
  if (!pad(size)) return std::unexpected(write_failed());
  return {};
}

std::expected<void, std::string> ArchiveWriter::finish() {
  if (failed_) return std::unexpected(write_failed());
  if (format_ == ArchiveFormat::Tar) {
    static const std::array<std::uint8_t, 1024> zeros{};
    if (!put(zeros)) return std::unexpected(write_failed());
    return {};
  }
  const std::uint64_t start = written_;
  std::vector<std::uint8_t> out;
  for (const Central& e : central_) {
    // Only the values that do not fit 32 bits go in the extra field, in this order.
    std::vector<std::uint8_t> extra;
    if (e.size >= kZip64Limit) le64(extra, e.size);
    if (e.compressed >= kZip64Limit) le64(extra, e.compressed);
    if (e.offset >= kZip64Limit) le64(extra, e.offset);
    le32(out, 0x02014b50);
    le16(out, 0x0314);  // made on Unix
    le16(out, extra.empty() ? 20 : 45);
    le16(out, e.flags);
    le16(out, e.method);
    le32(out, e.dos_time);
    le32(out, e.crc);
    le32(out, clamp32(e.compressed));
    le32(out, clamp32(e.size));
    le16(out, static_cast<std::uint32_t>(e.name.size()));
    le16(out, extra.empty() ? 0 : static_cast<std::uint32_t>(extra.size() + 4));
    le16(out, 0);
    le16(out, 0);
    le16(out, 0);
    le32(out, e.external);
    le32(out, clamp32(e.offset));
    out.insert(out.end(), e.name.begin(), e.name.end());
    if (!extra.empty()) {
      le16(out, 0x0001);
      le16(out, static_cast<std::uint32_t>(extra.size()));
      out.insert(out.end(), extra.begin(), extra.end());
    }
  }
  const std::uint64_t central_size = out.size();
  const std::uint64_t count = central_.size();
  const bool zip64 = count >= kZip64Count || start >= kZip64Limit || central_size >= kZip64Limit;
  if (zip64) {
    const std::uint64_t record = start + central_size;
    le32(out, 0x06064b50);
    le64(out, 44);
    le16(out, 0x0314);
    le16(out, 45);
    le32(out, 0);
    le32(out, 0);
    le64(out, count);
    le64(out, count);
    le64(out, central_size);
    le64(out, start);
    le32(out, 0x07064b50);
    le32(out, 0);
    le64(out, record);
    le32(out, 1);
  }
  le32(out, 0x06054b50);
  le16(out, 0);
  le16(out, 0);
  le16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
  le16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
  le32(out, clamp32(central_size));
  le32(out, clamp32(start));
  le16(out, 0);
  if (!put(out)) return std::unexpected(write_failed());
  return {};
}

}  // namespace tw
