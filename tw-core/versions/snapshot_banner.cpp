/*
 * Turns a snapshot's location into the banner's two texts, a detail and a tooltip. The location's
 * name goes through the date parser: a parsed date is written out as day and time, and a name
 * without one is shown as it stands. No step converts between time zones.
 */
#include "tw-core/versions/snapshot_banner.hpp"

#include <glib.h>

#include <format>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/versions/snapshot_date.hpp"

namespace tw {
namespace {

// The day as the calendar names it, in UTC: the name's date is not moved to local time.
std::string date_text(const SnapshotDate& date) {
  std::string out;
  if (GDateTime* day = g_date_time_new_utc(date.year, date.month, date.day, 0, 0, 0)) {
    // The format string is itself translated, so a language can reorder day, month and year; "%-d"
    // drops the leading zero, giving 5 rather than 05.
    if (gchar* text = g_date_time_format(day, translate("%-d %b %Y").c_str())) {
      out = text;
      g_free(text);
    }
    g_date_time_unref(day);
  }
  // Still empty when GLib rejects the date or cannot format it; 5 March 2024 then reads
  // 2024-03-05.
  if (out.empty()) out = std::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
  return out;
}

}  // namespace

std::string snapshot_time_text(const SnapshotDate& date) {
  using Time = SnapshotDate::Time;
  if (date.time == Time::None) return {};
  std::string out = std::format("{:02}:{:02}", date.hour, date.minute);
  if (date.time == Time::HoursMinutesSeconds) out += std::format(":{:02}", date.second);
  if (date.zone == SnapshotDate::Zone::Utc) out += " UTC";
  return out;
}

std::string snapshot_date_explanation(const std::optional<SnapshotDate>& date) {
  if (!date)
    return translate("This snapshot has no recognized date in its name. Folder modification times do not establish "
                     "snapshot creation time.");
  return date->zone == SnapshotDate::Zone::Utc
             ? translate("Date encoded in the @GMT snapshot name, shown in UTC.")
             : translate("Date encoded in the snapshot name. Timezone was not supplied by the server; no conversion "
                         "has been applied.");
}

SnapshotBannerText snapshot_banner_text(const SnapshotLocation& location) {
  // A collection stands for no single date, so its name is not parsed.
  if (location.kind == SnapshotLocation::Kind::Collection)
    return {translate("Snapshot collection"), snapshot_date_explanation(std::nullopt)};
  const std::optional<SnapshotDate> date = parse_snapshot_date(location.name);
  if (!date) return {location.name, snapshot_date_explanation(std::nullopt)};
  const std::string time = snapshot_time_text(*date);
  std::string detail = date_text(*date);
  if (!time.empty()) detail += " · " + time;
  return {std::move(detail), snapshot_date_explanation(date)};
}

}  // namespace tw
