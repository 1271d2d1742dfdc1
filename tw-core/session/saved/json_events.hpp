// A strict JSON reader that calls a handler of nlohmann's event interface (start_object, key,
// string, number_unsigned ...), with the same events for the same text as json::sax_parse,
// at several times its speed: strings are scanned in runs and copied into one reused buffer,
// where nlohmann's lexer moves every byte through two buffers. It takes one value with white
// space around it (and a UTF-8 byte order mark before it), checks the UTF-8 of every string,
// keeps no more state than a stack of the open containers, and never recurses, so damaged or
// deeply nested text costs time linear in its length. A handler that returns false ends the
// read; errors end it too, without a call.
#pragma once

#include <glib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

template <typename Events>
class JsonEventReader {
 public:
  JsonEventReader(std::string_view text, Events& events)
      : p_(text.data()), end_(text.data() + text.size()), events_(events) {}

  // True when the text was one JSON value and every event was taken.
  bool run() {
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    enum class Next : std::uint8_t { Value, Key, AfterValue };
    Next next = Next::Value;
    std::vector<char> open;  // '{' or '[' for each container not closed yet
    while (true) {
      skip_space();
      if (next == Next::AfterValue) {
        if (open.empty()) return p_ == end_;
        if (p_ == end_) return false;
        const bool object = open.back() == '{';
        if (*p_ == ',') {
          ++p_;
          next = object ? Next::Key : Next::Value;
        } else if (*p_ == (object ? '}' : ']')) {
          ++p_;
          open.pop_back();
          if (!close(object)) return false;
        } else {
          return false;
        }
        continue;
      }
      if (p_ == end_) return false;
      if (next == Next::Key) {
        if (*p_ != '"' || !string() || !events_.key(buffer_)) return false;
        skip_space();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        next = Next::Value;
        continue;
      }
      next = Next::AfterValue;
      switch (*p_) {
        case '{':
        case '[': {
          const bool object = *p_++ == '{';
          if (!(object ? events_.start_object(std::size_t(-1)) : events_.start_array(std::size_t(-1)))) return false;
          skip_space();
          if (p_ < end_ && *p_ == (object ? '}' : ']')) {
            ++p_;
            if (!close(object)) return false;
          } else {
            open.push_back(object ? '{' : '[');
            next = object ? Next::Key : Next::Value;
          }
          break;
        }
        case '"':
          if (!string() || !events_.string(buffer_)) return false;
          break;
        case 't':
          if (!word("true") || !events_.boolean(true)) return false;
          break;
        case 'f':
          if (!word("false") || !events_.boolean(false)) return false;
          break;
        case 'n':
          if (!word("null") || !events_.null()) return false;
          break;
        default:
          if (!number()) return false;
          break;
      }
    }
  }

 private:
  bool close(bool object) { return object ? events_.end_object() : events_.end_array(); }

  void skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool word(std::string_view expected) {
    if (std::size_t(end_ - p_) < expected.size() || std::string_view(p_, expected.size()) != expected) return false;
    p_ += expected.size();
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }
  void digits() {
    while (p_ < end_ && digit(*p_)) ++p_;
  }

  bool number() {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !digit(*p_)) return false;
    if (*p_++ != '0') digits();
    bool real = false;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      digits();
      real = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      digits();
      real = true;
    }
    if (!real) {
      // An integer too large for 64 bits is read as a float, as nlohmann does.
      if (negative) {
        std::int64_t value = 0;
        if (std::from_chars(start, p_, value).ec == std::errc{}) return events_.number_integer(value);
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(start, p_, value).ec == std::errc{}) return events_.number_unsigned(value);
      }
    }
    number_text_.assign(start, p_);
    const double value = g_ascii_strtod(number_text_.c_str(), nullptr);
    // nlohmann refuses a number no double holds.
    if (!std::isfinite(value)) return false;
    return events_.number_float(value, number_text_);
  }

  static bool follows(unsigned char c) { return (c & 0xC0) == 0x80; }

  // The length of the well-formed UTF-8 sequence at p_ (RFC 3629: no overlong forms, no
  // surrogates, nothing above U+10FFFF), or 0.
  std::size_t utf8_length() const {
    const auto* s = reinterpret_cast<const unsigned char*>(p_);
    const std::size_t left = std::size_t(end_ - p_);
    const unsigned char c = s[0];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return 0;
    }
    if (left < length || s[1] < low || s[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
      if (!follows(s[i])) return 0;
    return length;
  }

  bool hex4(std::uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      const int value = g_ascii_xdigit_value(c);
      if (value < 0) return false;
      out = out * 16 + std::uint32_t(value);
    }
    return true;
  }

  bool escape() {
    if (p_ == end_) return false;
    switch (*p_++) {
      case '"': buffer_ += '"'; return true;
      case '\\': buffer_ += '\\'; return true;
      case '/': buffer_ += '/'; return true;
      case 'b': buffer_ += '\b'; return true;
      case 'f': buffer_ += '\f'; return true;
      case 'n': buffer_ += '\n'; return true;
      case 'r': buffer_ += '\r'; return true;
      case 't': buffer_ += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    std::uint32_t code = 0;
    if (!hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    char bytes[4];
    buffer_.append(bytes, std::size_t(g_unichar_to_utf8(code, bytes)));
    return true;
  }

  // The string at p_ (its opening quote) into buffer_.
  bool string() {
    ++p_;
    buffer_.clear();
    while (true) {
      const char* run = p_;
      while (p_ < end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      buffer_.append(run, p_);
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++p_;
        if (!escape()) return false;
        continue;
      }
      const std::size_t length = utf8_length();
      if (length == 0) return false;
      buffer_.append(p_, length);
      p_ += length;
    }
  }

  const char* p_;
  const char* end_;
  Events& events_;
  std::string buffer_;
  std::string number_text_;
};

}  // namespace tw
