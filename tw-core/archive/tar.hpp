// TAR blocks as GNU tar and POSIX pax write them: one 512-byte header block, the pax records of
// an extended header, the numeric fields in octal or base-256, and the walk over an archive that
// applies GNU long names and pax records to the member that follows them.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw {

inline constexpr std::size_t kTarBlock = 512;
// An extension entry (long name, long link, pax records) larger than this is damage.
inline constexpr std::uint64_t kTarExtensionLimit = 1'048'576;

enum class TarEntryKind : std::uint8_t {
  File = 0,
  Directory = 1,
  Symlink = 2,
  Other = 3,
  GnuLongName = 4,
  GnuLongLink = 5,
  PaxLocal = 6,
  PaxGlobal = 7,
};

// Text fields are UTF-8 with U+FFFD for invalid sequences, except the names, which keep their
// bytes: the listing shows the decoded name and records the bytes, so that a member whose name
// does not decode is never extracted under a name that it does not have.
struct TarHeader {
  std::string name;  // the ustar prefix joined
  std::string link_name;
  std::string user_name;  // empty without the ustar magic
  std::string group_name;
  std::uint64_t uid = 0;  // 0 when the field cannot be read
  std::uint64_t gid = 0;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;
  std::uint32_t mode = 0;  // permission bits, 0o7777
  TarEntryKind kind = TarEntryKind::File;
  char type_flag = '0';
  bool ustar = false;  // the block carries the "ustar" magic
};

struct PaxRecords {
  std::optional<std::uint64_t> size;
  std::optional<std::string> path;
  std::optional<std::string> link_path;
  std::optional<std::uint64_t> uid;
  std::optional<std::uint64_t> gid;
  std::optional<std::string> user_name;
  std::optional<std::string> group_name;
  bool sparse = false;  // a GNU or SCHILY sparse record was seen
};

// Who owns a member: the header's fields, or what pax records put in their place.
struct TarOwner {
  std::string user_name;
  std::string group_name;
  std::uint64_t uid = 0;
  std::uint64_t gid = 0;
  friend bool operator==(const TarOwner&, const TarOwner&) = default;
};

// Octal text up to the first NUL, blanks around it allowed; empty reads as 0. None when the
// field holds anything else or does not fit in 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_tar_octal(std::span<const std::uint8_t> field);
// None when the block is not a header to trust: a bad checksum or an unreadable size.
[[nodiscard]] std::optional<TarHeader> read_tar_header(std::span<const std::uint8_t, kTarBlock> block);
// The records of a pax extended header; parsing stops quietly at the first malformed record.
[[nodiscard]] PaxRecords read_pax_records(std::string_view data);
// Each owner fact from the records when they hold it, else from the header.
[[nodiscard]] TarOwner apply_pax_owner(const PaxRecords& records, TarOwner header);
// A numeric field of the header: octal with a final NUL while it fits, else base-256 (the
// first byte 0x80, the value big-endian in the last eight bytes), as GNU tar reads it.
void encode_tar_number(std::span<std::uint8_t> field, std::uint64_t value);

// A modification time in the MS-DOS form of the member records, in local time.
struct DosDateTime {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  friend bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

// Years before 1980 and after 2107 are clamped; a negative time gives 1980-01-01 00:00.
[[nodiscard]] DosDateTime unix_to_dos_date_time(std::int64_t seconds);
// The seconds since 1970 a DOS date and time names in local time; none for a date that does not
// exist (month or day 0) or lies before 1970.
[[nodiscard]] std::optional<std::int64_t> dos_date_time_to_unix(std::uint16_t date, std::uint16_t time);

// The same conversion for the many times of one listing: the local zone is looked up once (GLib
// looks it up again on every call otherwise), and a time equal to the last is not worked out
// again.
class DosClock {
 public:
  DosClock();
  ~DosClock();
  DosClock(const DosClock&) = delete;
  DosClock& operator=(const DosClock&) = delete;
  [[nodiscard]] DosDateTime operator()(std::int64_t seconds);

 private:
  GTimeZone* zone_;
  std::int64_t last_ = -1;
  DosDateTime last_value_{};
};
// A failed read of archive bytes: invalid data or an early end is damage, no memory is the
// decoder's limit, anything else the I/O failure itself.
[[nodiscard]] ArchiveError tar_io_error(const IoError& error);

}  // namespace tw
