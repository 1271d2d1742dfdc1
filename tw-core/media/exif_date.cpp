/*
 * Turns the text of an Exif date into six checked integers. parse_exif_datetime trims Unicode
 * white space from both ends, demands the fixed 19-byte layout, then has parse_decimal_field read
 * each digit group by its byte offsets. If a step fails the whole result is none, so a caller gets
 * six numbers in range or nothing.
 */
#include "tw-core/media/exif_date.hpp"

#include <glib.h>

#include <string>

namespace tw {

namespace {

bool is_space(gunichar c) { return g_unichar_isspace(c) || c == 0x85 || c == 0x1680; }

}  // namespace

std::optional<int> parse_decimal_field(std::string_view text, std::size_t from, std::size_t to) {
  if (from > to || to > text.size() || from == to) return std::nullopt;
  int value = 0;
  for (std::size_t i = from; i < to; ++i) {
    // The bound is tested before the multiplication, so the largest step is 100000000 * 10 + 9 =
    // 1000000009, which fits an int; a tenth digit after 999999999 gives none.
    if (text[i] < '0' || text[i] > '9' || value > 100'000'000) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::optional<std::array<int, 6>> parse_exif_datetime(std::string_view text) {
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::nullopt;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end && is_space(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* previous = g_utf8_find_prev_char(begin, end);
    if (previous == nullptr || !is_space(g_utf8_get_char(previous))) break;
    end = previous;
  }
  std::string_view t(begin, static_cast<std::size_t>(end - begin));
  if (t.size() != 19 || t[4] != ':' || t[7] != ':' || t[13] != ':' || t[16] != ':' || t[10] != ' ') return std::nullopt;
  std::array<int, 6> v{};
  const std::pair<std::size_t, std::size_t> fields[] = {{0, 4}, {5, 7}, {8, 10}, {11, 13}, {14, 16}, {17, 19}};
  for (std::size_t i = 0; i < 6; ++i) {
    auto n = parse_decimal_field(t, fields[i].first, fields[i].second);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  // 0000:00:00 00:00:00 gives none through its year, while second 60 passes for a leap second.
  if (v[0] < 1 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60)
    return std::nullopt;
  return v;
}

}  // namespace tw
