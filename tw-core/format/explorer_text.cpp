/*
 * Learns how the locale writes dates and times by formatting one known moment and turning the
 * numbers found back into directives. The resulting patterns are derived once, kept for the life
 * of the process and shared by the formatting functions. On the way to a text, the time pattern
 * first passes through the clock preference, a process-wide atomic, and for short forms then loses
 * its seconds. Longer texts add a day word and a translated date around the clock. A failed step
 * gives no value, which long_time_text turns into a fixed wording.
 */
#include "tw-core/format/explorer_text.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "tw-core/format/calendar_names.hpp"
#include "tw-core/format/local_time_zone.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// Relaxed access is enough, because the number stands alone and no other data is published through
// it.
std::atomic<std::uint8_t> g_clock_preference{0};

// A unique_ptr does not call its deleter on null, so the result of a failed GLib call can be
// stored directly.
struct DateTimeDeleter {
  void operator()(GDateTime* value) const { g_date_time_unref(value); }
};
using DateTimePtr = std::unique_ptr<GDateTime, DateTimeDeleter>;

// Copies GLib's buffer into a string and frees it. A null time or a refused pattern gives nothing,
// so callers can pass an unchecked time.
std::optional<std::string> format_with(GDateTime* date_time, const std::string& pattern) {
  if (date_time == nullptr) return std::nullopt;
  gchar* text = g_date_time_format(date_time, pattern.c_str());
  if (text == nullptr) return std::nullopt;
  std::string result(text);
  g_free(text);
  return result;
}

// Length of the UTF-8 character that ends text (at least 1 for a non-empty text).
std::size_t last_char_length(std::string_view text) {
  // The text must not be empty, or this subtraction wraps. The loop then steps back over
  // continuation bytes: for the three bytes of 秒 it moves back two and the result is 3.
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return text.size() - start;
}

// GLib reports an invalid or incomplete sequence as -1 or -2. Both become U+FFFD, which is neither
// space nor letter, so the scans that use this stop at broken bytes.
gunichar char_at(std::string_view text) {
  const gunichar c = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
  return (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) ? 0xFFFD : c;
}

// Strips Unicode white space, including multi-byte kinds such as the no-break space, from both
// ends. The result is a view into the caller's text and must not outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty()) {
    const auto first = static_cast<unsigned char>(text.front());
    const std::size_t length = first < 0x80 ? 1 : static_cast<std::size_t>(g_utf8_skip[first]);
    // A lead byte can promise more bytes than are left; stopping here keeps remove_prefix within
    // the text.
    if (length > text.size() || !g_unichar_isspace(char_at(text))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    const std::size_t length = last_char_length(text);
    if (!g_unichar_isspace(char_at(text.substr(text.size() - length)))) break;
    text.remove_suffix(length);
  }
  return text;
}

// The search resumes after the inserted text, so a replacement is not scanned again. The text
// searched for must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
}

// The first variable that is set, non-empty and valid UTF-8 wins, so callers list them in order of
// precedence.
std::string locale_name(std::initializer_list<const char*> variables) {
  for (const char* variable : variables) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0' && g_utf8_validate(value, -1, nullptr)) return value;
  }
  return {};
}

// The time zone maps to an empty directive: it is recognised in a sample but left out of the
// pattern. The 12-hour hour is written without padding, even where the locale pads it.
std::string_view directive_for(SampleKind kind) {
  switch (kind) {
    case SampleKind::Year: return "%Y";
    case SampleKind::Month: return "%m";
    case SampleKind::Day: return "%d";
    case SampleKind::Hour24: return "%H";
    case SampleKind::Hour12: return "%-I";
    case SampleKind::Minute: return "%M";
    case SampleKind::Second: return "%S";
    case SampleKind::AmPm: return "%p";
    case SampleKind::TimeZone: return "";
  }
  return "";
}

bool has_kind(const SamplePattern& found, SampleKind kind) {
  return std::find(found.kinds.begin(), found.kinds.end(), kind) != found.kinds.end();
}

}  // namespace

// A locale may shorten the year to 33. Both forms become %Y, so the derived pattern shows four
// digits either way.
std::optional<SampleKind> classify_date_digits(std::string_view digits) {
  if (digits == "2033" || digits == "33") return SampleKind::Year;
  if (digits == "11") return SampleKind::Month;
  if (digits == "22") return SampleKind::Day;
  return std::nullopt;
}

// The probe hour 13 tells the clocks apart: a 24-hour locale writes 13, a 12-hour one 1 or 01.
std::optional<SampleKind> classify_time_digits(std::string_view digits) {
  if (digits == "13") return SampleKind::Hour24;
  if (digits == "1" || digits == "01") return SampleKind::Hour12;
  if (digits == "44") return SampleKind::Minute;
  if (digits == "55") return SampleKind::Second;
  return std::nullopt;
}

// Walks the sample from left to right, replacing numbers and known words by directives and copying
// the rest. "11/22/2033" gives "%m/%d/%Y", and "01:44:55 PM" with the token PM gives "%-I:%M:%S
// %p". An unknown number or a kind found twice rejects the whole sample.
std::optional<SamplePattern> pattern_from_sample(std::string_view sample,
                                                 std::span<const SampleToken> tokens,
                                                 DigitClassifier classifier) {
  SamplePattern result;
  auto note = [&](SampleKind kind) {
    if (has_kind(result, kind)) return false;
    result.kinds.push_back(kind);
    result.pattern.append(directive_for(kind));
    return true;
  };
  std::size_t pos = 0;
  while (pos < sample.size()) {
    const char ch = sample[pos];
    if (ch >= '0' && ch <= '9') {
      const std::size_t start = pos;
      while (pos < sample.size() && sample[pos] >= '0' && sample[pos] <= '9') ++pos;
      // The whole run of digits is classified at once, so numbers written without a separator, as
      // in "20331122", are rejected.
      auto kind = classifier(sample.substr(start, pos - start));
      if (!kind || !note(*kind)) return std::nullopt;
      continue;
    }
    const std::string_view rest = sample.substr(pos);
    const SampleToken* matched = nullptr;
    for (const SampleToken& token : tokens) {
      // A locale without AM/PM texts yields an empty token, which would match at every position.
      // Where several tokens match, the first in the list is taken.
      if (!token.text.empty() && rest.starts_with(token.text)) {
        matched = &token;
        break;
      }
    }
    if (matched != nullptr) {
      if (!note(matched->kind)) return std::nullopt;
      pos += matched->text.size();
      continue;
    }
    if (ch == '%') {
      result.pattern.append("%%");
      ++pos;
      continue;
    }
    const auto first = static_cast<unsigned char>(ch);
    std::size_t length = first < 0x80 ? 1 : static_cast<std::size_t>(g_utf8_skip[first]);
    // A character cut off at the end of the sample is copied only as far as it goes.
    length = std::min(length, sample.size() - pos);
    result.pattern.append(sample, pos, length);
    pos += length;
  }
  // Dropping a zone can leave a space behind: "13:44:55 UTC" first becomes "%H:%M:%S " with a
  // trailing space.
  result.pattern = std::string(trim(result.pattern));
  return result;
}

// Date and time are judged separately, so one may keep its default from LocaleFormats while the
// other is derived. If the probe cannot be made, the samples are empty and both defaults stay.
LocaleFormats derive_locale_formats() {
  LocaleFormats formats;
  // Each field has a different value, so a number alone identifies its field. Changing any of them
  // means changing the two digit classifiers as well.
  GDateTime* probe = g_date_time_new_utc(2033, 11, 22, 13, 44, 55);
  const DateTimePtr owner(probe);
  auto text = [&](const char* pattern) {
    return format_with(probe, pattern).value_or(std::string{});
  };
  const std::string date_text = text("%x"), time_text = text("%X"), am_pm = text("%p"),
                    zone = text("%Z");

  auto date = pattern_from_sample(date_text, {}, classify_date_digits);
  if (date && has_kind(*date, SampleKind::Year) && has_kind(*date, SampleKind::Month) &&
      has_kind(*date, SampleKind::Day)) {
    formats.date_pattern = std::move(date->pattern);
    const std::string name = locale_name({"LC_ALL", "LC_TIME", "LANG"});
    // Drops the encoding and variant, so "en_US.UTF-8" is compared as "en_US".
    const std::string cut = name.substr(0, name.find_first_of("@."));
    if (cut == "en_US" && trim(date_text) == "11/22/2033") {
      // 3/7/2024, as the United States writes it.
      std::string padded;
      // Month 11 and day 22 have two digits either way, so the sample cannot show whether the
      // locale pads them. "%m/%d/%Y" is rewritten here to "%-m/%-d/%Y".
      const std::string& source = formats.date_pattern;
      for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '%' && i + 1 < source.size()) {
          const char next = source[i + 1];
          if (next == 'd' || next == 'm')
            padded.append("%-").push_back(next);
          else
            padded.append(source, i, 2);
          // Skips the directive letter too, so the second sign of a "%%" pair is not taken for the
          // start of a directive.
          ++i;
        } else {
          padded.push_back(source[i]);
        }
      }
      formats.date_pattern = std::move(padded);
    }
  }

  // The tokens are views into am_pm and zone, which must stay alive until the sample has been
  // read.
  const SampleToken tokens[] = {{am_pm, SampleKind::AmPm}, {zone, SampleKind::TimeZone}};
  auto time = pattern_from_sample(time_text, tokens, classify_time_digits);
  // Seconds are not required: a locale that omits them still supplies its pattern.
  if (time &&
      (has_kind(*time, SampleKind::Hour24) || has_kind(*time, SampleKind::Hour12)) &&
      has_kind(*time, SampleKind::Minute))
    formats.time_pattern = std::move(time->pattern);

  formats.has_am_pm = !trim(am_pm).empty();
  return formats;
}

// The static is initialised once even when several threads arrive together. A locale change after
// the first call has no effect on the result.
const LocaleFormats& locale_formats() {
  // Never destroyed: worker threads may still read it while the process exits.
  static const auto& formats = *new LocaleFormats(derive_locale_formats());
  return formats;
}

void set_clock_preference(std::uint8_t preference) noexcept {
  g_clock_preference.store(preference, std::memory_order_relaxed);
}

std::uint8_t clock_preference() noexcept {
  // The stored number is kept as given and reduced here, so 3 reads as 0, the locale's own clock.
  return g_clock_preference.load(std::memory_order_relaxed) % 3;
}

// Preference 1 turns "%-I:%M:%S %p" into "%H:%M:%S", and preference 2 turns "%H:%M:%S" into
// "%-I:%M:%S %p". A pattern already in the wanted form is returned unchanged.
std::string apply_clock_preference(const LocaleFormats& formats, std::uint8_t preference) {
  std::string pattern = formats.time_pattern;
  const bool twelve_hour = pattern.find("%-I") != std::string::npos;
  switch (preference % 3) {
    case 1: {
      if (!twelve_hour) break;
      replace_all(pattern, "%-I", "%H");
      replace_all(pattern, "%p", "");
      // Join the words that are left with single spaces.
      std::string joined;
      std::string_view rest = pattern;
      while (!rest.empty()) {
        rest = trim(rest);
        if (rest.empty()) break;
        std::size_t end = 0;
        // Finds the end of the next word in steps of whole characters, so a multi-byte space is
        // recognised and no character is split.
        while (end < rest.size()) {
          const std::size_t length = std::min<std::size_t>(
              static_cast<unsigned char>(rest[end]) < 0x80
                  ? 1
                  : g_utf8_skip[static_cast<unsigned char>(rest[end])],
              rest.size() - end);
          if (g_unichar_isspace(char_at(rest.substr(end)))) break;
          end += length;
        }
        if (!joined.empty()) joined.push_back(' ');
        joined.append(rest.substr(0, end));
        rest.remove_prefix(end);
      }
      pattern = std::move(joined);
      break;
    }
    case 2:
      // Without AM/PM texts, 1 and 13 o'clock would look the same, so such a locale keeps its
      // 24-hour clock.
      if (twelve_hour || !formats.has_am_pm) break;
      replace_all(pattern, "%H", "%-I");
      pattern.append(" %p");
      break;
    default: break;
  }
  return pattern;
}

// Cuts out %S with the separators before it and any letters attached after it. "%-I:%M:%S %p"
// becomes "%-I:%M %p", and "%H時%M分%S秒" becomes "%H時%M分". A pattern without seconds comes back as
// it was.
std::string time_pattern_without_seconds(std::string_view pattern) {
  const std::size_t seconds = pattern.find("%S");
  if (seconds == std::string_view::npos) return std::string(pattern);
  std::string_view head = pattern.substr(0, seconds);
  while (!head.empty()) {
    const std::size_t length = last_char_length(head);
    const std::string_view last = head.substr(head.size() - length);
    // A percent sign is not stripped, since it may be half of a "%%" pair.
    const bool punctuation = length == 1 && g_ascii_ispunct(last[0]) && last[0] != '%';
    if (!punctuation && !g_unichar_isspace(char_at(last))) break;
    head.remove_suffix(length);
  }
  std::string_view tail = pattern.substr(seconds + 2);
  // A seconds suffix such as 秒 goes with the seconds.
  while (!tail.empty() && static_cast<unsigned char>(tail[0]) >= 0x80) {
    const gunichar c = char_at(tail);
    // A no-break space is also above 0x80 but is no letter, so it stays to separate a following
    // %p.
    if (!g_unichar_isalpha(c)) break;
    tail.remove_prefix(std::min<std::size_t>(g_utf8_skip[static_cast<unsigned char>(tail[0])],
                                             tail.size()));
  }
  std::string result(head);
  result.append(tail);
  return result;
}

std::optional<std::string> format_date(GDateTime* date_time) {
  return format_with(date_time, locale_formats().date_pattern);
}

// Both parts must succeed; a date without its time is not returned.
std::optional<std::string> format_date_and_time(GDateTime* date_time) {
  const LocaleFormats& formats = locale_formats();
  auto date = format_with(date_time, formats.date_pattern);
  auto time = format_with(date_time, apply_clock_preference(formats, clock_preference()));
  if (!date || !time) return std::nullopt;
  return *date + ", " + *time;
}

std::optional<std::string> format_date_and_short_time(GDateTime* date_time,
                                                      const LocaleFormats& formats,
                                                      std::uint8_t preference) {
  auto date = format_with(date_time, formats.date_pattern);
  auto time = format_with(date_time,
                          time_pattern_without_seconds(apply_clock_preference(formats, preference)));
  if (!date || !time) return std::nullopt;
  return *date + " " + *time;
}

// Compares calendar days, not elapsed hours: 23:59 seen two minutes later is already "Yesterday".
// Both times should be in the same zone, since each is read in its own.
std::optional<std::string> relative_day_time(GDateTime* date_time, GDateTime* now,
                                             const LocaleFormats& formats,
                                             std::uint8_t preference) {
  if (date_time == nullptr || now == nullptr) return std::nullopt;
  const DateTimePtr yesterday(g_date_time_add_days(now, -1));
  if (!yesterday) return std::nullopt;
  auto same_day = [](GDateTime* a, GDateTime* b) {
    int ay, am, ad, by, bm, bd;
    g_date_time_get_ymd(a, &ay, &am, &ad);
    g_date_time_get_ymd(b, &by, &bm, &bd);
    return ay == by && am == bm && ad == bd;
  };
  const char* text = nullptr;
  if (same_day(date_time, now))
    text = "Today at {clock}";
  else if (same_day(date_time, yesterday.get()))
    text = "Yesterday at {clock}";
  else
    return std::nullopt;
  auto clock = format_with(date_time,
                           time_pattern_without_seconds(apply_clock_preference(formats, preference)));
  if (!clock) return std::nullopt;
  return translate_format(text, {{"clock", *clock}});
}

std::optional<std::string> format_long_date_time(std::string_view day, GDateTime* date_time,
                                                 const LocaleFormats& formats,
                                                 std::uint8_t preference) {
  // The pattern itself is translated first, so a language can reorder day, month and year before
  // the names are filled in.
  auto date = format_calendar_pattern(date_time, translate("%B %-d, %Y"));
  auto clock = format_with(date_time, apply_clock_preference(formats, preference));
  if (!date || !clock) return std::nullopt;
  return translate_format("{day}, {date}, {clock}",
                          {{"day", day}, {"date", *date}, {"clock", *clock}});
}

// Converts through UTC to the local zone and words the result with the weekday. A time GLib cannot
// represent, or any later failure, ends in the same text as an absent one.
std::string long_time_text(bool present, std::int64_t unix_seconds) {
  if (present) {
    GTimeZone* zone = cached_local_time_zone();
    const DateTimePtr utc(g_date_time_new_from_unix_utc(unix_seconds));
    DateTimePtr local(utc ? g_date_time_to_timezone(utc.get(), zone) : nullptr);
    // Releases only the reference held here; the converted time keeps its own reference to the
    // zone.
    g_time_zone_unref(zone);
    if (local) {
      if (auto day = format_calendar_pattern(local.get(), "%A")) {
        if (auto text = format_long_date_time(*day, local.get(), locale_formats(),
                                              clock_preference()))
          return std::move(*text);
      }
    }
  }
  return translate("Not provided");
}

// Any day other than today or yesterday gets its weekday name, and that includes days after now.
std::optional<std::string> format_relative_long_date(GDateTime* date_time, GDateTime* now) {
  const auto same_day = [](GDateTime* a, GDateTime* b) {
    int ya = 0, ma = 0, da = 0, yb = 0, mb = 0, db = 0;
    g_date_time_get_ymd(a, &ya, &ma, &da);
    g_date_time_get_ymd(b, &yb, &mb, &db);
    return ya == yb && ma == mb && da == db;
  };
  // Without a yesterday to compare with, the day cannot be told.
  const DateTimePtr yesterday(g_date_time_add_days(now, -1));
  if (!yesterday) return std::nullopt;
  std::optional<std::string> name;
  if (same_day(date_time, now))
    name = translate("Today");
  else if (same_day(date_time, yesterday.get()))
    name = translate("Yesterday");
  else
    name = format_calendar_pattern(date_time, "%A");
  if (!name) return std::nullopt;
  return format_long_date_time(*name, date_time, locale_formats(), clock_preference());
}

// Zero still counts as a real time, the start of 1970 in UTC; only values below it are treated as
// absent.
std::string long_time_text_nonnegative(bool present, std::int64_t unix_seconds) {
  return long_time_text(present && unix_seconds >= 0, unix_seconds);
}

}  // namespace tw
