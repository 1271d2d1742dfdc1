// Decoding 7z folder data: the in-memory decoding of an encoded header's one folder, and the
// members of an archive streamed out of their folder through its chain of coders.
// PPMd and other methods outside the header's table are refused when the header is read.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/byte_reader.hpp"
#include "tw-core/archive/seven_zip/cache.hpp"
#include "tw-core/archive/seven_zip/header.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw::seven_zip {

// The folder's whole output (`unpack_size` bytes), read from its packed bytes in `source`.
// Only a single LZMA or LZMA2 coder is accepted, as archivers write encoded headers.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ArchiveError> decode_7z_folder(
    ReadSource& source, const Folder& folder);
// Invalid data and an early end are damage; everything else the I/O failure itself.
[[nodiscard]] ArchiveError archive_error_from_io(const IoError& error);
// A failure of the archive's reader: one from GIO as the source's own error, any other as
// `archive_error_from_io` maps it.
[[nodiscard]] ArchiveError archive_error_from_source(const IoError& error);

// The first read or seek failure of the reopened archive during a decoding, shared by the
// decoder thread and the readers of its packed streams: the coders only see that their input
// stopped, and the failure itself is what the user is told.
struct StreamFailureSlot {
  std::mutex mutex;
  std::optional<IoError> failure;
};
// Keeps the failure when the slot is empty (the first one wins) and gives the coders a copy.
[[nodiscard]] IoError record_7z_stream_failure(StreamFailureSlot& slot, IoError failure);
// Takes the kept failure out, mapped as `archive_error_from_source` maps it.
[[nodiscard]] std::optional<ArchiveError> take_7z_stream_failure(StreamFailureSlot& slot);

// Data move between the decoder thread and a member's reader in chunks of this size.
inline constexpr std::size_t kDecoderChunk = 65536;
// Above this many bytes decoded only to reach a member, the folder must not be packed more
// than 1:1000 and the bytes passed over must stay under 8 GiB.
inline constexpr std::uint64_t kSkipCheckFrom = 1u << 20;
inline constexpr std::uint64_t kSkipLimit = 8ull << 30;
inline constexpr std::uint64_t kSkipRatio = 1000;

struct EntryStart {
  std::uint64_t file;  // index in the header's files
};
struct EntryEnd {};
// What the decoder thread sends; `Data` holds 1 to kDecoderChunk bytes.
using DecoderPayload = std::variant<ArchiveError, EntryStart, std::vector<std::uint8_t>, EntryEnd>;

// One member's bytes, taken from the archive's decoder thread; the archive must outlive it and
// the next member opened on the archive ends this one.
class MemberReader {
 public:
  MemberReader() = default;  // a member without data
  MemberReader(Archive& archive, std::uint64_t size, std::optional<std::uint32_t> crc)
      : archive_(&archive), left_(size), expected_crc_(crc) {}
  // The member's last bytes fail as damage instead when its CRC does not match.
  [[nodiscard]] std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> buffer);

 private:
  Archive* archive_ = nullptr;
  std::vector<std::uint8_t> chunk_;
  std::size_t position_ = 0;
  bool ended_ = false;
  std::uint64_t left_ = 0;
  std::optional<std::uint32_t> expected_crc_;
  std::uint32_t crc_ = 0;
};

// Members of one folder opened in increasing order share one decoding of it; any other open
// decodes its folder again from the start.
[[nodiscard]] std::expected<MemberReader, ArchiveError> open_7z_member(Archive& archive, std::size_t index);
// Asks the decoder thread (started when none runs) for folder `folder`, waiting for `file`.
void start_7z_decoder(Archive& archive, std::uint64_t folder, std::uint64_t file);
// The next message of the current request; a failure drops the decoder.
[[nodiscard]] std::expected<DecoderPayload, ArchiveError> next_7z_message(Archive& archive);

[[nodiscard]] bool crc32_differs(std::span<const std::uint8_t> bytes, std::uint32_t expected);

}  // namespace tw::seven_zip
