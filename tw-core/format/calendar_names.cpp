/*
 * Rewrites the name directives of a date pattern into catalogue text, then lets GLib format what
 * remains. One pass copies ordinary text, picks out each directive with its flags and modifier,
 * and looks up a translation by context and English name. The rewritten pattern goes to
 * g_date_time_format, so with a catalogue entry "März", "%B %-d" becomes "März %-d" before the day
 * is filled in.
 */
#include "tw-core/format/calendar_names.hpp"

#include "tw-core/i18n/catalogue.hpp"

namespace tw {

std::optional<std::string> format_calendar_pattern(GDateTime* date_time,
                                                   std::string_view pattern) {
  if (date_time == nullptr) return std::nullopt;
  std::string rewritten;
  rewritten.reserve(pattern.size() + 16);
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const std::size_t percent = pattern.find('%', pos);
    if (percent == std::string_view::npos) {
      rewritten.append(pattern, pos);
      break;
    }
    rewritten.append(pattern, pos, percent - pos);
    std::size_t cursor = percent + 1;
    bool upper = false;
    while (cursor < pattern.size() && std::string_view("#-0^_").find(pattern[cursor]) !=
                                          std::string_view::npos) {
      if (pattern[cursor] == '^') upper = true;
      ++cursor;
    }
    char modifier = 0;
    if (cursor < pattern.size() && (pattern[cursor] == 'O' || pattern[cursor] == 'E'))
      modifier = pattern[cursor++];
    if (cursor >= pattern.size()) {  // a directive cut off at the end stays as written
      rewritten.append(pattern, percent);
      break;
    }
    const char directive = pattern[cursor];
    const std::size_t end = cursor + 1;
    const std::string_view written = pattern.substr(percent, end - percent);

    // Stays null for a directive that names no month or weekday, which is then copied unchanged.
    const char* context = nullptr;
    std::string_view english;
    const int weekday = g_date_time_get_day_of_week(date_time);  // 1 = Monday
    const int month = g_date_time_get_month(date_time);          // 1 = January
    switch (directive) {
      case 'A': context = "weekday", english = kWeekdayNames[weekday - 1]; break;
      case 'a': context = "abbreviated weekday", english = kWeekdayAbbreviations[weekday - 1]; break;
      case 'B':
        // Some languages inflect a month inside a date, so %B and the standalone form %OB use
        // separate contexts.
        context = modifier == 'O' ? "month" : "month in a date";
        english = kMonthNames[month - 1];
        break;
      case 'b':
      case 'h': context = "abbreviated month", english = kMonthAbbreviations[month - 1]; break;
      default: break;
    }
    std::optional<std::string> name;
    if (context != nullptr) name = find_context_translation(context, english);
    if (!name) {
      // Flags and modifier are kept, so GLib formats the directive as the caller wrote it.
      rewritten.append(written);
    } else {
      if (upper) {
        gchar* up = g_utf8_strup(name->c_str(), static_cast<gssize>(name->size()));
        name = up;
        g_free(up);
      }
      for (char ch : *name) {
        rewritten.push_back(ch);
        // The name becomes part of a pattern, so a percent sign in it must be doubled to print as
        // itself.
        if (ch == '%') rewritten.push_back('%');
      }
    }
    pos = end;
  }
  gchar* formatted = g_date_time_format(date_time, rewritten.c_str());
  if (formatted == nullptr) return std::nullopt;
  std::string result(formatted);
  g_free(formatted);
  return result;
}

}  // namespace tw
