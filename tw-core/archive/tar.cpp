/*
 * Turns 512-byte tar header blocks and pax records into plain values, writes numbers back into
 * header fields, and converts between Unix seconds and DOS dates in local time. A block must pass
 * its checksum before any of its other fields are used. The pax reader works apart from the header
 * reader; apply_pax_owner then lays the owner records over the header's owner. Text that cannot be
 * parsed gives an empty optional, and each caller decides whether that is fatal or falls back to a
 * default.
 */
#include "tw-core/archive/tar.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <glib.h>

#include "tw-core/location/text_util.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

// The bytes of a field up to its first NUL.
std::string_view text_field(std::span<const std::uint8_t> field) {
  // Without a NUL the view covers the whole field, so a name that fills all 100 bytes is read in
  // full.
  const auto end = std::ranges::find(field, 0);
  return {reinterpret_cast<const char*>(field.data()), static_cast<std::size_t>(end - field.begin())};
}

// A decimal number: an optional "+" and digits only, within 64 bits.
std::optional<std::uint64_t> decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the value never wraps: 18446744073709551615 still passes,
    // while the same number ending in 6 is refused at its last digit.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Octal, or base-256 when the first byte has its high bit set: for an 8-byte field the 63 bits
// below it; for a 12-byte one 0x80, three zero bytes and the value big-endian in the last eight.
std::optional<std::uint64_t> number_field(std::span<const std::uint8_t> field) {
  if ((field[0] & 0x80) == 0) return parse_tar_octal(field);
  if (field.size() == 8) {
    std::uint64_t value = field[0] & 0x7f;
    for (std::size_t i = 1; i < 8; ++i) value = (value << 8) | field[i];
    return value;
  }
  // Other lead bytes, such as the 0xFF of a negative number, give nothing; read_tar_header then
  // refuses the block for a size but takes 0 for a time.
  if (field.size() != 12 || field[0] != 0x80 || field[1] != 0 || field[2] != 0 || field[3] != 0) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 4; i < 12; ++i) value = (value << 8) | field[i];
  return value;
}

// Flags without a case of their own, hard links ('1') among them, become Other; the raw flag stays
// in the header's type_flag.
TarEntryKind kind_of(char flag) {
  switch (flag) {
    case '\0':
    case '0':
    case '7': return TarEntryKind::File;
    case '5': return TarEntryKind::Directory;
    case '2': return TarEntryKind::Symlink;
    case 'L': return TarEntryKind::GnuLongName;
    case 'K': return TarEntryKind::GnuLongLink;
    case 'x': return TarEntryKind::PaxLocal;
    case 'g': return TarEntryKind::PaxGlobal;
    default: return TarEntryKind::Other;
  }
}

}  // namespace

std::optional<std::uint64_t> parse_tar_octal(std::span<const std::uint8_t> field) {
  std::string_view text = text_field(field);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // A field of only blanks or NULs counts as 0, but a lone "+" is an error.
  if (text.empty()) return 0;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    // A value above the maximum shifted right by 3 would lose its top bits in the multiplication
    // by 8.
    if (c < '0' || c > '7' || value > (std::numeric_limits<std::uint64_t>::max() >> 3)) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<TarHeader> read_tar_header(std::span<const std::uint8_t, kTarBlock> block) {
  const auto field = [&](std::size_t at, std::size_t size) { return std::span<const std::uint8_t>(block).subspan(at, size); };
  const auto stored_sum = parse_tar_octal(field(148, 8));
  if (!stored_sum) return std::nullopt;
  std::uint64_t sum = 0;
  // The checksum field itself counts as eight blanks, as it did when the sum was made. An all-zero
  // block thus sums to 8 * 32 = 256 against a stored 0 and is refused here.
  for (std::size_t i = 0; i < kTarBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : block[i];
  if (sum != *stored_sum) return std::nullopt;
  TarHeader header;
  header.type_flag = static_cast<char>(block[156]);
  header.kind = kind_of(header.type_flag);
  header.ustar = std::memcmp(&block[257], "ustar", 5) == 0;
  header.name = text_field(field(0, 100));
  if (header.ustar && block[345] != 0) header.name = std::string(text_field(field(345, 155))) + "/" + header.name;
  header.mode = static_cast<std::uint32_t>(parse_tar_octal(field(100, 8)).value_or(0) & 07777);
  const auto size = number_field(field(124, 12));
  // The size is the one number after the checksum whose failure refuses the block; mode, time, uid
  // and gid fall back to 0.
  if (!size) return std::nullopt;
  header.size = *size;
  header.modified = number_field(field(136, 12)).value_or(0);
  // The link name is made valid UTF-8 here, while header.name keeps the stored bytes.
  header.link_name = location_detail::make_valid_utf8(text_field(field(157, 100)));
  header.uid = number_field(field(108, 8)).value_or(0);
  header.gid = number_field(field(116, 8)).value_or(0);
  if (header.ustar) {
    header.user_name = location_detail::make_valid_utf8(text_field(field(265, 32)));
    header.group_name = location_detail::make_valid_utf8(text_field(field(297, 32)));
  }
  return header;
}

// Records are taken in order, so a later one replaces an earlier one with the same key. A
// malformed record ends the loop, and what was read before it is kept.
PaxRecords read_pax_records(std::string_view data) {
  PaxRecords records;
  while (!data.empty()) {
    const std::size_t blank = data.find(' ');
    if (blank == std::string_view::npos) break;
    const auto length = decimal(data.substr(0, blank));
    // The length counts the whole record: its own digits, the blank and the newline. For "12
    // path=abc" and a newline, blank is 2 and the record gets 12 - 2 - 2 = 8 characters,
    // "path=abc". Requiring more than blank + 1 keeps that subtraction from going below zero.
    if (!length || *length <= blank + 1 || *length > data.size()) break;
    // Key and value run to the byte before the record's last one (its newline).
    const std::string_view record = data.substr(blank + 1, static_cast<std::size_t>(*length) - blank - 2);
    data.remove_prefix(static_cast<std::size_t>(*length));
    const auto value_of = [&](std::string_view key) -> std::optional<std::string_view> {
      if (!record.starts_with(key)) return std::nullopt;
      return record.substr(key.size());
    };
    if (record.starts_with("GNU.sparse.") || record.starts_with("SCHILY.sparse.")) records.sparse = true;
    else if (auto path = value_of("path=")) records.path = std::string(*path);
    else if (auto link = value_of("linkpath=")) records.link_path = location_detail::make_valid_utf8(*link);
    else if (auto size = value_of("size=")) records.size = decimal(*size);
    else if (auto uid = value_of("uid=")) records.uid = decimal(*uid);
    else if (auto gid = value_of("gid=")) records.gid = decimal(*gid);
    else if (auto user = value_of("uname=")) records.user_name = location_detail::make_valid_utf8(*user);
    else if (auto group = value_of("gname=")) records.group_name = location_detail::make_valid_utf8(*group);
  }
  return records;
}

// A uid or gid record that was not a valid decimal is empty here, so the header's number stands.
TarOwner apply_pax_owner(const PaxRecords& records, TarOwner header) {
  if (records.uid) header.uid = *records.uid;
  if (records.gid) header.gid = *records.gid;
  if (records.user_name) header.user_name = *records.user_name;
  if (records.group_name) header.group_name = *records.group_name;
  return header;
}

void encode_tar_number(std::span<std::uint8_t> field, std::uint64_t value) {
  const std::size_t digits = field.size() - 1;
  std::ranges::fill(field, 0);
  // Octal takes three bits a digit and leaves a final NUL: a 12-byte field holds 33 bits, up to
  // 8589934591. The first test also avoids a shift by 64 or more, which is undefined.
  if (digits * 3 >= 64 || (value >> (digits * 3)) == 0) {
    for (std::size_t i = digits; i-- > 0; value >>= 3) field[i] = static_cast<std::uint8_t>('0' + (value & 7));
    return;
  }
  // The last eight bytes take the value big-endian; in a 12-byte field the three bytes after the
  // 0x80 marker stay zero from the fill, the form number_field accepts.
  for (std::size_t i = field.size(); i-- > field.size() - 8; value >>= 8) field[i] = static_cast<std::uint8_t>(value & 0xff);
  field[0] = 0x80;
}

namespace {

constexpr DosDateTime kDosEpoch{33, 0};  // 1980-01-01

// Takes over the caller's reference and releases it; null gives the epoch.
DosDateTime dos_of(GDateTime* local) {
  if (local == nullptr) return kDosEpoch;
  // The year has seven bits counted from 1980, so 2107 is the last. 2024-03-15 packs to (44 << 9)
  // | (3 << 5) | 15 = 22639.
  const int year = std::clamp(g_date_time_get_year(local), 1980, 2107);
  const auto date = static_cast<std::uint16_t>(((year - 1980) << 9) | (g_date_time_get_month(local) << 5) |
                                               g_date_time_get_day_of_month(local));
  const auto time = static_cast<std::uint16_t>((g_date_time_get_hour(local) << 11) |
                                               (g_date_time_get_minute(local) << 5) |
                                               (g_date_time_get_second(local) / 2));
  g_date_time_unref(local);
  return {date, time};
}

}  // namespace

DosDateTime unix_to_dos_date_time(std::int64_t seconds) {
  if (seconds < 0) return kDosEpoch;
  return dos_of(g_date_time_new_from_unix_local(seconds));
}

std::optional<std::int64_t> dos_date_time_to_unix(std::uint16_t date, std::uint16_t time) {
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;
  const int hour = time >> 11;
  const int minute = (time >> 5) & 0x3F;
  const int seconds = (time & 0x1F) * 2;
  // The bit fields can hold more than a clock shows: five bits of seconds reach 62, six of minutes
  // 63. A day too large for its month is left to GLib, which returns null for it.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || seconds > 59) return std::nullopt;
  GDateTime* local = g_date_time_new_local((date >> 9) + 1980, month, day, hour, minute, seconds);
  if (local == nullptr) return std::nullopt;
  const std::int64_t unix = g_date_time_to_unix(local);
  g_date_time_unref(local);
  if (unix < 0) return std::nullopt;
  return unix;
}

// The zone is loaded once and reused for each conversion.
DosClock::DosClock() : zone_(g_time_zone_new_local()) {}

DosClock::~DosClock() { g_time_zone_unref(zone_); }

DosDateTime DosClock::operator()(std::int64_t seconds) {
  if (seconds < 0) return kDosEpoch;
  // Runs of entries with the same time skip the conversion; times below zero or on the plain road
  // leave this cache untouched.
  if (seconds == last_) return last_value_;
  // Near the end of year 9999 the UTC and the local forms can differ in range: the plain road.
  constexpr std::int64_t kAboutYear9000 = 221'844'000'000;
  if (seconds >= kAboutYear9000) return unix_to_dos_date_time(seconds);
  GDateTime* utc = g_date_time_new_from_unix_utc(seconds);
  GDateTime* local = utc != nullptr ? g_date_time_to_timezone(utc, zone_) : nullptr;
  if (utc != nullptr) g_date_time_unref(utc);
  last_ = seconds;
  last_value_ = dos_of(local);
  return last_value_;
}

// Corrupt or cut-off data is blamed on the archive, and lack of memory keeps a kind of its own;
// other failures carry the I/O error's user text.
ArchiveError tar_io_error(const IoError& error) {
  switch (error.kind) {
    case IoErrorKind::InvalidData:
    case IoErrorKind::UnexpectedEof:
      return ArchiveError::of(ArchiveError::Kind::TarDamaged);
    case IoErrorKind::OutOfMemory:
      return ArchiveError::of(ArchiveError::Kind::DecoderMemory);
    default:
      return ArchiveError::from_operation(io_error_user_text(error));
  }
}

}  // namespace tw
