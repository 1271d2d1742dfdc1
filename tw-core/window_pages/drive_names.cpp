/*
 * Walks a name one code point at a time and copies it, putting U+FFFD in place of unsafe
 * characters and undecodable bytes.
 */
#include "tw-core/window_pages/drive_names.hpp"

#include <glib.h>

namespace tw {
namespace {

bool unsafe(gunichar c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void append(std::string& out, gunichar c) {
  char bytes[6];
  out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
}

}  // namespace

std::string display_safe_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  const char* at = name.data();
  const char* end = name.data() + name.size();
  while (at < end) {
    const gunichar c = g_utf8_get_char_validated(at, end - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      append(out, 0xFFFD);
      // A failed read skips one byte, so decoding resumes at the next: the bytes E2 82 before "A"
      // give two U+FFFD, then "A".
      ++at;
      continue;
    }
    const char* next = g_utf8_next_char(at);
    if (unsafe(c)) append(out, 0xFFFD);
    else out.append(at, static_cast<std::size_t>(next - at));
    at = next;
  }
  return out;
}

}  // namespace tw
