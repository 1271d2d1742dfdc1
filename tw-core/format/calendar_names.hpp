// Month and weekday names from the catalogue, so that the interface language names them.
#pragma once

#include <glib.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// English names, Monday and January first.
inline constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
inline constexpr std::array<std::string_view, 7> kWeekdayAbbreviations = {
    "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
inline constexpr std::array<std::string_view, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Formats with g_date_time_format after putting catalogue names in place of %A, %a, %B, %OB,
// %b and %h; a name the catalogue lacks is left to the C library. Nothing when GLib refuses.
[[nodiscard]] std::optional<std::string> format_calendar_pattern(GDateTime* date_time,
                                                                 std::string_view pattern);

}  // namespace tw
