/*
 * Reads and writes the text chunks that tie a PNG thumbnail to its file. png_chunks splits the
 * bytes into views, and reading, inserting and restamping all build on it. Reading understands
 * plain, compressed and international text, while writing produces plain tEXt chunks in Latin-1.
 * Restamping drops the old thumbnail text and inserts new text after the header, leaving the image
 * data as it was. The chunk views point into the caller's bytes, which must outlive them.
 */
#include "tw-core/thumbnail_cache/png_text.hpp"

#include <glib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tw {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Bounds inflated text and iTXt values, so a small compressed chunk cannot expand without end.
constexpr std::size_t kTextLimit = 65'536;

constexpr std::array<std::uint8_t, 73> kFailurePng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f,
    0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x05,
    0x00, 0xfa, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0x64, 0x78, 0x95,
    0x38, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The order must match the slots in read_thumbnail_png_text, which are picked by the same index.
constexpr const char* kThumbKeys[] = {"Thumb::URI", "Thumb::MTime", "Thumb::Size", "Thumb::Mimetype"};

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// Latin-1 bytes to UTF-8 text.
std::string from_latin1(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      text.push_back(char(b));
    } else {
      // Values from 0x80 up take two bytes: 0xE9 becomes 0xC3 0xA9.
      text.push_back(char(0xC0 | (b >> 6)));
      text.push_back(char(0x80 | (b & 0x3F)));
    }
  }
  return text;
}

// UTF-8 text to Latin-1 bytes; none when a character lies above U+00FF or the text is not UTF-8.
std::optional<Bytes> to_latin1(std::string_view text) {
  Bytes out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = std::uint8_t(text[i]);
    if (b < 0x80) {
      out.push_back(b);
    } else if ((b == 0xC2 || b == 0xC3) && i + 1 < text.size() && (std::uint8_t(text[i + 1]) & 0xC0) == 0x80) {
      // The reverse step: 0xC3 0xA9 gives back 0xE9. Lead bytes 0xC2 and 0xC3 cover exactly U+0080
      // to U+00FF, so any other one is refused.
      out.push_back(std::uint8_t(((b & 0x03) << 6) | (std::uint8_t(text[i + 1]) & 0x3F)));
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The keyword must be followed directly by its zero byte, so a longer key that merely begins with
// "Thumb::URI" is kept. "Software" counts as thumbnail text because write_thumbnail_png_text adds
// it again.
bool is_thumbnail_text_chunk(const PngChunk& chunk) {
  if (chunk.type != "tEXt" && chunk.type != "zTXt" && chunk.type != "iTXt") return false;
  auto starts = [&](std::string_view key) {
    return chunk.data.size() > key.size() && std::equal(key.begin(), key.end(), chunk.data.begin(),
                                                        [](char c, std::uint8_t b) { return std::uint8_t(c) == b; }) &&
           chunk.data[key.size()] == 0;
  };
  return std::ranges::any_of(kThumbKeys, starts) || starts("Software");
}

// The text of one chunk, when it is a text chunk that can be understood.
std::optional<std::pair<std::string, std::string>> chunk_text(const PngChunk& chunk) {
  auto data = chunk.data;
  const auto zero = std::find(data.begin(), data.end(), std::uint8_t(0));
  // The zero byte ends the keyword; without one there is no telling key from value.
  if (zero == data.end()) return std::nullopt;
  std::string keyword(data.begin(), zero);
  auto rest = data.subspan(std::size_t(zero - data.begin()) + 1);
  if (chunk.type == "tEXt") return std::pair{keyword, from_latin1(rest)};
  if (chunk.type == "zTXt") {
    // The byte after the keyword names the compression method, and zero (deflate) is the one PNG
    // defines.
    if (rest.empty() || rest[0] != 0) return std::nullopt;
    auto inflated = inflate_png_text(rest.subspan(1));
    if (!inflated) return std::nullopt;
    return std::pair{keyword, from_latin1(*inflated)};
  }
  if (chunk.type == "iTXt") {
    if (rest.size() < 2) return std::nullopt;
    const std::uint8_t flag = rest[0];
    const std::uint8_t method = rest[1];
    rest = rest.subspan(2);
    // Both fields may be empty but must still end in a zero byte; the value starts after the
    // second.
    for (int field = 0; field < 2; ++field) {  // language tag, translated keyword
      const auto end = std::find(rest.begin(), rest.end(), std::uint8_t(0));
      if (end == rest.end()) return std::nullopt;
      rest = rest.subspan(std::size_t(end - rest.begin()) + 1);
    }
    Bytes text;
    if (flag == 0) {
      text.assign(rest.begin(), rest.end());
    } else if (flag == 1 && method == 0) {
      auto inflated = inflate_png_text(rest);
      if (!inflated) return std::nullopt;
      text = std::move(*inflated);
    } else {
      return std::nullopt;
    }
    // Matters for uncompressed text, as inflate_png_text already applies the limit.
    if (text.size() > kTextLimit) return std::nullopt;
    std::string value(text.begin(), text.end());
    if (!g_utf8_validate_len(value.data(), value.size(), nullptr)) return std::nullopt;
    return std::pair{keyword, value};
  }
  return std::nullopt;
}

}  // namespace

std::vector<PngTextEntry> write_thumbnail_png_text(const ThumbnailSubject& subject,
                                                   const std::optional<std::string>& mime_type) {
  std::vector<PngTextEntry> entries;
  entries.push_back({"Thumb::URI", subject.uri});
  entries.push_back({"Thumb::MTime", std::to_string(subject.mtime)});
  // An unknown size is left out instead of written as zero, so later checks skip the size and do
  // not compare a false one.
  if (subject.size) entries.push_back({"Thumb::Size", std::to_string(*subject.size)});
  if (mime_type) entries.push_back({"Thumb::Mimetype", *mime_type});
  entries.push_back({"Software", "Tidewell"});
  return entries;
}

std::optional<Bytes> png_chunk_bytes(std::string_view type, std::span<const std::uint8_t> data) {
  if (type.size() != 4 || data.size() > 0xFFFFFFFFull) return std::nullopt;
  Bytes out;
  // Twelve bytes surround the data: four each for length, type and checksum.
  out.reserve(12 + data.size());
  put_be32(out, std::uint32_t(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length, as PNG requires.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  // crc32 takes an unsigned int length: feed large data in pieces.
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t n = std::min<std::size_t>(data.size() - at, 1u << 30);
    crc = crc32(crc, data.data() + at, uInt(n));
    at += n;
  }
  put_be32(out, std::uint32_t(crc));
  return out;
}

std::optional<std::vector<PngChunk>> png_chunks(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
    return std::nullopt;
  std::vector<PngChunk> chunks;
  std::size_t at = kSignature.size();
  // Eight bytes are the length and type of the next chunk. The position never passes the end of
  // the input, so the subtraction cannot wrap.
  while (bytes.size() - at >= 8) {
    const std::uint64_t length = be32(bytes.data() + at);
    // Computed in 64 bits so that a length near 4 GiB cannot wrap and slip through the check
    // below. A 13-byte header chunk at offset 8 ends at 8 + 12 + 13 = 33.
    const std::uint64_t end = std::uint64_t(at) + 12 + length;
    if (end > bytes.size()) break;  // truncated: keep what is whole
    PngChunk chunk;
    chunk.type = std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    chunk.data = bytes.subspan(at + 8, std::size_t(length));
    chunk.start = at;
    chunk.end = std::size_t(end);
    chunks.push_back(chunk);
    at = std::size_t(end);
    // Whatever follows the end chunk is not listed. Checksums are not compared here.
    if (chunk.type == "IEND") break;
  }
  return chunks;
}

std::optional<Bytes> inflate_png_text(std::span<const std::uint8_t> bytes) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  // One byte over the limit tells the cases apart: text of exactly 65,536 bytes can still reach
  // its stream end, while longer text fills the extra byte and is refused.
  Bytes out(kTextLimit + 1);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  // zlib counts input in an unsigned int, so a larger size is capped instead of wrapping.
  stream.avail_in = uInt(std::min<std::size_t>(bytes.size(), UINT32_MAX));
  stream.next_out = out.data();
  stream.avail_out = uInt(out.size());
  // Cut-off input makes no further progress and leaves the loop with an error status, so partial
  // text is not returned.
  int status = Z_OK;
  while (status == Z_OK && stream.avail_out > 0) status = inflate(&stream, Z_NO_FLUSH);
  const std::size_t produced = out.size() - stream.avail_out;
  inflateEnd(&stream);
  if (status != Z_STREAM_END || produced > kTextLimit) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<Bytes> insert_png_text_chunks(std::span<const std::uint8_t> png, const std::vector<PngTextEntry>& entries) {
  auto chunks = png_chunks(png);
  if (!chunks || chunks->empty() || chunks->front().type != "IHDR") return std::nullopt;
  // The header must stay the first chunk, so the new text goes right behind it, ahead of the image
  // data.
  const std::size_t header_end = chunks->front().end;
  Bytes out(png.begin(), png.begin() + long(header_end));
  for (const PngTextEntry& entry : entries) {
    auto value = to_latin1(entry.value);
    // One value that Latin-1 cannot hold fails the whole call, so no PNG with part of its text is
    // returned.
    if (!value) return std::nullopt;
    Bytes data(entry.keyword, entry.keyword + std::strlen(entry.keyword));
    data.push_back(0);
    data.insert(data.end(), value->begin(), value->end());
    auto chunk = png_chunk_bytes("tEXt", data);
    if (!chunk) return std::nullopt;
    out.insert(out.end(), chunk->begin(), chunk->end());
  }
  // The remaining bytes are copied unchanged, so their checksums still hold.
  out.insert(out.end(), png.begin() + long(header_end), png.end());
  return out;
}

std::optional<ThumbnailPngText> read_thumbnail_png_text(std::span<const std::uint8_t> png) {
  auto chunks = png_chunks(png);
  if (!chunks) return std::nullopt;
  // A PNG without thumbnail text gives a result with all fields empty; none is returned only when
  // the signature is wrong.
  ThumbnailPngText text;
  std::optional<std::string>* slots[] = {&text.uri, &text.mtime, &text.size, &text.mimetype};
  for (const PngChunk& chunk : *chunks) {
    if (chunk.type != "tEXt" && chunk.type != "zTXt" && chunk.type != "iTXt") continue;
    auto pair = chunk_text(chunk);
    // A text chunk that cannot be read is passed over and does not hide later ones.
    if (!pair) continue;
    // The first value for a key wins and later duplicates are ignored.
    for (std::size_t k = 0; k < std::size(kThumbKeys); ++k)
      if (pair->first == kThumbKeys[k] && !*slots[k]) *slots[k] = std::move(pair->second);
  }
  return text;
}

std::optional<Bytes> restamp_thumbnail_png(std::span<const std::uint8_t> png, const ThumbnailSubject& subject,
                                           const std::optional<std::string>& mime_type) {
  auto chunks = png_chunks(png);
  if (!chunks) return std::nullopt;
  // The chunk list starts after the signature, so it has to be put back first.
  Bytes kept(kSignature.begin(), kSignature.end());
  for (const PngChunk& chunk : *chunks)
    if (!is_thumbnail_text_chunk(chunk)) kept.insert(kept.end(), png.begin() + long(chunk.start), png.begin() + long(chunk.end));
  // The old text has to be gone by now: a reader that takes the first value would otherwise depend
  // on chunk order and might still see the old address.
  return insert_png_text_chunks(kept, write_thumbnail_png_text(subject, mime_type));
}

// The view refers to a constant that lives as long as the program, so callers may keep it.
std::span<const std::uint8_t> minimal_failure_png() { return kFailurePng; }

}  // namespace tw
