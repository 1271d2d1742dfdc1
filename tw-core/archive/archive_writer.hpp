// Writing ZIP and plain TAR archives: entries streamed to a sink, names kept inside the archive
// (no leading "/", no ".." pieces); ZIP gets 64-bit records where sizes, offsets or the entry
// count pass the 32- and 16-bit fields.
// Hook: the archive formats will own the writers (7z, encryption).
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/archive/tar.hpp"

namespace tw {

// Takes the next bytes; false stops the archive with a write failure.
using ArchiveSink = std::function<bool(std::span<const std::uint8_t>)>;
// Fills the buffer; the count read (0 at the end), or -1 on a failure.
using MemberFeed = std::function<long long(std::span<std::uint8_t>)>;

// A 7z archive has a writer of its own (create/seven_zip_writer); `ArchiveWriter` refuses it.
enum class ArchiveFormat : std::uint8_t { Zip, Tar, SevenZip };

struct ArchiveEntryFacts {
  std::string name;  // "/"-separated path inside the archive; a folder ends with "/"
  std::int64_t modified = 0;  // seconds since 1970
  std::uint32_t mode = 0644;
};

class ArchiveWriter {
 public:
  ArchiveWriter(ArchiveFormat format, ArchiveSink sink, int level = 6);
  [[nodiscard]] ArchiveFormat format() const { return format_; }
  // Checked before each read of a member's data; a cancelled member ends with a failure and
  // `cancelled()` says why.
  void set_cancellable(GCancellable* cancellable) { cancellable_ = cancellable; }
  // Why the last failed call failed, as the archive error the jobs report: the I/O failure of a
  // write or read, a file that changed size, a member past the format's fields, a cancel.
  [[nodiscard]] const std::optional<ArchiveError>& failure() const { return failure_; }
  [[nodiscard]] bool cancelled() const { return cancellable_ != nullptr && g_cancellable_is_cancelled(cancellable_); }
  // Errors are sentences for the user.
  std::expected<void, std::string> add_folder(const ArchiveEntryFacts& facts);
  std::expected<void, std::string> add_file(const ArchiveEntryFacts& facts, const MemberFeed& source,
                                            std::uint64_t size_hint);
  std::expected<void, std::string> add_bytes(const ArchiveEntryFacts& facts, std::span<const std::uint8_t> data,
                                             bool stored = false);
  // A ZIP member copied as it is stored: its method, checksum, sizes and DOS time as recorded,
  // the bytes still compressed.
  struct RawZipMember {
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
    std::uint32_t dos_time = 0;  // date in the high half
  };
  std::expected<void, std::string> add_raw_zip(const ArchiveEntryFacts& facts, const RawZipMember& raw,
                                               const MemberFeed& stored_bytes);
  std::expected<void, std::string> finish();

 private:
  struct Central {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;  // as in the member's local header
    std::uint32_t dos_time = 0;
    std::uint32_t external = 0;
  };
  bool put(std::span<const std::uint8_t> bytes);
  std::unexpected<std::string> fail(ArchiveError why, std::string text);
  std::unexpected<std::string> fail_io(std::string text);
  std::expected<void, std::string> zip_entry(const ArchiveEntryFacts& facts, const MemberFeed* source,
                                             bool folder, bool stored, std::uint64_t expected);
  std::expected<void, std::string> tar_entry(const ArchiveEntryFacts& facts, const MemberFeed* source,
                                             std::uint64_t size, bool folder);

  ArchiveFormat format_;
  ArchiveSink sink_;
  int level_;
  std::uint64_t written_ = 0;
  std::vector<Central> central_;
  bool failed_ = false;
  GCancellable* cancellable_ = nullptr;
  std::optional<ArchiveError> failure_;
};

// A ZIP member's date and time in local time; without a time, or outside 1980 to 2107, the
// first moment of 1980 (date 33, time 0) rather than a date that was never the file's.
[[nodiscard]] DosDateTime dos_date_time(bool has_time, std::int64_t seconds);

// A member name safe to write or to extract: relative, "/"-separated, no empty, "." or ".."
// pieces and no NUL; none otherwise.
[[nodiscard]] std::optional<std::string> safe_member_path(std::string_view name);

}  // namespace tw
