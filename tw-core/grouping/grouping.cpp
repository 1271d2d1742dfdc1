/*
 * Turns names, sizes and times into labelled groups with a sort order, and maps column, role and
 * grouping enums to stored words and back. Dates go two ways: GroupClocks::at works out day starts
 * for a given now, after which day_range_of searches a sorted table while clock_date_group
 * compares a time with the plain starts in GroupClock. Both hold only for the day they were built
 * on and must be built again after midnight.
 */
#include "tw-core/grouping/grouping.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "tw-core/entry/sort_key.hpp"
#include "tw-core/format/local_time_zone.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// The position of a word is the value of its enumerator, here and in the two tables below, so both
// orders must change together.
constexpr std::array<std::string_view, 13> kColumnIds{
    "name", "modified", "parentUri", "originalLocation", "deleted", "type", "size",
    "created", "extension", "owner", "permissions", "gitStatus", "tags"};
constexpr std::array<std::string_view, 12> kRoleWords{
    "created", "accessed", "extension", "permissions", "owner", "group", "linkTarget",
    "taken", "freeSpace", "fileSystem", "percentFull", "networkLocation"};
constexpr std::array<std::string_view, 10> kGroupByWords{
    "none", "name", "modified", "type", "size", "created", "sort", "freeSpace", "fileSystem",
    "percentFull"};
// Indexed by what day_range returns, 0 to 14, with 15 for a missing time. The texts are also the
// keys given to translate.
constexpr std::array<std::string_view, 16> kDayRangeLabels{
    "In the future", "Later this year", "Next month", "Later this month", "Next week",
    "Later this week", "Tomorrow", "Today", "Yesterday", "Earlier this week", "Last week",
    "Earlier this month", "Last month", "Earlier this year", "A long time ago", "Unknown date"};

template <typename E, std::size_t N>
std::optional<E> find_word(const std::array<std::string_view, N>& words, std::string_view w) {
  for (std::size_t i = 0; i < N; ++i)
    if (words[i] == w) return static_cast<E>(i);
  return std::nullopt;
}

GDate* make_date(CalendarDate d) {
  if (!g_date_valid_dmy(static_cast<GDateDay>(d.day), static_cast<GDateMonth>(d.month),
                        static_cast<GDateYear>(d.year)))
    return nullptr;
  return g_date_new_dmy(static_cast<GDateDay>(d.day), static_cast<GDateMonth>(d.month),
                        static_cast<GDateYear>(d.year));
}

std::int64_t julian(CalendarDate d) {
  GDate* g = make_date(d);
  if (g == nullptr) return 0;
  std::int64_t j = g_date_get_julian(g);
  g_date_free(g);
  return j;
}

CalendarDate from_julian(std::int64_t j) {
  GDate* g = g_date_new_julian(static_cast<guint32>(j));
  CalendarDate d{g_date_get_year(g), g_date_get_month(g), g_date_get_day(g)};
  g_date_free(g);
  return d;
}

int weekday_from_monday(CalendarDate d) {
  GDate* g = make_date(d);
  if (g == nullptr) return 0;
  int w = static_cast<int>(g_date_get_weekday(g)) - 1;
  g_date_free(g);
  return w;
}

// Moves by calendar days and not by 86400 seconds, so a midnight stays a local midnight across a
// clock change, when a day lasts 23 or 25 hours. None when the result leaves GLib's date range.
std::optional<std::int64_t> add_days_unix(GDateTime* dt, int days) {
  GDateTime* moved = g_date_time_add_days(dt, days);
  if (moved == nullptr) return std::nullopt;
  std::int64_t t = g_date_time_to_unix(moved);
  g_date_time_unref(moved);
  return t;
}

// GLib shortens the day when the target month lacks it, and the day is then read from the moved
// date: 31 March less one month is 28 February, and 1 - 28 = -27 days lead to 1 February.
std::optional<std::int64_t> month_start_unix(GDateTime* dt, int months_back) {
  GDateTime* moved = g_date_time_add_months(dt, -months_back);
  if (moved == nullptr) return std::nullopt;
  auto t = add_days_unix(moved, 1 - g_date_time_get_day_of_month(moved));
  g_date_time_unref(moved);
  return t;
}

bool is_alnum(gunichar c) {
  if (c < 0x80) return g_ascii_isalnum(static_cast<char>(c));
  return g_unichar_isalpha(c) || g_unichar_isdigit(c) ||
         g_unichar_type(c) == G_UNICODE_LETTER_NUMBER || g_unichar_type(c) == G_UNICODE_OTHER_NUMBER;
}

}  // namespace

std::string_view column_id(Column c) noexcept { return kColumnIds[static_cast<std::size_t>(c) % 13]; }
std::optional<Column> column_from_id(std::string_view id) noexcept { return find_word<Column>(kColumnIds, id); }
std::vector<Column> column_kinds_from_ids(std::span<const std::string> ids) {
  std::vector<Column> kinds;
  for (const std::string& id : ids) {
    const auto column = column_from_id(id);
    if (!column) continue;
    switch (*column) {
      case Column::FolderPath: case Column::OriginalLocation: case Column::Deleted: case Column::GitStatus:
        continue;
      default:
        kinds.push_back(*column);
    }
  }
  return kinds;
}
std::string_view role_word(Role r) noexcept { return kRoleWords[static_cast<std::size_t>(r) % 12]; }
std::optional<Role> role_from_word(std::string_view w) noexcept { return find_word<Role>(kRoleWords, w); }
std::string_view group_by_word(GroupBy b) noexcept { return kGroupByWords[static_cast<std::size_t>(b) % 10]; }
std::optional<GroupBy> group_by_from_word(std::string_view w) noexcept { return find_word<GroupBy>(kGroupByWords, w); }
std::string_view day_range_label_id(std::uint8_t r) noexcept { return kDayRangeLabels[r % 16]; }

ItemGroup sorted_group(std::string label) {
  ItemGroup g;
  g.sort_text = fold_for_sort(label).text;
  g.label = std::move(label);
  g.order = 1;
  return g;
}

ItemGroup plain_group(std::string label) { return ItemGroup{std::move(label), std::nullopt, 0}; }

// The first match wins, so a day of last week stays in last week even when it lies in the previous
// month. With today Wednesday 14 May 2025 and weeks from Monday, week_begin is 12 May: 12 May
// gives 9, 6 May 10, 2 May 11, 10 April 12, 1 February 13 and a day in 2024 14. Ahead, 16 May
// gives 5, 20 May 4, 28 May 3, 10 June 2, 1 September 1 and a day in 2026 0.
int day_range(CalendarDate today, int week_start, CalendarDate date) {
  const std::int64_t t = julian(today);
  const std::int64_t d = julian(date);
  const std::int64_t diff = d - t;
  if (diff == 1) return 6;
  if (diff == 0) return 7;
  if (diff == -1) return 8;
  // Weekdays count from 0 for Monday. On a Wednesday (2) with weeks from Sunday (6), (2 - 6 + 7) %
  // 7 = 3 days back; adding 7 keeps the remainder from going negative.
  const std::int64_t week_begin = t - ((weekday_from_monday(today) - week_start + 7) % 7);
  if (diff < 0) {
    if (d >= week_begin) return 9;
    if (d >= week_begin - 7) return 10;
    if (date.year == today.year && date.month == today.month) return 11;
    const int pm = today.month == 1 ? 12 : today.month - 1;
    const int py = today.month == 1 ? today.year - 1 : today.year;
    if (date.month == pm && date.year == py) return 12;
    if (date.year != today.year) return 14;
    return 13;
  }
  if (d < week_begin + 7) return 5;
  if (d < week_begin + 14) return 4;
  if (date.year == today.year && date.month == today.month) return 3;
  const int nm = today.month == 12 ? 1 : today.month + 1;
  const int ny = today.month == 12 ? today.year + 1 : today.year;
  if (date.month == nm && date.year == ny) return 2;
  if (date.year == today.year) return 1;
  return 0;
}

std::optional<GroupClocks> GroupClocks::now() {
  GTimeZone* zone = cached_local_time_zone();
  GDateTime* now = g_date_time_new_now(zone);
  g_time_zone_unref(zone);
  if (now == nullptr) return std::nullopt;
  auto clocks = at(now, locale_week_start());
  g_date_time_unref(now);
  return clocks;
}

std::optional<GroupClocks> GroupClocks::at(GDateTime* now, int week_start) {
  int y = 0, m = 0, d = 0;
  g_date_time_get_ymd(now, &y, &m, &d);
  CalendarDate today_date{y, m, d};
  if (!g_date_valid_dmy(static_cast<GDateDay>(d), static_cast<GDateMonth>(m),
                        static_cast<GDateYear>(y)))
    return std::nullopt;
  GDateTime* today = g_date_time_new(g_date_time_get_timezone(now), y, m, d, 0, 0, 0);
  if (today == nullptr) return std::nullopt;
  const int w = g_date_time_get_day_of_week(now);
  GroupClocks out;
  auto& c = out.clock;
  c.today = g_date_time_to_unix(today);
  auto tomorrow = add_days_unix(today, 1);
  auto yesterday = add_days_unix(today, -1);
  // w is 1 for Monday, so these two starts are Mondays whatever week_start says: on a Wednesday
  // (3) they lie 2 and 9 days back. week_start shapes the day table only.
  auto this_week = add_days_unix(today, 1 - w);
  auto last_week = add_days_unix(today, -(w + 6));
  auto this_month = month_start_unix(today, 0);
  auto last_month = month_start_unix(today, 1);
  auto this_year = add_days_unix(today, 1 - g_date_time_get_day_of_year(today));
  g_date_time_unref(today);
  if (!tomorrow || !yesterday || !this_week || !last_week || !this_month || !last_month || !this_year)
    return std::nullopt;
  c.tomorrow = *tomorrow;
  c.yesterday = *yesterday;
  c.this_week = *this_week;
  c.last_week = *last_week;
  c.this_month = *this_month;
  c.last_month = *last_month;
  c.this_year = *this_year;

  const std::int64_t t = julian(today_date);
  const std::int64_t week_begin = t - ((weekday_from_monday(today_date) - week_start + 7) % 7);
  auto month_first = [&](int offset) {
    int mm = m + offset, yy = y;
    while (mm < 1) { mm += 12; --yy; }
    while (mm > 12) { mm -= 12; ++yy; }
    return julian({yy, mm, 1});
  };
  // The days on which the range can change. Some can coincide, such as today and the week start on
  // a Monday, so they are sorted and made unique before the walk.
  std::vector<std::int64_t> days{t - 1, t, t + 1, t + 2, week_begin - 7, week_begin,
                                 week_begin + 7, week_begin + 14, month_first(-1), month_first(0),
                                 month_first(1), month_first(2), julian({y, 1, 1}),
                                 julian({y + 1, 1, 1})};
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  out.before_first = static_cast<std::uint8_t>(day_range(today_date, week_start, from_julian(days.front() - 1)));
  std::uint8_t previous = out.before_first;
  // Only changes of range are stored, as start and new range. For 14 May 2025 with weeks from
  // Monday the table runs 1 January 13, 1 April 12, 1 May 11, 5 May 10 and on to 1 January 2026 0,
  // with before_first at 14. A skipped day leaves `previous` alone, so the next candidate can
  // still record the change.
  for (std::int64_t j : days) {
    CalendarDate day = from_julian(j);
    GDateTime* midnight = g_date_time_new_local(day.year, day.month, day.day, 0, 0, 0);
    if (midnight == nullptr) continue;
    const std::int64_t start = g_date_time_to_unix(midnight);
    g_date_time_unref(midnight);
    auto range = static_cast<std::uint8_t>(day_range(today_date, week_start, day));
    if (range != previous && out.dates.size() < 14) out.dates.emplace_back(start, range);
    previous = range;
  }
  return out;
}

std::uint8_t GroupClocks::day_range_of(std::optional<std::int64_t> time) const {
  if (!time) return 15;
  // Finds the first start after the time; the entry before it covers the time. A time equal to a
  // start belongs to the range that begins there.
  auto it = std::upper_bound(dates.begin(), dates.end(), *time,
                             [](std::int64_t t, const auto& e) { return t < e.first; });
  if (it == dates.begin()) return before_first;
  return std::prev(it)->second;
}

ItemGroup day_range_group(std::optional<std::int64_t> time, const GroupClocks& clocks) {
  std::uint8_t range = clocks.day_range_of(time);
  return ItemGroup{translate(day_range_label_id(range)), std::nullopt, range};
}

// The first start not after the time wins, so on a Monday the day before is Yesterday, not Last
// week. That start becomes the order, so newer spans have larger orders, and a missing time takes
// the smallest value.
ItemGroup clock_date_group(const GroupClock& c, std::optional<std::int64_t> time) {
  if (!time) return ItemGroup{translate("Unknown date"), std::nullopt,
                              std::numeric_limits<std::int64_t>::min()};
  const std::pair<std::int64_t, const char*> spans[] = {
      {c.tomorrow, "In the future"}, {c.today, "Today"}, {c.yesterday, "Yesterday"},
      {c.this_week, "Earlier this week"}, {c.last_week, "Last week"},
      {c.this_month, "Earlier this month"}, {c.last_month, "Last month"},
      {c.this_year, "Earlier this year"}};
  for (auto [start, label] : spans)
    if (*time >= start) return ItemGroup{translate(label), std::nullopt, start};
  int year = 0;
  GTimeZone* zone = cached_local_time_zone();
  if (GDateTime* utc = g_date_time_new_from_unix_utc(*time)) {
    if (GDateTime* local = g_date_time_to_timezone(utc, zone)) {
      year = g_date_time_get_year(local);
      g_date_time_unref(local);
    }
    g_date_time_unref(utc);
  }
  g_time_zone_unref(zone);
  // Older times group by local year. The offset puts these orders far below ordinary span starts
  // while keeping the years in sequence: 2019 gives -2147481628, 2020 one more.
  return ItemGroup{std::to_string(year), std::nullopt, static_cast<std::int64_t>(year) - 2147483647};
}

// A scanned folder is banded by its bytes like a file, and a missing size then counts as empty.
// Limits are inclusive: 16383 bytes is Tiny with order 1, 16384 is Small with order 2.
ItemGroup size_group(bool is_folder, bool scanned, std::optional<std::uint64_t> bytes) {
  if (is_folder && !scanned) return ItemGroup{translate("Folders"), std::nullopt, -1};
  if (!bytes || *bytes == 0) return ItemGroup{translate("Empty (0 KB)"), std::nullopt, 0};
  const std::pair<std::uint64_t, const char*> bands[] = {
      {16383, "Tiny (0 – 16 KB)"}, {1048575, "Small (16 KB – 1 MB)"},
      {134217727, "Medium (1 – 128 MB)"}, {1073741823, "Large (128 MB – 1 GB)"},
      {4294967295ull, "Huge (1 – 4 GB)"}};
  std::int64_t order = 1;
  for (auto [limit, label] : bands) {
    if (*bytes <= limit) return ItemGroup{translate(label), std::nullopt, order};
    ++order;
  }
  return ItemGroup{translate("Gigantic (> 4 GB)"), std::nullopt, 6};
}

// Skips leading characters that are no letter or number and judges the first that is, so "_report"
// gives 3 for r and "(2) notes" gives 0. Invalid UTF-8 before that point gives 4, as does a name
// without letters or numbers.
int name_range(std::string_view name) {
  const char* p = name.data();
  const char* end = name.data() + name.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return 4;
    if (is_alnum(c)) {
      c = g_unichar_tolower(c);
      if (c >= '0' && c <= '9') return 0;
      if (c >= 'a' && c <= 'h') return 1;
      if (c >= 'i' && c <= 'p') return 2;
      if (c >= 'q' && c <= 'z') return 3;
      // These accented letters join the band of their base letter; the lists need lowercase only,
      // as the character was lowered above. Letters of other scripts fall through to 4.
      static constexpr std::u32string_view r1 = U"àáâãäåçèéêëāăąćčďđēėęěğ";
      static constexpr std::u32string_view r2 = U"ìíîïñòóôõöøīįıľłńňōő";
      static constexpr std::u32string_view r3 = U"ùúûüýÿřśşšţťūůűźżž";
      if (r1.find(static_cast<char32_t>(c)) != std::u32string_view::npos) return 1;
      if (r2.find(static_cast<char32_t>(c)) != std::u32string_view::npos) return 2;
      if (r3.find(static_cast<char32_t>(c)) != std::u32string_view::npos) return 3;
      return 4;
    }
    p = g_utf8_next_char(p);
  }
  return 4;
}

ItemGroup name_range_group(std::string_view name) {
  static constexpr const char* labels[] = {"0 – 9", "A – H", "I – P", "Q – Z", "Other"};
  int r = name_range(name);
  return ItemGroup{translate(labels[r]), std::nullopt, r};
}

// Looks at the first character alone, skipping nothing, and expects a lowercased name: an
// uppercase ASCII letter would land in "#". Orders are 0 for "#", 1 for digits and 2 for letters.
ItemGroup initial_letter_group(std::string_view lower) {
  if (lower.empty()) return ItemGroup{"#", std::nullopt, 0};
  gunichar c = g_utf8_get_char_validated(lower.data(), static_cast<gssize>(lower.size()));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return ItemGroup{"#", std::nullopt, 0};
  const GUnicodeType t = g_unichar_type(c);
  const bool numeric = (c >= '0' && c <= '9') ||
                       (c > 0xB1 && (t == G_UNICODE_DECIMAL_NUMBER || t == G_UNICODE_LETTER_NUMBER ||
                                     t == G_UNICODE_OTHER_NUMBER));
  if (numeric) return ItemGroup{translate("0 – 9"), std::nullopt, 1};
  if ((c >= 'a' && c <= 'z') || (c >= 0xAA && g_unichar_isalpha(c))) {
    char buf[8];
    std::string_view one(buf, static_cast<std::size_t>(g_unichar_to_utf8(c, buf)));
    char* up = g_utf8_strup(one.data(), static_cast<gssize>(one.size()));
    ItemGroup g{up, fold_for_sort(one).text, 2};
    g_free(up);
    return g;
  }
  return ItemGroup{"#", std::nullopt, 0};
}

// Returns 0 for Monday, 4 Friday, 5 Saturday and 6 Sunday. "en_US.UTF-8" is cut to "en_US", whose
// territory US gives 6. Without a two-letter territory, as in "C" or "de", the answer is Monday.
int week_start_of_locale(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::size_t us = locale.find('_');
  if (us == std::string_view::npos) return 0;
  std::string_view territory = locale.substr(us + 1);
  if (territory.size() != 2) return 0;
  static constexpr std::string_view sunday[] = {
      "AG", "AS", "BD", "BR", "BS", "BT", "BW", "BZ", "CA", "CO", "DM", "DO", "ET", "GT",
      "GU", "HK", "HN", "ID", "IL", "IN", "IS", "JM", "JP", "KE", "KH", "KR", "LA", "MH",
      "MM", "MO", "MT", "MX", "MZ", "NI", "NP", "PA", "PE", "PH", "PK", "PR", "PT", "PY",
      "SA", "SG", "SV", "TH", "TT", "TW", "UM", "US", "VE", "VI", "WS", "YE", "ZA", "ZW"};
  static constexpr std::string_view saturday[] = {"AF", "BH", "DJ", "DZ", "EG", "IQ", "IR",
                                                  "JO", "KW", "LY", "OM", "QA", "SD", "SY"};
  for (auto s : sunday)
    if (territory == s) return 6;
  for (auto s : saturday)
    if (territory == s) return 5;
  if (territory == "MV") return 4;
  return 0;
}

// The first variable that is non-empty and valid UTF-8 decides; later ones are not asked even if
// its locale has no territory.
int locale_week_start() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = g_getenv(name);
    if (v != nullptr && *v != '\0' && g_utf8_validate(v, -1, nullptr)) return week_start_of_locale(v);
  }
  return week_start_of_locale("");
}

}  // namespace tw
