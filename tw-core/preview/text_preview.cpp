/*
 * Reads a file up to a byte limit and turns it into text for display, or refuses it as not being
 * text. read_text_preview gathers the bytes and chooses between the RTF reader and
 * decode_preview_text, which handles UTF-16 and UTF-8 and counts what does not belong in text.
 * Both ways end in shape_preview_text, which limits line length and line count. The truncated flag
 * travels with the bytes so that a character cut by the limit is not held against the file.
 */
#include "tw-core/preview/text_preview.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>

#include "tw-core/preview/code_text.hpp"
#include "tw-core/preview/preview_file.hpp"
#include "tw-core/preview/rtf_text.hpp"

namespace tw {

namespace {

constexpr std::size_t kTextLimit = 1'048'576;
constexpr std::size_t kChunk = 65'536;

void append_utf8(std::string& out, gunichar c) {
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

std::string utf16_text(std::string_view bytes, bool big_endian) {
  std::string out;
  std::optional<gunichar2> high;
  // Whole units only: an odd byte at the end is left out.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    const auto unit = static_cast<gunichar2>(big_endian ? (a << 8) | b : (b << 8) | a);
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // A low surrogate without a waiting high one becomes U+FFFD; a pair such as D83D DE00
      // becomes U+1F600.
      append_utf8(out, high ? 0x10000 + ((*high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
      high.reset();
      continue;
    }
    if (high) append_utf8(out, 0xFFFD);
    high.reset();
    if (unit >= 0xD800 && unit <= 0xDBFF) high = unit;
    else append_utf8(out, unit);
  }
  if (high) append_utf8(out, 0xFFFD);
  return out;
}

// UTF-8 with each invalid sequence replaced; the count of invalid bytes. An invalid sequence of at
// most three bytes that ends truncated data is a character cut by the limit: dropped, not counted.
std::string utf8_text(std::string_view bytes, bool truncated, std::size_t& invalid) {
  std::string out;
  out.reserve(bytes.size());
  const char* at = bytes.data();
  const char* end = bytes.data() + bytes.size();
  while (at < end) {
    const char* valid_end = nullptr;
    g_utf8_validate_len(at, static_cast<gsize>(end - at), &valid_end);
    out.append(at, valid_end);
    at = valid_end;
    if (at == end) break;
    // The invalid sequence: a lead byte with the continuation bytes that follow it.
    const auto lead = static_cast<unsigned char>(at[0]);
    // Bytes that cannot begin a character are replaced one at a time. E2 82 before a letter is one
    // sequence: it adds two to the count but only one U+FFFD to the text.
    const bool starts = lead >= 0xC2 && lead <= 0xF4;
    const std::size_t expected = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::size_t length = 1;
    while (starts && length < expected && at + length < end && (static_cast<unsigned char>(at[length]) & 0xC0) == 0x80)
      ++length;
    if (truncated && at + length == end && length <= 3) break;
    invalid += length;
    append_utf8(out, 0xFFFD);
    at += length;
  }
  return out;
}

bool is_counted_control(gunichar c) {
  // Tab, line feed, form feed, carriage return and escape are not counted, as they occur in
  // ordinary text files.
  if (c >= 0x01 && c <= 0x1F) return c != 0x09 && c != 0x0A && c != 0x0C && c != 0x0D && c != 0x1B;
  return c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

}  // namespace

std::string shape_preview_text(std::string text) {
  std::size_t start = 0;
  bool long_line = false;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t length = end - start;
    // The CR of a CR LF belongs to the line end, not to the line. Lengths here are in bytes.
    if (length > 0 && end < text.size() && text[end - 1] == '\r') --length;
    if (length > kCodeLongLine) {
      long_line = true;
      break;
    }
    start = end + 1;
  }
  // Done before the lines are counted, so that the line limit applies to the text as it stands
  // afterwards.
  if (long_line) break_long_lines(text);
  std::size_t at = 0;
  for (std::size_t lines = 0; (at = text.find('\n', at)) != std::string::npos;) {
    ++at;
    if (++lines == kCodeLineLimit) {
      // Cuts just after the line feed that reaches the limit, so the last line kept is whole.
      text.resize(at);
      break;
    }
  }
  return text;
}

std::optional<std::string> decode_preview_text(std::string_view bytes, bool truncated) {
  std::string text;
  if (bytes.size() >= 2 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))) {
    text = utf16_text(bytes.substr(2), bytes[0] == '\xFE');
  } else {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // Tested only without a UTF-16 mark, because UTF-16 holds zero bytes for plain ASCII letters;
    // there a NUL character is caught after decoding.
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    std::size_t invalid = 0;
    text = utf8_text(bytes, truncated, invalid);
    // Of 100 bytes, two invalid ones pass (2 * 50 is not above 100) and three are refused.
    if (invalid * 50 > std::max<std::size_t>(bytes.size(), 1)) return std::nullopt;
  }
  std::size_t characters = 0;
  std::size_t controls = 0;
  const char* const text_end = text.c_str() + text.size();
  for (const char* p = text.c_str(); p < text_end; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c == 0) return std::nullopt;
    ++characters;
    if (is_counted_control(c)) ++controls;
  }
  if (controls * 50 > std::max<std::size_t>(characters, 1)) return std::nullopt;
  return shape_preview_text(std::move(text));
}

std::optional<std::string> read_text_preview(const std::string& path, bool rich_text, GCancellable* cancellable) {
  UniqueFd fd = open_regular_file(path);
  if (!fd) return std::nullopt;
  std::string data;
  while (data.size() < kTextLimit + 1) {
    if (g_cancellable_is_cancelled(cancellable)) return std::nullopt;
    // Reading in chunks lets a cancellation take effect between them. The total may reach one byte
    // over the limit, which is how truncation is told from a file of exactly that size.
    std::optional<std::string> chunk = read_prefix(fd.get(), std::min(kChunk, kTextLimit + 1 - data.size()));
    if (!chunk) return std::nullopt;
    if (chunk->empty()) break;
    data += *chunk;
  }
  if (g_cancellable_is_cancelled(cancellable)) return std::nullopt;
  const bool truncated = data.size() > kTextLimit;
  if (truncated) data.resize(kTextLimit);
  // Rich text without the RTF opening falls through to plain decoding.
  if (rich_text && looks_like_rtf(data))
    return shape_preview_text(rtf_to_text(data));
  return decode_preview_text(data, truncated);
}

}  // namespace tw
