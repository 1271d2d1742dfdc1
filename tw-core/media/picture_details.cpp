/*
 * Reads picture facts straight from raw bytes and merges them into a media record. The leading
 * signature picks one parser, which walks the container's header and returns its facts, or nothing
 * when it cannot use them. read_picture_details writes those facts first, then lets the Exif
 * reader replace or complete them, and searches for an XMP rating only when there is none yet.
 * That order decides which source wins, so the steps cannot be swapped.
 */
#include "tw-core/media/picture_details.hpp"

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tw {

namespace {

// The caller must have checked that four bytes stand at this offset. Each goes through uint8_t
// because a plain char may be negative and would spread its sign over the higher bits.
std::uint32_t be32(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}
std::uint32_t be16(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 8 | std::uint32_t(std::uint8_t(b[at + 1]));
}
std::uint32_t le16(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::int32_t le32s(std::string_view b, std::size_t at) {
  return std::int32_t(le16(b, at) | le16(b, at + 2) << 16);
}

std::string latin1_text(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto u = std::uint8_t(c);
    if (u < 0x80) {
      out += c;
    } else {
      // Latin-1 bytes equal their code points, so two UTF-8 bytes are enough: 0xE9 becomes 0xC3
      // 0xA9.
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

struct ContainerFacts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bit_depth = 0;
  std::optional<FloatPair> resolution;
  bool rating_readable = false;
  std::vector<std::pair<std::string, std::string>> texts;  // PNG keyword, text
};

std::optional<ContainerFacts> png_facts(std::string_view b) {
  ContainerFacts facts;
  facts.rating_readable = true;
  std::size_t at = 8;
  while (b.size() - at >= 4) {
    if (b.size() - at < 8) return std::nullopt;
    const std::uint64_t length = be32(b, at);
    const std::string_view type = b.substr(at + 4, 4);
    if (type == "IDAT" || type == "IEND") break;
    // A chunk cut off by the end of the bytes ends the walk but keeps the facts found so far. The
    // 64-bit length keeps the sum from wrapping.
    if (at + 8 + length > b.size()) break;
    const std::string_view data = b.substr(at + 8, std::size_t(length));
    if (type == "IHDR" && data.size() >= 10) {
      facts.width = be32(data, 0);
      facts.height = be32(data, 4);
      // Colour types 2, 4 and 6 store three, two and four samples per pixel, the others one: 8
      // bits of type 6 give a depth of 32.
      const int channels = data[9] == 2 ? 3 : data[9] == 4 ? 2 : data[9] == 6 ? 4 : 1;
      facts.bit_depth = std::uint32_t(std::uint8_t(data[8])) * std::uint32_t(channels);
    } else if (type == "pHYs" && data.size() >= 9 && data[8] == 1) {
      // The density counts pixels per metre, and 0.0254 turns it into dots per inch: 2835 becomes
      // about 72.
      facts.resolution = FloatPair{be32(data, 0) * 0.0254, be32(data, 4) * 0.0254};
    } else if (type == "tEXt" || type == "iTXt") {
      const std::size_t nul = data.find('\0');
      if (nul != std::string_view::npos) {
        std::string keyword = latin1_text(data.substr(0, std::min<std::size_t>(nul, kMediaTextLimit)));
        if (type == "tEXt") {
          facts.texts.emplace_back(std::move(keyword), latin1_text(data.substr(nul + 1)));
        } else if (nul + 2 < data.size() && data[nul + 1] == 0) {
          const std::size_t language_end = data.find('\0', nul + 3);
          const std::size_t translated_end =
              language_end == std::string_view::npos ? language_end : data.find('\0', language_end + 1);
          if (translated_end != std::string_view::npos)
            facts.texts.emplace_back(std::move(keyword), std::string(data.substr(translated_end + 1)));
        }
      }
    }
    // Length, type and checksum add 12 bytes to the data. The loop must stop once this passes the
    // end, since its unsigned subtraction would wrap.
    at += 12 + std::size_t(length);
    if (at > b.size()) break;
  }
  if (facts.width == 0) return std::nullopt;
  return facts;
}

std::optional<ContainerFacts> jpeg_facts(std::string_view b) {
  ContainerFacts facts;
  facts.rating_readable = true;
  std::size_t at = 2;
  while (at + 1 < b.size() && std::uint8_t(b[at]) == 0xFF) {
    const auto marker = std::uint8_t(b[at + 1]);
    // Extra 0xFF bytes may pad the space before a marker.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;
    if (at + 4 > b.size()) break;
    const std::uint32_t length = be16(b, at + 2);
    // The length counts its own two bytes, so a value below 2 would wrap the subtraction that cuts
    // out the data.
    if (length < 2 || at + 2 + length > b.size()) break;
    const std::string_view data = b.substr(at + 4, length - 2);
    if (marker == 0xE0 && data.size() >= 12 && data.starts_with(std::string_view("JFIF\0", 5))) {
      const auto units = std::uint8_t(data[7]);
      const double x = be16(data, 8);
      const double y = be16(data, 10);
      if (units == 1) facts.resolution = FloatPair{x, y};
      else if (units == 2) facts.resolution = FloatPair{x * 2.54, y * 2.54};
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC &&
               data.size() >= 6) {
      // A frame header ends the search; C4, C8 and CC lie in its marker range but are no frames.
      // Three 8-bit components give a depth of 24.
      facts.height = be16(data, 1);
      facts.width = be16(data, 3);
      if (facts.width == 0) return std::nullopt;
      facts.bit_depth = std::uint32_t(std::uint8_t(data[0])) * std::uint8_t(data[5]);
      return facts;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ContainerFacts> container_facts(std::string_view b) {
  if (b.size() >= 8 && b.starts_with("\x89PNG\r\n\x1a\n")) return png_facts(b);
  if (b.size() < 2) return std::nullopt;
  if (b.starts_with("\xFF\xD8")) return jpeg_facts(b);
  if (b.size() >= 10 && (b.starts_with("GIF87a") || b.starts_with("GIF89a"))) {
    ContainerFacts facts;
    facts.width = le16(b, 6);
    facts.height = le16(b, 8);
    facts.bit_depth = 8;
    return facts;
  }
  if (b.size() >= 30 && b.starts_with("BM")) {
    ContainerFacts facts;
    facts.width = std::uint32_t(std::abs(std::int64_t(le32s(b, 18))));
    // A negative height marks rows stored top down; the 64-bit step keeps abs defined for the
    // lowest 32-bit value.
    facts.height = std::uint32_t(std::abs(std::int64_t(le32s(b, 22))));
    facts.bit_depth = le16(b, 28);
    if (facts.width == 0) return std::nullopt;
    if (b.size() >= 46 && le32s(b, 38) >= 1 && le32s(b, 42) >= 1)
      facts.resolution = FloatPair{le32s(b, 38) * 0.0254, le32s(b, 42) * 0.0254};
    return facts;
  }
  return std::nullopt;
}

// A plain text search without XML parsing, which accepts the attribute and the element form. A
// longer name such as xmp:RatingPercent fails the check on the next character, and the search goes
// on behind it.
std::optional<std::uint8_t> xmp_rating(std::string_view b) {
  constexpr std::string_view kName = "xmp:Rating";
  std::size_t at = 0;
  while ((at = b.find(kName, at)) != std::string_view::npos) {
    const std::size_t after = at + kName.size();
    if (b.size() - after < 1) return std::nullopt;
    std::size_t digit = std::string_view::npos;
    if (b[after] == '>') digit = after + 1;
    // After "=" the value stands in quotes: a quote, then the digit.
    else if (b[after] == '=' && after + 1 < b.size() && (b[after + 1] == '"' || b[after + 1] == '\''))
      digit = after + 2;
    if (digit != std::string_view::npos && digit < b.size() && b[digit] >= '0' && b[digit] <= '9')
      return std::uint8_t(std::min(b[digit] - '0', 5));
    at = after;
  }
  return std::nullopt;
}

}  // namespace

void read_picture_details(std::string_view bytes, MediaDetails& record) {
  if (std::optional<ContainerFacts> facts = container_facts(bytes)) {
    if (!record.width) record.width = facts->width;
    if (!record.height) record.height = facts->height;
    record.bit_depth = facts->bit_depth;
    record.resolution = facts->resolution;
    record.rating_readable = facts->rating_readable;
    for (const auto& [keyword, text] : facts->texts) {
      std::optional<std::string>* field = keyword == "Title"      ? &record.title
                                          : keyword == "Author"    ? &record.authors
                                          : keyword == "Comment" || keyword == "Description" ? &record.comments
                                          : keyword == "Software"  ? &record.program_name
                                          : keyword == "Copyright" ? &record.copyright
                                                                   : nullptr;
      // A field that already has a text is kept, so the first usable one of several PNG texts
      // wins, such as a Comment before a later Description.
      if (field != nullptr && !*field) *field = clean_media_texts({text});
    }
  }
  read_exif_details(bytes, record);
  if (!record.rating) record.rating = xmp_rating(bytes);
}

}  // namespace tw
