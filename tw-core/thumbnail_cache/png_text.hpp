// The text chunks of freedesktop thumbnail PNGs: what this program writes, how any program's text
// is read back, how it is replaced when an item moves, and the smallest PNG for a failure record.
// Works on bytes in memory; every failure is an empty result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The identity of a thumbnailed item.
struct ThumbnailSubject {
  std::string uri;
  std::uint64_t mtime = 0;
  std::optional<std::uint64_t> size;
};

struct PngTextEntry {
  const char* keyword;
  std::string value;
  bool operator==(const PngTextEntry& other) const {
    return std::string_view(keyword) == other.keyword && value == other.value;
  }
};

struct ThumbnailPngText {
  std::optional<std::string> uri;
  std::optional<std::string> mtime;
  std::optional<std::string> size;
  std::optional<std::string> mimetype;
};

struct PngChunk {
  std::string_view type;
  std::span<const std::uint8_t> data;
  std::size_t start = 0;
  std::size_t end = 0;
};

using Bytes = std::vector<std::uint8_t>;

[[nodiscard]] std::vector<PngTextEntry> write_thumbnail_png_text(const ThumbnailSubject& subject,
                                                                 const std::optional<std::string>& mime_type);
[[nodiscard]] std::optional<Bytes> insert_png_text_chunks(std::span<const std::uint8_t> png,
                                                          const std::vector<PngTextEntry>& entries);
[[nodiscard]] std::optional<ThumbnailPngText> read_thumbnail_png_text(std::span<const std::uint8_t> png);
[[nodiscard]] std::optional<Bytes> restamp_thumbnail_png(std::span<const std::uint8_t> png,
                                                         const ThumbnailSubject& subject,
                                                         const std::optional<std::string>& mime_type);

[[nodiscard]] std::optional<std::vector<PngChunk>> png_chunks(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<Bytes> png_chunk_bytes(std::string_view type, std::span<const std::uint8_t> data);
// At most 65,536 bytes of output; more, or a broken stream, gives none.
[[nodiscard]] std::optional<Bytes> inflate_png_text(std::span<const std::uint8_t> bytes);

// A 1 x 1 transparent PNG, 73 bytes.
[[nodiscard]] std::span<const std::uint8_t> minimal_failure_png();

}  // namespace tw
