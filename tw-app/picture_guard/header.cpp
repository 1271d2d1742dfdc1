/*
 * Reads picture dimensions from the first bytes of a file and decides whether decoding may go on,
 * must wait for more bytes or must stop. A signature picks one format's probe, which answers with
 * a size, a need for more bytes, a refusal or no recognition. judge_picture_header turns that
 * answer into a verdict using the pixel limits and the number of bytes held, while
 * picture_size_from_header keeps just the size. The functions hold no state between calls, so a
 * caller passes the whole beginning again as it grows. A separate test tells vector text from
 * raster data.
 */
#include "tw-app/picture_guard/header.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace tw {

namespace {

using Bytes = std::span<const unsigned char>;
using namespace header_probe;

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// This and the readers below do no bounds check; each caller compares the size with the last byte
// it needs first.
std::uint32_t le16(Bytes b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t le32(Bytes b, std::size_t at) {
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}
std::uint32_t be16(Bytes b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }
std::uint32_t be32(Bytes b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
         std::uint32_t(b[at + 3]);
}
std::uint32_t le24(Bytes b, std::size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16); }
std::uint32_t abs32(std::uint32_t raw) {
  auto value = static_cast<std::int32_t>(raw);
  // Subtracting as unsigned avoids the overflow of negating the smallest signed value: 0x80000000
  // yields 2,147,483,648.
  return value < 0 ? 0u - raw : raw;
}

bool starts_with(Bytes b, std::string_view text) {
  return b.size() >= text.size() && std::memcmp(b.data(), text.data(), text.size()) == 0;
}
bool starts_with(Bytes b, const unsigned char* sig, std::size_t n) {
  return b.size() >= n && std::memcmp(b.data(), sig, n) == 0;
}
// Whether the bytes are a proper beginning of the signature.
bool begins(Bytes b, const unsigned char* sig, std::size_t n) {
  // Strictly shorter than the signature, so a complete match is left to starts_with. An empty span
  // counts as a beginning.
  return b.size() < n && std::memcmp(b.data(), sig, b.size()) == 0;
}
bool begins(Bytes b, std::string_view text) {
  return begins(b, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool is_icon_mark(Bytes b) {
  return b.size() >= 4 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0;
}

HeaderProbe probe_png(Bytes b) {
  // The signature takes 8 bytes, the chunk length 4 and the chunk name 4, so width and height end
  // at byte 24.
  if (b.size() < 24) return NeedMore{};
  if (std::memcmp(b.data() + 12, "IHDR", 4) != 0) return Unrecognised{};
  return Size{be32(b, 16), be32(b, 20), false};
}

HeaderProbe probe_gif(Bytes b) {
  if (b.size() < 10) return NeedMore{};
  // This is the logical screen size, not that of a single frame.
  return Size{le16(b, 6), le16(b, 8), false};
}

HeaderProbe probe_bmp(Bytes b) {
  if (b.size() < 18) return NeedMore{};
  std::uint32_t header_size = le32(b, 14);
  if (le32(b, 10) > 1'048'576 || header_size >= 125) return Refuse{};
  // The 12-byte header stores its dimensions as 16-bit values; the longer ones accepted below use
  // 32 bits.
  if (header_size == 12) {
    if (b.size() < 22) return NeedMore{};
    return Size{le16(b, 18), le16(b, 20), false};
  }
  if (header_size < 16) return Unrecognised{};
  if (b.size() < 22) return NeedMore{};
  if (static_cast<std::int32_t>(le32(b, 18)) < 0) return Unrecognised{};
  std::uint32_t width = le32(b, 18);
  if (b.size() < 26) return NeedMore{};
  // A negative height marks rows stored from top to bottom, so -100 counts as 100.
  return Size{width, abs32(le32(b, 22)), false};
}

HeaderProbe probe_webp(Bytes b) {
  if (b.size() < 16) return NeedMore{};
  if (std::memcmp(b.data() + 12, "VP8", 3) != 0) return Unrecognised{};
  switch (b[15]) {
    case 'X':
      if (b.size() < 30) return NeedMore{};
      // The extended form stores each dimension minus one in 24 bits: the bytes 1F 03 00 are 799,
      // so the width is 800.
      return Size{le24(b, 24) + 1, le24(b, 27) + 1, false};
    case 'L': {
      if (b.size() < 21) return NeedMore{};
      if (b[20] != 0x2F) return Unrecognised{};
      if (b.size() < 25) return NeedMore{};
      std::uint32_t bits = le32(b, 21);
      // Two 14-bit fields, each holding the dimension minus one: 802,915 is 49 * 16,384 + 99,
      // which gives 100 by 50.
      return Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, false};
    }
    case ' ':
      if (b.size() < 26) return NeedMore{};
      if (b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return Unrecognised{};
      if (b.size() < 30) return NeedMore{};
      // The upper two bits of each field hold a scaling hint and are masked off.
      return Size{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF, false};
    default:
      return Unrecognised{};
  }
}

// Walks the segments after the two-byte start marker until a frame header gives the size. NeedMore
// is returned whenever the walk runs past the bytes held, so a large metadata segment ahead of the
// frame header delays the answer.
HeaderProbe probe_jpeg(Bytes b) {
  std::size_t at = 2;
  while (true) {
    if (at >= b.size()) return NeedMore{};
    if (b[at] != 0xFF) return Unrecognised{};
    while (at < b.size() && b[at] == 0xFF) ++at;
    if (at >= b.size()) return NeedMore{};
    std::size_t marker_at = at;
    unsigned marker = b[marker_at];
    // The end of the image, the start of scan data or a stuffed zero before any frame header means
    // no size will be found by walking on.
    if (marker == 0xD9 || marker == 0xDA || marker == 0x00) return Unrecognised{};
    // These markers stand alone without a length field, so the walk moves just past them.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at = marker_at + 1;
      continue;
    }
    if (marker_at + 3 > b.size()) return NeedMore{};
    std::uint32_t length = be16(b, marker_at + 1);
    // The length counts its own two bytes, so a smaller value is malformed.
    if (length < 2) return Unrecognised{};
    // The three excluded codes lie in the frame header range but mark Huffman tables, a reserved
    // extension and arithmetic coding conditions.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (marker_at + 8 > b.size()) return NeedMore{};
      // Height is stored before width, after the length and one precision byte.
      return Size{be16(b, marker_at + 6), be16(b, marker_at + 4), true};
    }
    // For a marker at 3 with length 16 the next segment starts at 20.
    at = marker_at + 1 + length;
    if (at >= b.size()) return NeedMore{};
  }
}

// Checks every directory entry and its embedded image instead of reporting a size. Unrecognised
// here means that all entries passed, or that the directory is empty; the verdict for it is Go.
HeaderProbe probe_icon(Bytes b) {
  if (b.size() < 6) return NeedMore{};
  std::uint64_t count = le16(b, 4);
  std::uint64_t directory = 16 * count + 6;
  if (directory > kHeaderWaitLimit) return Refuse{};
  if (b.size() < directory) return NeedMore{};
  if (count == 0) return Unrecognised{};
  bool pending = false;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::size_t entry = 6 + 16 * i;
    std::uint64_t size = le32(b, entry + 8);
    std::uint64_t offset = le32(b, entry + 12);
    // The sum is formed in 64 bits, so a large offset plus a large size cannot wrap to a small
    // end.
    std::uint64_t end = std::min<std::uint64_t>(offset + size, std::numeric_limits<std::uint32_t>::max());
    if (end > kIconWaitLimit || offset < directory) return Refuse{};
    Bytes image = offset < b.size() ? b.subspan(offset) : Bytes{};
    // Too few bytes to rule a PNG in or out, which includes an image whose offset has not been
    // reached yet.
    if (image.size() < 8 && begins(image, kPngSignature.data(), 8)) {
      pending = true;
    } else if (starts_with(image, kPngSignature.data(), 8)) {
      // Counts only bytes inside the entry: one declared as 20 bytes long is refused once its end
      // is present, even if the file goes on.
      std::uint64_t present = std::min<std::uint64_t>(image.size(), end - offset);
      if (present < 24) {
        if (end > b.size()) pending = true;
        else return Refuse{};
        continue;
      }
      if (std::memcmp(image.data() + 12, "IHDR", 4) != 0) return Refuse{};
      std::uint32_t w = be32(image, 16), h = be32(image, 20);
      if (w < 1 || w > 1024 || h < 1 || h > 1024) return Refuse{};
    } else if (image.size() >= 12) {
      // A bitmap in an icon states twice its height, to cover the mask as well, hence 2048 against
      // a width of 1024.
      if (abs32(le32(image, 4)) > 1024 || abs32(le32(image, 8)) > 2048) return Refuse{};
    } else {
      pending = true;
    }
  }
  // Decided after the loop, so that a refusal by a later entry wins over an earlier one that still
  // waits for bytes.
  if (pending) return NeedMore{};
  return Unrecognised{};
}

}  // namespace

HeaderProbe probe_picture_header(Bytes b) {
  if (starts_with(b, kPngSignature.data(), 8)) return probe_png(b);
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) return probe_jpeg(b);
  if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return probe_gif(b);
  if (starts_with(b, "BM")) return probe_bmp(b);
  if (is_icon_mark(b)) return probe_icon(b);
  if (starts_with(b, "RIFF")) {
    if (b.size() < 12) return NeedMore{};
    if (std::memcmp(b.data() + 8, "WEBP", 4) == 0) return probe_webp(b);
  }
  static constexpr unsigned char kJpeg[] = {0xFF, 0xD8};
  static constexpr unsigned char kIcon[] = {0, 0, 1, 0};
  static constexpr unsigned char kCursor[] = {0, 0, 2, 0};
  // The bytes so far could still grow into a known signature, so the answer is left open.
  if (b.empty() || begins(b, kPngSignature.data(), 8) || begins(b, "GIF87a") || begins(b, "GIF89a") ||
      begins(b, kJpeg, 2) || begins(b, "BM") || begins(b, kIcon, 4) || begins(b, kCursor, 4) || begins(b, "RIFF"))
    return NeedMore{};
  return Unrecognised{};
}

// With `appended` at 0 the answer is final and Wait is not returned; otherwise an undecided header
// may wait up to a byte limit.
HeaderVerdict judge_picture_header(Bytes b, std::size_t appended, std::uint64_t pixel_limit,
                                   std::uint64_t jpeg_pixel_limit) {
  using namespace header_verdict;
  HeaderProbe probe = probe_picture_header(b);
  if (auto* size = std::get_if<header_probe::Size>(&probe)) {
    std::uint64_t pixels = std::uint64_t(size->width) * size->height;
    // The larger limit applies to a JPEG, so its own limit can raise the general one but not lower
    // it.
    std::uint64_t limit = size->is_jpeg ? std::max(pixel_limit, jpeg_pixel_limit) : pixel_limit;
    // Limits are inclusive: 8192 by 8192 passes a limit of 67,108,864. A zero dimension stops too,
    // and with both limits at 0 each size found comes back inside the error.
    if (pixels != 0 && pixels <= limit) return Go{};
    constexpr std::uint32_t kCap = 2'147'483'647;
    return Stop{PictureError::too_large(std::min(size->width, kCap), std::min(size->height, kCap))};
  }
  if (std::holds_alternative<header_probe::Refuse>(probe)) return Stop{{PictureErrorKind::Undecodable}};
  // An unknown format is not an error here; the decision is left to the decode that follows.
  if (std::holds_alternative<header_probe::Unrecognised>(probe)) return Go{};
  bool icon = b.size() >= 4 && is_icon_mark(b);
  if (appended == 0) {
    if (b.size() < 4) return Go{};
    // An icon still undecided has entries that were not checked, so it is stopped, while other
    // formats go on.
    if (icon) return Stop{{PictureErrorKind::Undecodable}};
    return Go{};
  }
  std::size_t wait = kHeaderWaitLimit;
  if (icon && b.size() >= 6) {
    std::size_t count = le16(b, 4);
    if (b.size() >= 16 * count + 6 && count > 0) {
      std::uint64_t largest = 0;
      for (std::size_t i = 0; i < count; ++i) largest = std::max<std::uint64_t>(largest, le32(b, 6 + 16 * i + 12));
      // An icon's images may lie far into the file, so the wait reaches 24 bytes past the largest
      // offset, enough for a PNG header there. An offset of 300,000 asks for 300,024 bytes, within
      // the two clamps.
      wait = static_cast<std::size_t>(std::clamp<std::uint64_t>(largest + 24, kHeaderWaitLimit, kIconWaitLimit));
    }
  }
  if (b.size() < wait) return Wait{};
  if (icon) return Stop{{PictureErrorKind::Undecodable}};
  return Go{};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size_from_header(Bytes b) {
  HeaderProbe probe = probe_picture_header(b);
  auto* size = std::get_if<header_probe::Size>(&probe);
  if (size == nullptr || size->width == 0 || size->height == 0) return std::nullopt;
  return std::pair{size->width, size->height};
}

bool is_vector_picture(Bytes all) {
  Bytes b = all.first(std::min<std::size_t>(all.size(), 4096));
  // A UTF-16 byte order mark counts as text at once, because the single-byte searches below would
  // not match two-byte characters.
  if (b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) return true;
  std::size_t at = 0;
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) at = 3;
  while (at < b.size() && (b[at] == '\t' || b[at] == '\n' || b[at] == '\f' || b[at] == '\r' || b[at] == ' ')) ++at;
  // Markup may open with a declaration or comment rather than the svg element, so a leading
  // bracket is enough.
  if (at < b.size() && b[at] == '<') return true;
  // Otherwise the tag may follow other text within the first 4096 bytes; lowering ASCII letters
  // makes the search ignore case. Empty input gives false.
  std::vector<unsigned char> lower(b.begin(), b.end());
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  static constexpr std::string_view kSvg = "<svg";
  return std::search(lower.begin(), lower.end(), kSvg.begin(), kSvg.end()) != lower.end();
}

}  // namespace tw
