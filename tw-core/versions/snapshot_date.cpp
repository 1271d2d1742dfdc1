/*
 * Reads a date, and a time where one follows, out of a snapshot's name. The name is first widened
 * to characters, and a bounds-checked reader then lets the matchers probe fixed positions without
 * checking the length. The "@GMT-" token at the start is tried first, then a dashed date at the
 * start, then one further on. Matchers check only the shape; the range check comes last, and its
 * refusal ends the search.
 */
#include "tw-core/versions/snapshot_date.hpp"

#include <string>

namespace tw {

namespace {

// Positions count characters, not bytes; undecodable bytes count as one character each.
std::u32string characters(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80           ? 1
                         : (b >> 5) == 0x6  ? 2
                         : (b >> 4) == 0xE  ? 3
                         : (b >> 3) == 0x1E ? 4
                                            : 1;
    // A multi-byte sequence cut off by the end of the text is taken as a single byte, which keeps
    // the reads below in bounds.
    if (i + length > text.size()) length = 1;
    // The mask keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F for two bytes, 0x7F >> 3 is
    // 0x0F for three.
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(length == 1 && b >= 0x80 ? U'\uFFFD' : c);
    i += length;
  }
  return out;
}

class Reader {
 public:
  explicit Reader(std::u32string text) : text_(std::move(text)) {}

  [[nodiscard]] std::size_t size() const { return text_.size(); }
  [[nodiscard]] bool at(std::size_t i, char32_t c) const {
    return i < text_.size() && text_[i] == c;
  }
  [[nodiscard]] bool digit(std::size_t i) const {
    return i < text_.size() && text_[i] >= U'0' && text_[i] <= U'9';
  }
  // The end, or anything but a digit.
  [[nodiscard]] bool boundary(std::size_t i) const { return !digit(i); }
  // Needs exactly count digits from i; a position past the end is no digit, so callers may ask for
  // offsets beyond the text.
  [[nodiscard]] std::optional<unsigned> number(std::size_t i, std::size_t count) const {
    unsigned value = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (!digit(i + k)) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text_[i + k] - U'0');
    }
    return value;
  }
  [[nodiscard]] bool separator(std::size_t i) const {
    return at(i, U' ') || at(i, U'-') || at(i, U'T') || at(i, U'_');
  }

 private:
  std::u32string text_;
};

struct Read {
  unsigned year, month, day;
  SnapshotDate::Time time = SnapshotDate::Time::None;
  unsigned hour = 0, minute = 0, second = 0;
  SnapshotDate::Zone zone = SnapshotDate::Zone::Unstated;
};

// Position 24, just after the seconds, must not be another digit, but other text may follow the
// token.
std::optional<Read> gmt_token(const Reader& r) {
  const char32_t* prefix = U"@GMT-";
  for (std::size_t i = 0; i < 5; ++i)
    if (!r.at(i, prefix[i])) return std::nullopt;
  auto year = r.number(5, 4), month = r.number(10, 2), day = r.number(13, 2);
  auto hour = r.number(16, 2), minute = r.number(19, 2), second = r.number(22, 2);
  if (!year || !r.at(9, U'.') || !month || !r.at(12, U'.') || !day || !r.at(15, U'-') || !hour ||
      !r.at(18, U'.') || !minute || !r.at(21, U'.') || !second || !r.boundary(24))
    return std::nullopt;
  return Read{*year, *month,  *day,    SnapshotDate::Time::HoursMinutesSeconds,
              *hour, *minute, *second, SnapshotDate::Zone::Utc};
}

std::optional<Read> dashed_date(const Reader& r, std::size_t s) {
  auto year = r.number(s, 4), month = r.number(s + 5, 2), day = r.number(s + 8, 2);
  if (!year || !r.at(s + 4, U'-') || !month || !r.at(s + 7, U'-') || !day) return std::nullopt;
  return Read{*year, *month, *day};
}

// Adds the time at position t to the date; false when there is none.
bool time_at(const Reader& r, std::size_t t, Read& date) {
  if (!r.separator(t)) return false;
  auto hour = r.number(t + 1, 2);
  if (!hour) return false;
  std::size_t m = t + 3;
  // Separators inside the time are optional: "_103005" and " 10:30:05" after the date both give
  // 10, 30 and 5.
  if (r.at(m, U':') || r.at(m, U'-')) ++m;
  auto minute = r.number(m, 2);
  if (!minute) return false;
  std::size_t s = m + 2;
  if (r.at(s, U':') || r.at(s, U'-')) ++s;
  // Seconds count only as exactly two digits. "10:30:5" falls to the next branch and gives 10:30,
  // while "10304" is refused because a digit follows the minutes.
  if (auto second = r.number(s, 2); second && r.boundary(s + 2)) {
    date.time = SnapshotDate::Time::HoursMinutesSeconds;
    date.second = *second;
  } else if (r.boundary(m + 2)) {
    date.time = SnapshotDate::Time::HoursMinutes;
  } else {
    return false;
  }
  // The date is changed only once a time is accepted, so after false it still stands as a plain
  // date.
  date.hour = *hour;
  date.minute = *minute;
  return true;
}

// The date standing at s with what follows it, or none to try further on.
std::optional<Read> date_with_time(const Reader& r, std::size_t s) {
  auto date = dashed_date(r, s);
  if (!date) return std::nullopt;
  if (s + 10 == r.size()) return date;
  if (time_at(r, s + 10, *date)) return date;
  // Text that is no time leaves a plain date, as in "2024-03-05-daily"; a further digit, as in
  // "2024-03-051", rules the date out.
  if (!r.digit(s + 10)) return date;
  return std::nullopt;
}

bool leap(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::optional<SnapshotDate> validated(const Read& d) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must pass before it indexes the table; 29 February passes in 2024 and 2000 but not
  // in 2100.
  if (d.year < 1970 || d.year > 9999 || d.month < 1 || d.month > 12) return std::nullopt;
  unsigned days = kDays[d.month - 1] + (d.month == 2 && leap(d.year) ? 1 : 0);
  if (d.day < 1 || d.day > days) return std::nullopt;
  if (d.time != SnapshotDate::Time::None && (d.hour > 23 || d.minute > 59)) return std::nullopt;
  if (d.time == SnapshotDate::Time::HoursMinutesSeconds && d.second > 59) return std::nullopt;
  return SnapshotDate{static_cast<std::uint16_t>(d.year),  static_cast<std::uint8_t>(d.month),
                      static_cast<std::uint8_t>(d.day),    d.time,
                      static_cast<std::uint8_t>(d.hour),   static_cast<std::uint8_t>(d.minute),
                      static_cast<std::uint8_t>(d.second), d.zone};
}

}  // namespace

std::optional<SnapshotDate> parse_snapshot_date(std::string_view name) {
  const Reader r(characters(name));
  if (auto token = gmt_token(r)) return validated(*token);
  if (auto found = date_with_time(r, 0)) return validated(*found);
  for (std::size_t s = 1; s + 10 <= r.size(); ++s) {
    // A digit before s means a longer number: "x12024-03-05" must not be read as 2024-03-05 from
    // its third character.
    if (r.digit(s - 1)) continue;
    if (auto found = date_with_time(r, s)) return validated(*found);
  }
  return std::nullopt;
}

}  // namespace tw
