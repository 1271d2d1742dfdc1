// The metadata of 7z archives: the signature header, the plain and the encoded header, and
// which of its folders the program can decode. Works on bytes in memory, never on the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/archive/archive_error.hpp"

namespace tw::seven_zip {

// A next-header size of more than this, and an encoded header that unpacks to more, are refused.
inline constexpr std::uint64_t kHeaderLimit = 33'554'432;
// Files, packed streams, folders and unpack streams each.
inline constexpr std::uint64_t kCountLimit = 100'000;
inline constexpr std::uint64_t kDictionaryLimit = 134'217'728;
inline constexpr std::size_t kSignatureSize = 32;

struct Coder {
  std::optional<std::uint64_t> unpack_size;  // filled when the folder is built
  std::vector<std::uint8_t> method_id;
  std::vector<std::uint8_t> properties;
  std::uint64_t properties_position = 0;  // of the first property byte in the header bytes
  std::uint64_t in_streams = 1;
  std::uint64_t out_streams = 1;
};

enum class FolderStatus : std::uint8_t {
  Encrypted = 0,
  UnsupportedMethod = 1,
  DecoderMemory = 2,
  Supported = 3,
};

struct Folder {
  std::vector<Coder> coders;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bind_pairs;  // in stream, out stream
  std::vector<std::uint64_t> packed_streams;                        // in-stream indices
  std::vector<std::uint64_t> pack_sizes;                            // one per packed stream
  std::optional<std::uint32_t> crc;
  std::uint64_t unpack_size = 0;
  std::uint64_t packed_size = 0;
  std::uint64_t pack_start = 0;  // in the archive file
  std::uint64_t unpack_stream_count = 1;
  FolderStatus status = FolderStatus::UnsupportedMethod;
};

struct FileEntry {
  std::optional<std::uint64_t> modified;  // Windows file time
  std::optional<std::uint64_t> folder;
  std::string name;  // UTF-8, as stored
  std::optional<std::uint32_t> attributes;
  std::optional<std::uint32_t> crc;  // of the file's bytes, checked as they are read
  std::uint64_t size = 0;
  bool has_stream = true;
  bool is_directory = false;
  bool is_anti = false;
};

struct Header {
  std::optional<std::uint64_t> substreams_insert_at;
  std::vector<FileEntry> files;
  std::vector<Folder> folders;
  std::shared_ptr<const std::vector<std::uint8_t>> header_bytes;
  std::uint64_t archive_length = 0;
  std::array<std::uint8_t, kSignatureSize> signature{};
};

// Where the signature header says the next header lies, from the start of the file.
struct NextHeader {
  std::uint64_t offset = 0;  // from the end of the signature header
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

[[nodiscard]] std::expected<NextHeader, ArchiveError> read_7z_signature_header(
    std::span<const std::uint8_t, kSignatureSize> signature, std::uint64_t archive_length);
// The header must begin with 0x01; fills files, folders and substreams_insert_at.
[[nodiscard]] std::expected<Header, ArchiveError> read_7z_header(
    std::span<const std::uint8_t> bytes, std::uint64_t archive_length);
// `bytes` follow the 0x17 byte; gives the one folder that holds the packed header.
[[nodiscard]] std::expected<Folder, ArchiveError> read_7z_encoded_header(
    std::span<const std::uint8_t> bytes, std::uint64_t archive_length);

// The LZMA2 dictionary of a property byte from 0 to 40 (40: the largest, 4 GiB minus 1).
[[nodiscard]] std::uint64_t lzma2_dictionary_size(std::uint8_t property);
// True when no value occurs twice.
[[nodiscard]] bool all_distinct(std::span<const std::uint64_t> values);

}  // namespace tw::seven_zip
