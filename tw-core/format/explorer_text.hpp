// Dates and times in the locale's own patterns, read back from what the C library writes for
// one probe moment, with the desktop's 12/24-hour clock preference on top.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct LocaleFormats {
  std::string date_pattern = "%Y-%m-%d";
  std::string time_pattern = "%H:%M:%S";  // with seconds
  bool has_am_pm = false;
};

enum class SampleKind : std::uint8_t {
  Year, Month, Day, Hour24, Hour12, Minute, Second, AmPm, TimeZone,
};

struct SampleToken {
  std::string_view text;
  SampleKind kind;
};

struct SamplePattern {
  std::string pattern;
  std::vector<SampleKind> kinds;  // in the order found
};

using DigitClassifier = std::optional<SampleKind> (*)(std::string_view digits);
// 2033 and 33: year, 11: month, 22: day.
[[nodiscard]] std::optional<SampleKind> classify_date_digits(std::string_view digits);
// 13: 24-hour hour, 1 and 01: 12-hour hour, 44: minute, 55: second.
[[nodiscard]] std::optional<SampleKind> classify_time_digits(std::string_view digits);

// The process's formats, derived on first use.
[[nodiscard]] const LocaleFormats& locale_formats();
[[nodiscard]] LocaleFormats derive_locale_formats();
[[nodiscard]] std::optional<SamplePattern> pattern_from_sample(std::string_view sample,
                                                               std::span<const SampleToken> tokens,
                                                               DigitClassifier classifier);

// The desktop's clock preference: 0 follow the locale, 1 always 24-hour, 2 always 12-hour.
// The application keeps it up to date from the desktop setting; readers take it modulo 3.
void set_clock_preference(std::uint8_t preference) noexcept;
[[nodiscard]] std::uint8_t clock_preference() noexcept;

[[nodiscard]] std::string apply_clock_preference(const LocaleFormats& formats,
                                                 std::uint8_t preference);
[[nodiscard]] std::string time_pattern_without_seconds(std::string_view pattern);

[[nodiscard]] std::optional<std::string> format_date(GDateTime* date_time);
// Date, ", ", time with seconds, by the process's formats and clock preference.
[[nodiscard]] std::optional<std::string> format_date_and_time(GDateTime* date_time);
// Date, " ", time without seconds.
[[nodiscard]] std::optional<std::string> format_date_and_short_time(GDateTime* date_time,
                                                                    const LocaleFormats& formats,
                                                                    std::uint8_t preference);
// "Today at {clock}" or "Yesterday at {clock}", else nothing.
[[nodiscard]] std::optional<std::string> relative_day_time(GDateTime* date_time, GDateTime* now,
                                                           const LocaleFormats& formats,
                                                           std::uint8_t preference);
// "{day}, {date}, {clock}" for the date "%B %-d, %Y" and the clock with seconds.
[[nodiscard]] std::optional<std::string> format_long_date_time(std::string_view day,
                                                               GDateTime* date_time,
                                                               const LocaleFormats& formats,
                                                               std::uint8_t preference);
// The long text of a Unix time in the local zone, or "Not provided".
[[nodiscard]] std::string long_time_text(bool present, std::int64_t unix_seconds);
// The long text of a local time worded from `now`: "Today", "Yesterday" or the weekday, then the
// date and the clock; none when a step fails.
[[nodiscard]] std::optional<std::string> format_relative_long_date(GDateTime* date_time, GDateTime* now);
// As long_time_text, and a negative time is not provided either.
[[nodiscard]] std::string long_time_text_nonnegative(bool present, std::int64_t unix_seconds);

}  // namespace tw
