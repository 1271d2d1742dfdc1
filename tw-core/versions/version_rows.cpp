/*
 * Turns a snapshot's date into the heading and text of its row, and a found version into the
 * request that opens it. Both date functions answer "Date unavailable" when there is no date, so
 * the row has a text either way.
 */
#include "tw-core/versions/version_rows.hpp"

#include <format>

#include "tw-core/format/explorer_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/versions/snapshot_banner.hpp"

namespace tw {

std::string version_date_group(const std::optional<SnapshotDate>& date, GDateTime* now) {
  if (!date || now == nullptr) return translate("Date unavailable");
  GDate* today = g_date_new_dmy(static_cast<GDateDay>(g_date_time_get_day_of_month(now)),
                                static_cast<GDateMonth>(g_date_time_get_month(now)),
                                static_cast<GDateYear>(g_date_time_get_year(now)));
  // g_date_new_dmy needs a valid day, so one such as 31 February is turned away first; today is
  // already made and must be freed on this way out too.
  if (!g_date_valid_dmy(date->day, static_cast<GDateMonth>(date->month), date->year)) {
    g_date_free(today);
    return translate("Date unavailable");
  }
  GDate* then = g_date_new_dmy(date->day, static_cast<GDateMonth>(date->month), date->year);
  const long d = static_cast<long>(g_date_get_julian(today)) - static_cast<long>(g_date_get_julian(then));
  g_date_free(today);
  g_date_free(then);
  const int w = g_date_time_get_day_of_week(now);
  const int year = g_date_time_get_year(now), month = g_date_time_get_month(now);
  if (d < 0) return translate("Later");
  if (d == 0) return translate("Today");
  if (d == 1) return translate("Yesterday");
  // w runs from 1 for Monday to 7 for Sunday. On a Wednesday w is 3: d up to 2 reaches back to
  // this Monday, and d from 3 to 9 covers last week.
  if (d <= w - 1) return translate("Earlier this week");
  if (d <= w + 6) return translate("Last week");
  if (date->year == year && date->month == month) return translate("Earlier this month");
  // Counting in months carries across the year's end: December 2024 gives 24301, and so does
  // January 2025.
  if (date->year * 12 + date->month + 1 == year * 12 + month) return translate("Last month");
  if (date->year == year) return translate("Earlier this year");
  return translate("A long time ago");
}

std::string version_date_text(const std::optional<SnapshotDate>& date) {
  if (!date) return translate("Date unavailable");
  std::string day;
  // An impossible date gives null here, and the numeric text below is used instead.
  if (GDateTime* noon = g_date_time_new_local(date->year, date->month, date->day, 12, 0, 0)) {
    day = format_date(noon).value_or("");
    g_date_time_unref(noon);
  }
  if (day.empty()) day = std::format("{:04}-{:02}-{:02}", date->year, date->month, date->day);
  const std::string time = snapshot_time_text(*date);
  return time.empty() ? day : day + " " + time;
}

OpenVersionRequest version_open_request(const PreviousVersion& version) {
  return {version.entry.uri, version.browse_address.empty() ? version.entry.uri : version.browse_address,
          version.snapshot};
}

}  // namespace tw
