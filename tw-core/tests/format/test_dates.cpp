/*
 * Checks how date and time patterns are worked out from the C library's sample output, adjusted to
 * a 12- or 24-hour clock, and turned into text. The tests follow that path: samples become
 * patterns, locales supply the samples, the clock preference rewrites the patterns, and fixed
 * moments are then formatted. The locale, environment variables and clock preference belong to the
 * whole process, so a test that changes the locale or the preference puts it back. Fixed UTC
 * moments keep the expected texts independent of the machine's clock.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "tw-core/format/calendar_names.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-core/format/local_time_zone.hpp"

namespace tw {
namespace {

// Owns one GDateTime reference and releases it on destruction. Copying is deleted because two
// owners would release the same reference twice. Null is allowed, as GLib returns it for a date it
// cannot represent.
struct DateTime {
  explicit DateTime(GDateTime* value) : value(value) {}
  ~DateTime() {
    if (value != nullptr) g_date_time_unref(value);
  }
  DateTime(const DateTime&) = delete;
  DateTime& operator=(const DateTime&) = delete;
  GDateTime* get() const { return value; }
  GDateTime* value;
};

// Can return the non-copyable DateTime by value because the object is constructed directly in the
// caller's variable.
DateTime utc(int year, int month, int day, int hour, int minute, double seconds) {
  return DateTime(g_date_time_new_utc(year, month, day, hour, minute, seconds));
}

// Switches the C library's locale (and the variables that name it) for one scope.
class ScopedLocale {
 public:
  // The two names are separate so that one locale's output can be paired with another locale's
  // name, as the es_US case does.
  ScopedLocale(const char* setlocale_name, const char* env_name) {
    // Copied into a string at once: the next setlocale call may overwrite the buffer this pointer
    // refers to.
    saved_ = std::setlocale(LC_ALL, nullptr);
    // On failure the C library keeps its current locale, so callers must check ok() before
    // trusting any expectation.
    ok_ = std::setlocale(LC_ALL, setlocale_name) != nullptr;
    g_setenv("LC_ALL", env_name, TRUE);
  }
  ~ScopedLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
    g_unsetenv("LC_ALL");
  }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_;
};

// The samples all show 22 November 2033, 13:44:55, where each field has a distinct value. A number
// therefore names its field: 22 is the day, 11 the month, 13 or 01 the hour. Everything else is
// kept as literal text, with "%" doubled, except the time zone, which is dropped with the space
// before it. A repeated field ("13:13") or an unknown number (2034) fails the whole sample.
TEST(SamplePattern, ReadsFieldOrderFromSamples) {
  struct Case {
    const char* sample;
    bool time;
    const char* am_pm;
    const char* zone;
    const char* expected;  // null: the sample fails
  };
  const Case cases[] = {
      {"22.11.2033", false, "", "", "%d.%m.%Y"},
      {"11/22/2033", false, "", "", "%m/%d/%Y"},
      {"22/11/33", false, "", "", "%d/%m/%Y"},
      {"2033年11月22日", false, "", "", "%Y年%m月%d日"},
      {" 2033-11-22 ", false, "", "", "%Y-%m-%d"},
      {"22 % 11 % 2033", false, "", "", "%d %% %m %% %Y"},
      {"13:44:55", true, "PM", "UTC", "%H:%M:%S"},
      {"01:44:55 PM", true, "PM", "UTC", "%-I:%M:%S %p"},
      {"1:44:55 PM", true, "PM", "UTC", "%-I:%M:%S %p"},
      {"13:44:55 UTC", true, "PM", "UTC", "%H:%M:%S"},
      {"13 h 44", true, "", "", "%H h %M"},
      {"午後01時44分55秒", true, "午後", "", "%p%-I時%M分%S秒"},
      {"22/11/2033 22", false, "", "", nullptr},
      {"22/11/2034", false, "", "", nullptr},
      {"13:44:55 PM PM", true, "PM", "", nullptr},
      {"13:13", true, "", "", nullptr},
      {"01:44:55", false, "", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const SampleToken tokens[] = {{c.am_pm, SampleKind::AmPm}, {c.zone, SampleKind::TimeZone}};
    auto found = pattern_from_sample(c.sample, tokens,
                                     c.time ? classify_time_digits : classify_date_digits);
    if (c.expected == nullptr) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->pattern, c.expected);
    }
  }
  // A sample without a day still reads, but lacks the day kind.
  auto no_day = pattern_from_sample("11/2033", {}, classify_date_digits);
  ASSERT_TRUE(no_day.has_value());
  // Success alone does not mean a complete date; `kinds` lists the fields found, in sample order,
  // for the caller to check.
  EXPECT_EQ(no_day->kinds, (std::vector<SampleKind>{SampleKind::Month, SampleKind::Year}));
}

// The C library's own formats for real locales, read back into patterns. GLib writes "PM"
// for %p where the locale has no marker of its own, so every locale here has one.
TEST(LocaleFormats, DerivedFromRealLocales) {
  struct Case {
    const char* locale;
    const char* env_name;
    const char* date;
    const char* time;
    bool am_pm;
  };
  const Case cases[] = {
      {"C.UTF-8", "C.UTF-8", "%m/%d/%Y", "%H:%M:%S", true},
      {"de_DE.UTF-8", "de_DE.UTF-8", "%d.%m.%Y", "%H:%M:%S", true},
      {"en_US.UTF-8", "en_US.UTF-8", "%-m/%-d/%Y", "%-I:%M:%S %p", true},
      // The same C library output under another locale name keeps its leading zeros.
      {"en_US.UTF-8", "es_US.UTF-8", "%m/%d/%Y", "%-I:%M:%S %p", true},
      {"en_GB.UTF-8", "en_GB.UTF-8", "%d/%m/%Y", "%H:%M:%S", true},
      {"fr_FR.UTF-8", "fr_FR.UTF-8", "%d/%m/%Y", "%H:%M:%S", true},
      {"ru_RU.UTF-8", "ru_RU.UTF-8", "%d.%m.%Y", "%H:%M:%S", true},
      {"pl_PL.UTF-8", "pl_PL.UTF-8", "%d.%m.%Y", "%H:%M:%S", true},
      {"ja_JP.UTF-8", "ja_JP.UTF-8", "%Y年%m月%d日", "%H時%M分%S秒", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " as " + c.env_name);
    // Inside the loop, so each case's locale is undone before the next one is set.
    const ScopedLocale scope(c.locale, c.env_name);
    ASSERT_TRUE(scope.ok()) << "locale not generated in the build root";
    // Derives afresh for every case; locale_formats() holds one process-wide result and could not
    // follow the changes of locale.
    const LocaleFormats formats = derive_locale_formats();
    EXPECT_EQ(formats.date_pattern, c.date);
    EXPECT_EQ(formats.time_pattern, c.time);
    EXPECT_EQ(formats.has_am_pm, c.am_pm);
  }
}

// Preference 0 keeps the pattern, 1 forces 24 hours and 2 forces 12 hours. The change to 12 hours
// needs a locale with AM/PM markers, otherwise the pattern stays as it is. Removing "%p" must not
// leave stray blanks: "%-I:%M  %p  x" becomes "%H:%M x".
TEST(ClockPreference, RewritesTimePatterns) {
  struct Case {
    const char* pattern;
    bool am_pm;
    std::uint8_t preference;
    const char* expected;
  };
  const Case cases[] = {
      {"%-I:%M:%S %p", true, 1, "%H:%M:%S"},
      {"%p %-I:%M:%S", true, 1, "%H:%M:%S"},
      {"%-I:%M  %p  x", true, 1, "%H:%M x"},
      {"%H:%M:%S", true, 2, "%-I:%M:%S %p"},
      {"%H:%M:%S", false, 2, "%H:%M:%S"},
      {"%-I:%M:%S %p", true, 2, "%-I:%M:%S %p"},
      {"%H:%M:%S", true, 1, "%H:%M:%S"},
      {"%-I:%M:%S %p", true, 0, "%-I:%M:%S %p"},
      {"%H:%M:%S", true, 0, "%H:%M:%S"},
      {"%H:%M:%S", true, 5, "%-I:%M:%S %p"},  // taken modulo 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + std::to_string(c.preference));
    LocaleFormats formats;
    formats.time_pattern = c.pattern;
    formats.has_am_pm = c.am_pm;
    EXPECT_EQ(apply_clock_preference(formats, c.preference), c.expected);
  }
  // The setter reduces modulo 3 as well: 4 is stored as 1.
  set_clock_preference(4);
  EXPECT_EQ(clock_preference(), 1);
  // Back to 0, since the preference is shared by the whole process and later tests rely on it.
  set_clock_preference(0);
  EXPECT_EQ(clock_preference(), 0);
}

// The separator before "%S" goes with it, and so does a unit sign after it: "%M分%S秒 %p" becomes
// "%M分 %p", where 分 stays because it belongs to the minutes. "%%" is a literal percent sign and
// must survive, and a no-break space counts as a separator.
TEST(ClockPreference, DropsSeconds) {
  const std::pair<const char*, const char*> cases[] = {
      {"%H:%M:%S", "%H:%M"},
      {"%-I:%M:%S %p", "%-I:%M %p"},
      {"%H时%M分%S秒", "%H时%M分"},
      {"%H時%M分%S秒 %p", "%H時%M分 %p"},
      {"%S", ""},
      {"%H.%M.%S", "%H.%M"},
      {"%H:%M", "%H:%M"},
      {"%H:%M%%:%S", "%H:%M%%"},
      {"%H:%M\u00a0%S", "%H:%M"},
  };
  for (auto [pattern, expected] : cases) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(time_pattern_without_seconds(pattern), expected);
  }
}

// Calendar days count, not elapsed hours: `late` is under 40 minutes before `now`, yet is
// yesterday, across a leap day. `two_days` is only 24 hours 40 minutes back and already gets no
// relative text, nor does a moment on the following day.
TEST(RelativeDayTime, TodayAndYesterday) {
  LocaleFormats formats;  // 24-hour, with seconds
  const DateTime now = utc(2024, 3, 1, 0, 30, 0);
  const DateTime late = utc(2024, 2, 29, 23, 50, 10);
  const DateTime earlier = utc(2024, 3, 1, 0, 10, 0);
  const DateTime two_days = utc(2024, 2, 28, 23, 50, 0);
  const DateTime next_day = utc(2024, 3, 2, 0, 10, 0);
  EXPECT_EQ(relative_day_time(late.get(), now.get(), formats, 0), "Yesterday at 23:50");
  EXPECT_EQ(relative_day_time(earlier.get(), now.get(), formats, 0), "Today at 00:10");
  EXPECT_EQ(relative_day_time(two_days.get(), now.get(), formats, 0), std::nullopt);
  EXPECT_EQ(relative_day_time(next_day.get(), now.get(), formats, 0), std::nullopt);
  formats.has_am_pm = true;
  EXPECT_EQ(relative_day_time(late.get(), now.get(), formats, 2), "Yesterday at 11:50 PM");

  // The first day GLib can hold has no day before it.
  const DateTime first = utc(1, 1, 1, 12, 0, 0);
  EXPECT_EQ(relative_day_time(first.get(), first.get(), formats, 0), std::nullopt);
  // Nor does the long form then give a weekday.
  EXPECT_EQ(format_relative_long_date(first.get(), first.get()), std::nullopt);
  // The counterpart to the failure above: an ordinary date does get a long form.
  EXPECT_NE(format_relative_long_date(earlier.get(), now.get()), std::nullopt);
}

TEST(DateTexts, DateWithTime) {
  LocaleFormats formats;
  formats.date_pattern = "%d.%m.%Y";
  formats.time_pattern = "%-I:%M:%S %p";
  formats.has_am_pm = true;
  const DateTime moment = utc(2024, 3, 7, 15, 4, 9);
  EXPECT_EQ(format_date_and_short_time(moment.get(), formats, 0), "07.03.2024 3:04 PM");
  EXPECT_EQ(format_date_and_short_time(moment.get(), formats, 1), "07.03.2024 15:04");
  // The caller supplies the day text. Unlike the short form, this one keeps the seconds.
  EXPECT_EQ(format_long_date_time("Thursday", moment.get(), formats, 1),
            "Thursday, March 7, 2024, 15:04:09");
  // Under the harness's C.UTF-8 locale.
  EXPECT_EQ(format_date(moment.get()), "03/07/2024");
  EXPECT_EQ(format_date_and_time(moment.get()), "03/07/2024, 15:04:09");
  // format_date_and_time takes no preference argument, so the process-wide setting must reach it.
  set_clock_preference(2);
  EXPECT_EQ(format_date_and_time(moment.get()), "03/07/2024, 3:04:09 PM");
  set_clock_preference(0);
}

// Without a catalogue the names are English whatever the C library's locale.
TEST(CalendarNames, EnglishWithoutCatalogue) {
  const ScopedLocale scope("de_DE.UTF-8", "de_DE.UTF-8");
  ASSERT_TRUE(scope.ok());
  const DateTime moment = utc(2033, 11, 22, 13, 44, 55);  // a Tuesday
  // "%%B" must be consumed as a literal percent followed by "B", not as a month name. "^" gives
  // upper case, while "%#B" leaves the name unchanged.
  EXPECT_EQ(format_calendar_pattern(moment.get(), "%A %a %B %OB %b %h|%^B %^a %#B|%%B %-d.%m. %Y"),
            "Tuesday Tue November November Nov Nov|NOVEMBER TUE November|%B 22.11. 2033");
  // Sunday and January sit at the ends of their name tables: GLib numbers weekdays from Monday as
  // 1 to Sunday as 7.
  const DateTime sunday = utc(2024, 1, 7, 0, 0, 0);
  EXPECT_EQ(format_calendar_pattern(sunday.get(), "%A, %B"), "Sunday, January");
  EXPECT_EQ(format_calendar_pattern(nullptr, "%A"), std::nullopt);
}

TEST(LongTimeText, PresentAndMissingTimes) {
  // Set before the zone is first asked for here, because the texts below are right only in UTC.
  g_setenv("TZ", "UTC", TRUE);
  GTimeZone* zone = cached_local_time_zone();
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(std::string(g_time_zone_get_identifier(zone)), "UTC");
  // The returned zone is a reference that the caller has to release.
  g_time_zone_unref(zone);

  EXPECT_EQ(long_time_text(false, 0), "Not provided");
  EXPECT_EQ(long_time_text_nonnegative(true, -1), "Not provided");
  // One second before the epoch is a real time for this function, while the nonnegative variant
  // treats any value below zero as missing.
  EXPECT_EQ(long_time_text(true, -1), "Wednesday, December 31, 1969, 23:59:59");
  EXPECT_EQ(long_time_text_nonnegative(true, 0), "Thursday, January 1, 1970, 00:00:00");
  // Beyond what GLib can represent.
  EXPECT_EQ(long_time_text(true, INT64_MAX), "Not provided");
  EXPECT_EQ(long_time_text(true, INT64_MIN), "Not provided");
}

}  // namespace
}  // namespace tw
