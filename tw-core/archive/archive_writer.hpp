// Writing ZIP and plain TAR archives through one interface, for callers that pick the format at
// run time: each call checks the member name (no leading "/", no ".." pieces) and hands the
// member to the ZIP or TAR writer. Failures are sentences for the user, with the archive error
// behind them kept for the jobs.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/create/archive_sink.hpp"
#include "tw-core/archive/create/tar_writer.hpp"
#include "tw-core/archive/create/zip_writer.hpp"

namespace tw {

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
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;
  [[nodiscard]] ArchiveFormat format() const { return format_; }
  // Checked before each read of a member's data; a cancelled member ends with a failure and
  // `cancelled()` says why.
  void set_cancellable(GCancellable* cancellable) { cancellable_ = cancellable; }
  // Why the last failed call failed, as the archive error the jobs report: the I/O failure of a
  // write or read, a file that changed size, a member past the format's fields, a cancel.
  [[nodiscard]] const std::optional<ArchiveError>& failure() const { return failure_; }
  [[nodiscard]] bool cancelled() const { return cancellable_ != nullptr && g_cancellable_is_cancelled(cancellable_); }
  // The TAR writer underneath, for the owner a kept member carries; none for ZIP.
  [[nodiscard]] TarWriter* tar() { return std::get_if<TarWriter>(&writer_); }
  [[nodiscard]] ZipWriter* zip() { return std::get_if<ZipWriter>(&writer_); }
  std::expected<void, std::string> add_folder(const ArchiveEntryFacts& facts);
  // `chunk_written` hears of every chunk of data written.
  std::expected<void, std::string> add_file(const ArchiveEntryFacts& facts, const MemberFeed& source,
                                            std::uint64_t size_hint, const ChunkWritten& chunk_written = {});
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
    std::uint16_t flags = 0;  // only the method's option bits 1 and 2 are kept
    std::uint32_t external_attributes = 0;
    std::uint16_t version_made_by = 0x0314;
  };
  std::expected<void, std::string> add_raw_zip(const ArchiveEntryFacts& facts, const RawZipMember& raw,
                                               const MemberFeed& stored_bytes, const ChunkWritten& chunk_written = {});
  std::expected<void, std::string> finish();

 private:
  std::unexpected<std::string> fail(ArchiveError why, std::string text);
  // The user's sentence for a failure of the writer underneath.
  std::expected<void, std::string> told(std::expected<void, ArchiveError> done, bool name_too_long = false);
  MemberFeed watched(const MemberFeed& source);
  std::expected<void, std::string> add_data(const ArchiveEntryFacts& facts, const MemberFeed& source,
                                            std::uint64_t size, const ChunkWritten& chunk_written);

  ArchiveFormat format_;
  std::variant<ZipWriter, TarWriter> writer_;
  bool failed_ = false;  // a write failed: the archive takes nothing more
  bool read_failed_ = false;
  GCancellable* cancellable_ = nullptr;
  std::optional<ArchiveError> failure_;
};

// A member name safe to write or to extract: relative, "/"-separated, no empty, "." or ".."
// pieces and no NUL; none otherwise.
[[nodiscard]] std::optional<std::string> safe_member_path(std::string_view name);
// The refusal of a name that `safe_member_path` turns down.
[[nodiscard]] ArchiveError unsafe_member_name();

}  // namespace tw
