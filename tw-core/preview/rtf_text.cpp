/*
 * Turns RTF bytes into UTF-8 text in one walk. The loop in rtf_to_text recognises braces, control
 * words, control symbols and raw bytes, while RtfReader carries the state between them: the group
 * stack, the skip flag, the code page and a surrogate half that waits for its partner. Characters
 * reach the output through fallback_char, which may swallow them, or through push_char directly.
 * Nothing is revisited, so a code page affects only the bytes that come after its control word.
 */
#include "tw-core/preview/rtf_text.hpp"

#include <glib.h>

#include <charconv>
#include <cstdint>
#include <vector>

namespace tw {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 for 0x80..0x9F; its unassigned bytes stay the control characters of that number.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Outside 0x80..0x9F the byte is its own code point; inside, the table decides: 0x95 is entry 21,
// the bullet U+2022.
char32_t cp1252_char(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
  return byte;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool skipped_destination(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "fonttbl", "colortbl", "stylesheet", "info",    "pict",    "object",    "header",            "headerl",
      "headerr", "footer",   "footerl",    "footerr", "fldinst", "listtable", "listoverridetable", "themedata"};
  for (std::string_view known : kWords)
    if (word == known) return true;
  return false;
}

// What an opening brace saves and its closing brace restores. The code page is not part of it, so
// one set inside a group holds for the rest of the document.
struct Saved {
  long long uc;
  bool skip;
};

// Leaves Unset at the first \ansicpg and then stays as it is, even when that page is Unsupported.
// Unset and Unsupported both make high_byte_char try UTF-8 first.
enum class CodePage : std::uint8_t { Unset, Windows1252, Table, Unsupported };

class RtfReader {
 public:
  // A character that arrives while a high surrogate waits proves that half unpaired, so U+FFFD
  // goes out first and the order of the text is kept.
  void push_char(char32_t c) {
    if (high_surrogate_) {
      high_surrogate_.reset();
      if (!skip) append(kReplacement);
    }
    if (!skip) append(c);
  }
  // A character that a \u escape's fallback may swallow.
  void fallback_char(char32_t c) {
    if (pending_fallback > 0) {
      --pending_fallback;
      return;
    }
    push_char(c);
  }
  void unicode_escape(std::optional<long long> parameter) {
    std::optional<std::uint32_t> unit;
    if (parameter) {
      // RTF writes the unit as a signed 16-bit number: -4064 stands for 61472, which is 0xF020.
      const long long value = *parameter < 0 ? *parameter + 65'536 : *parameter;
      if (value >= 0 && value <= 0xFFFF'FFFFLL) unit = static_cast<std::uint32_t>(value);
    }
    if (!unit) {
      push_char(kReplacement);
    } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      if (high_surrogate_) {
        // The escapes -10179 and -8704 are 0xD83D and 0xDE00: 0x10000 + 0xF400 + 0x200 gives
        // U+1F600. Fallback text between the two is swallowed before it reaches push_char, so it
        // does not break the pair.
        const char32_t joined = 0x10000 + ((*high_surrogate_ - 0xD800) << 10) + (*unit - 0xDC00);
        high_surrogate_.reset();
        if (!skip) append(joined);
      } else {
        push_char(kReplacement);
      }
    } else if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      // Two high halves in a row: the first can no longer be paired and becomes U+FFFD, the second
      // waits in its place.
      if (high_surrogate_ && !skip) append(kReplacement);
      high_surrogate_ = *unit;
    } else {
      push_char(g_unichar_validate(*unit) ? *unit : kReplacement);
    }
    // Set for an unusable parameter too, so that the fallback does not appear beside the
    // replacement character.
    pending_fallback = uc;
  }
  void finish() {
    if (high_surrogate_ && !skip) append(kReplacement);
    high_surrogate_.reset();
  }

  std::string output;
  long long uc = 1;
  bool skip = false;
  long long pending_fallback = 0;
  bool group_start = false;
  bool star = false;
  CodePage code_page = CodePage::Unset;
  std::array<char32_t, 128> table{};
  std::vector<Saved> groups;
  // Groups opened while the stack is full. Their closing braces are counted off here first;
  // otherwise they would pop the state of groups further out.
  std::size_t overflow = 0;

 private:
  void append(char32_t c) {
    char buffer[6];
    const int length = g_unichar_to_utf8(c, buffer);
    output.append(buffer, static_cast<std::size_t>(length));
  }
  std::optional<std::uint32_t> high_surrogate_;
};

// The character of a raw byte from 0x80 on, and how many bytes it takes.
std::pair<char32_t, std::size_t> high_byte_char(const RtfReader& reader, std::string_view bytes, std::size_t at) {
  const auto byte = static_cast<unsigned char>(bytes[at]);
  switch (reader.code_page) {
    case CodePage::Table:
      return {reader.table[byte - 0x80], 1};
    case CodePage::Windows1252:
      return {cp1252_char(byte), 1};
    case CodePage::Unset:
    case CodePage::Unsupported:
      break;
  }
  // With no usable code page, the shortest run of two to four bytes that is valid UTF-8 counts as
  // one character: C3 A9 is U+00E9, two bytes long. A lone E9 before a space matches no length and
  // is read as Windows-1252.
  for (std::size_t length = 2; length <= 4 && at + length <= bytes.size(); ++length) {
    const char* start = bytes.data() + at;
    if (g_utf8_validate(start, static_cast<gssize>(length), nullptr))
      return {g_utf8_get_char(start), length};
  }
  return {cp1252_char(byte), 1};
}

}  // namespace

std::optional<char32_t> rtf_symbol_char(std::string_view word) {
  if (word == "par" || word == "row" || word == "line" || word == "sect" || word == "page") return U'\n';
  if (word == "tab" || word == "cell") return U'\t';
  if (word == "emdash") return 0x2014;
  if (word == "endash") return 0x2013;
  if (word == "lquote") return 0x2018;
  if (word == "rquote") return 0x2019;
  if (word == "bullet") return 0x2022;
  if (word == "ldblquote") return 0x201C;
  if (word == "rdblquote") return 0x201D;
  return std::nullopt;
}

char32_t codepage_char(const std::string& name, unsigned char byte) {
  const char in = static_cast<char>(byte);
  gsize written = 0;
  char* made = g_convert(&in, 1, "UTF-8", name.c_str(), nullptr, &written, nullptr);
  // This entry stands when the conversion fails or yields more than one character.
  char32_t entry = cp1252_char(byte);
  if (made != nullptr && written > 0 && g_utf8_strlen(made, static_cast<gssize>(written)) == 1) entry = g_utf8_get_char(made);
  g_free(made);
  return entry;
}

std::optional<std::array<char32_t, 128>> rtf_code_page_table(long long number) {
  const std::string name = "CP" + std::to_string(number);
  // The probe is needed because codepage_char hides a failure behind its Windows-1252 fallback:
  // without it an unknown page would give a full table instead of none.
  GIConv probe = g_iconv_open("UTF-8", name.c_str());
  if (probe == reinterpret_cast<GIConv>(-1)) return std::nullopt;
  g_iconv_close(probe);
  std::array<char32_t, 128> table{};
  for (unsigned value = 0x80; value <= 0xFF; ++value) table[value - 0x80] = codepage_char(name, static_cast<unsigned char>(value));
  return table;
}

bool looks_like_rtf(std::string_view bytes) {
  const std::size_t start = bytes.find_first_not_of(" \t\n\f\r");
  return start != std::string_view::npos && bytes.substr(start).starts_with("{\\rtf");
}

std::string rtf_to_text(std::string_view bytes) {
  constexpr std::size_t kSavedGroups = 256;
  RtfReader r;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    if (c == '{') {
      if (r.groups.size() < kSavedGroups) r.groups.push_back({r.uc, r.skip});
      else ++r.overflow;
      r.group_start = true;
      r.pending_fallback = 0;
      ++at;
      continue;
    }
    if (c == '}') {
      if (r.overflow > 0) {
        --r.overflow;
      } else if (!r.groups.empty()) {
        r.uc = r.groups.back().uc;
        r.skip = r.groups.back().skip;
        r.groups.pop_back();
      }
      r.pending_fallback = 0;
      r.group_start = r.star = false;
      ++at;
      continue;
    }
    // Line ends in the source only lay out the file; they add no text and use up no fallback.
    if (c == '\n' || c == '\r') {
      r.group_start = r.star = false;
      ++at;
      continue;
    }
    if (c == '\\') {
      if (at + 1 >= bytes.size()) break;  // a lone backslash at the end
      const char next = bytes[at + 1];
      if (is_letter(next)) {
        std::size_t end = at + 1;
        while (end < bytes.size() && is_letter(bytes[end])) ++end;
        const std::string_view word = bytes.substr(at + 1, end - at - 1);
        std::optional<long long> parameter;
        std::size_t digits = end;
        if (digits < bytes.size() && bytes[digits] == '-') ++digits;
        std::size_t digits_end = digits;
        while (digits_end < bytes.size() && is_digit(bytes[digits_end])) ++digits_end;
        // A minus sign with no digit after it is no parameter: `end` stays before it and it is
        // read as text.
        if (digits_end > digits) {
          long long value = 0;
          const char* first = bytes.data() + end;
          auto [ptr, ec] = std::from_chars(first, bytes.data() + digits_end, value);
          // A number too large for long long leaves the parameter empty, but its digits are still
          // passed over.
          if (ec == std::errc() && ptr == bytes.data() + digits_end) parameter = value;
          end = digits_end;
        }
        // One space ends the control word and is not text; a second one would be kept.
        if (end < bytes.size() && bytes[end] == ' ') ++end;
        at = end;
        // A known destination counts only as the first word of its group, while after \* whatever
        // word follows drops the group, as in {\*\generator X;}. The flag lasts until the closing
        // brace restores the saved value.
        if ((r.group_start && skipped_destination(word)) || r.star) r.skip = true;
        r.group_start = r.star = false;
        if (word == "u") {
          r.unicode_escape(parameter);
        } else if (word == "uc") {
          r.uc = parameter && *parameter >= 0 ? *parameter : 1;
        } else if (word == "par" || word == "row" || word == "line" || word == "sect" || word == "page" ||
                   word == "tab" || word == "cell") {
          r.push_char(*rtf_symbol_char(word));
        } else if (word == "bin") {
          // The raw data may hold braces and backslashes, so it is jumped over unread. The length
          // is capped at what remains, which keeps `at` within the input.
          if (parameter && *parameter > 0)
            at += static_cast<std::size_t>(std::min<long long>(*parameter, static_cast<long long>(bytes.size() - at)));
        } else if (word == "ansicpg") {
          if (r.code_page == CodePage::Unset) {
            if (parameter && *parameter == 1252) {
              r.code_page = CodePage::Windows1252;
            } else if (auto table = parameter ? rtf_code_page_table(*parameter) : std::nullopt) {
              r.table = *table;
              r.code_page = CodePage::Table;
            } else {
              r.code_page = CodePage::Unsupported;
            }
          }
        } else if (std::optional<char32_t> symbol = rtf_symbol_char(word)) {
          r.fallback_char(*symbol);
        }
        continue;
      }
      at += 2;
      switch (next) {
        case '\n':
        case '\r':
          // When CR LF follows the backslash, only the CR gives a line feed; the LF comes round as
          // a plain line end and is ignored.
          r.push_char(U'\n');
          break;
        case '\'': {
          const int high = at < bytes.size() ? hex_value(bytes[at]) : -1;
          const int low = at + 1 < bytes.size() ? hex_value(bytes[at + 1]) : -1;
          // Without two hex digits only the backslash and the quote are consumed, and what follows
          // is read as ordinary input.
          if (high < 0 || low < 0) break;
          at += 2;
          const auto b = static_cast<unsigned char>(high * 16 + low);
          char32_t ch = b;
          // The escape names a single byte, as \'e9 gives 14 * 16 + 9 = 233, so UTF-8 is not tried
          // here as it is for raw bytes.
          if (b >= 0x80) ch = r.code_page == CodePage::Table ? r.table[b - 0x80] : cp1252_char(b);
          r.group_start = r.star = false;
          r.fallback_char(ch);
          break;
        }
        case '*':
          r.star = true;
          break;
        case '\\':
        case '{':
        case '}':
          r.group_start = r.star = false;
          r.fallback_char(static_cast<unsigned char>(next));
          break;
        case '_':
          r.group_start = r.star = false;
          r.fallback_char(0x2011);
          break;
        case '~':
          r.group_start = r.star = false;
          r.fallback_char(0x00A0);
          break;
        default:
          break;
      }
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    char32_t ch = byte;
    std::size_t length = 1;
    if (byte >= 0x80) std::tie(ch, length) = high_byte_char(r, bytes, at);
    at += length;
    r.fallback_char(ch);
    r.group_start = r.star = false;
  }
  r.finish();
  return r.output;
}

}  // namespace tw
