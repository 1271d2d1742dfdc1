/*
 * Converts between helper events and lines of tab-separated fields, for both ends of the pipe.
 * Escaping keeps tabs, line feeds and invalid bytes out of the fields, so a line can be split
 * before its fields are decoded and any file name survives the trip. Parsing is strict: a line
 * with an unknown word, a wrong number of fields or a bad field gives no event at all. A change to
 * the format has to be made in format_helper_event and parse_helper_line together.
 */
#include "tw-core/admin_delete/helper_protocol.hpp"

#include <glib.h>

#include <charconv>
#include <format>

namespace tw {

namespace {

// Gives at least one field, even for an empty line, so the caller may take front() unchecked.
// Empty fields are kept: "a\t" gives "a" and "". The views point into the line and must not
// outlive it.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::optional<std::uint64_t> parse_count(std::string_view text) {
  // One leading plus is accepted, so "+12" gives 12. The digit check then rejects a second sign,
  // as in "+-5", as well as spaces.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits, such as 18446744073709551616, is refused here instead of
  // wrapping round.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The result is valid UTF-8 without control characters, whatever bytes come in. Readable text
// stays as it is; the backslash is doubled so that an escape can be told from a name that holds
// one.
std::string escape_helper_field(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while (at < end) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += std::format("\\x{:02X}", c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // The length is given because the bytes may stop in the middle of a character; -1 marks an
      // invalid sequence and -2 an unfinished one.
      const gunichar ch = g_utf8_get_char_validated(at, end - at);
      const bool valid = ch != static_cast<gunichar>(-1) && ch != static_cast<gunichar>(-2);
      // C1 controls end a field's decoding, so they travel as escaped bytes too.
      if (!valid || (ch >= 0x80 && ch <= 0x9f)) {
        // Only the current byte is escaped and the loop moves on by one. U+0085, the bytes C2 85,
        // becomes "\xC2" and then "\x85", as 85 alone is invalid. Decoding puts both bytes
        // together again.
        out += std::format("\\x{:02X}", c);
      } else {
        const char* next = g_utf8_next_char(at);
        out.append(at, next);
        at = next;
        continue;
      }
    }
    ++at;
  }
  return out;
}

// Undoes escape_helper_field. The result is a string of bytes and need not be UTF-8, since "\x"
// can give any byte; unescape_helper_text adds that check for fields meant as text.
std::optional<std::string> unescape_helper_field(std::string_view field) {
  if (!g_utf8_validate(field.data(), static_cast<gssize>(field.size()), nullptr))
    return std::nullopt;
  std::string out;
  const char* at = field.data();
  const char* end = at + field.size();
  while (at < end) {
    const gunichar ch = g_utf8_get_char(at);
    const char* next = g_utf8_next_char(at);
    // The writer sends these characters escaped, so a raw one shows that the field did not come
    // from it.
    if (ch < 32 || (ch >= 127 && ch <= 159)) return std::nullopt;
    if (ch != '\\') {
      out.append(at, next);
      at = next;
      continue;
    }
    at = next;
    if (at == end) return std::nullopt;
    // Reads one byte, not a character. The first byte of a longer character matches no case and
    // ends the decoding, so `at` does not go on from inside a character.
    const char escape = *at++;
    switch (escape) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        if (at == end) return std::nullopt;
        // Takes up to two bytes: "\xC3" gives 12 * 16 + 3 = 195, and "\x4" at the end of the field
        // gives 4. A byte that is no hexadecimal digit refuses the whole field.
        std::string_view digits(at, std::min<std::ptrdiff_t>(2, end - at));
        at += digits.size();
        if (digits.starts_with('+')) digits.remove_prefix(1);
        if (digits.empty()) return std::nullopt;
        int value = 0;
        for (char d : digits) {
          const int v = hex_value(d);
          if (v < 0) return std::nullopt;
          value = value * 16 + v;
        }
        out += static_cast<char>(value);
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> unescape_helper_text(std::string_view field) {
  auto bytes = unescape_helper_field(field);
  if (!bytes || !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr))
    return std::nullopt;
  return bytes;
}

std::optional<HelperEvent> parse_helper_line(std::string_view line) {
  const auto fields = split_tabs(line);
  const std::string_view word = fields.front();
  HelperEvent event;
  auto path_field = [&](std::string_view field) {
    auto path = unescape_helper_field(field);
    // An empty path names no item, so the line is refused. The path may hold bytes that are not
    // UTF-8, unlike the text, which may be empty.
    if (!path || path->empty()) return false;
    event.path = std::move(*path);
    return true;
  };
  auto text_field = [&](std::string_view field) {
    auto text = unescape_helper_text(field);
    if (!text) return false;
    event.text = std::move(*text);
    return true;
  };
  // The word and the number of fields must both fit, so "cancelled" with a trailing tab, which
  // makes two fields, is no event.
  if (fields.size() == 1 && word == "cancelled") {
    event.kind = HelperEvent::Kind::Cancelled;
    return event;
  }
  if (fields.size() == 2 && word == "deleted") {
    event.kind = HelperEvent::Kind::Deleted;
    if (!path_field(fields[1])) return std::nullopt;
    return event;
  }
  if (fields.size() == 2 && word == "refused") {
    event.kind = HelperEvent::Kind::Refused;
    if (!text_field(fields[1])) return std::nullopt;
    return event;
  }
  if (fields.size() == 3 && (word == "failed" || word == "skipped")) {
    event.kind = word == "failed" ? HelperEvent::Kind::Failed : HelperEvent::Kind::Skipped;
    if (!path_field(fields[1]) || !text_field(fields[2])) return std::nullopt;
    return event;
  }
  if (fields.size() == 4 && word == "done") {
    event.kind = HelperEvent::Kind::Done;
    for (int i = 0; i < 3; ++i) {
      auto count = parse_count(fields[i + 1]);
      // One bad count refuses the whole line; counts already stored go away with the local event.
      if (!count) return std::nullopt;
      event.counts[i] = *count;
    }
    return event;
  }
  return std::nullopt;
}

// Gives the line without its line feed, which the writer must add. Fields are escaped here, so
// callers pass raw paths and texts.
std::string format_helper_event(const HelperEvent& event) {
  switch (event.kind) {
    case HelperEvent::Kind::Deleted: return "deleted\t" + escape_helper_field(event.path);
    case HelperEvent::Kind::Skipped:
      return "skipped\t" + escape_helper_field(event.path) + "\t" + escape_helper_field(event.text);
    case HelperEvent::Kind::Failed:
      return "failed\t" + escape_helper_field(event.path) + "\t" + escape_helper_field(event.text);
    case HelperEvent::Kind::Refused: return "refused\t" + escape_helper_field(event.text);
    case HelperEvent::Kind::Cancelled: return "cancelled";
    case HelperEvent::Kind::Done:
      return std::format("done\t{}\t{}\t{}", event.counts[0], event.counts[1], event.counts[2]);
  }
  // Reached only if `kind` holds a value outside the enumeration; the empty line it gives does not
  // parse as an event.
  return {};
}

std::string shell_join(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    // Each argument is quoted by itself, so spaces and quotes do not split it: "rm" and "a b" give
    // 'rm' 'a b'. An empty argument stays visible as ''. GLib allocates the quoted text, so it is
    // freed after the copy.
    char* quoted = g_shell_quote(argument.c_str());
    line += quoted;
    g_free(quoted);
  }
  return line;
}

}  // namespace tw
