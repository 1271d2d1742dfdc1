/*
 * Turns date, size, kind and tag facets into plain ranges and flags, then tests entries against
 * them. FacetMatcher::combine takes two sets of facets and keeps only what satisfies both; matches
 * then checks an entry without further calendar work. Time ranges are Unix seconds with an
 * exclusive end, while byte ranges include both ends. Calendar steps go through GDateTime in the
 * timezone of the `now` passed in, so days follow local time.
 */
#include "tw-core/search/facets.hpp"

#include <gio/gio.h>

#include <limits>
#include <string>
#include <string_view>

#include "tw-core/entry/sort_key.hpp"

namespace tw {

namespace {

constexpr std::int64_t kNoFrom = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kNoUntil = std::numeric_limits<std::int64_t>::max();

// Applies a single unit: years win over months, and months over days. None when GLib cannot
// represent the result; `dt` stays the caller's to release.
std::optional<std::int64_t> shifted(GDateTime* dt, int days, int months = 0, int years = 0) {
  GDateTime* moved = nullptr;
  if (years != 0)
    moved = g_date_time_add_years(dt, years);
  else if (months != 0)
    moved = g_date_time_add_months(dt, months);
  else
    moved = g_date_time_add_days(dt, days);
  if (moved == nullptr) return std::nullopt;
  std::int64_t t = g_date_time_to_unix(moved);
  g_date_time_unref(moved);
  return t;
}

// Any text type counts, so text/x-csrc is a document too; the office families are matched by
// prefix, the rest exactly.
bool is_document_type(std::string_view t) {
  if (t.starts_with("text/")) return true;
  for (std::string_view d : {"application/pdf", "application/rtf", "application/x-tex",
                             "application/msword", "application/epub+zip",
                             "application/vnd.ms-excel", "application/vnd.ms-powerpoint"})
    if (t == d) return true;
  return t.starts_with("application/vnd.openxmlformats-officedocument.") ||
         t.starts_with("application/vnd.oasis.opendocument.");
}

}  // namespace

// Day 0 is 1970-01-01: z = 719468 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day
// 1, month 1, and year 1969 raised to 1970.
std::optional<std::int64_t> CalendarDay::local_midnight(GDateTime* now) const {
  // Days to civil date, eras of 146,097 days with years starting in March.
  std::int64_t z = days + 719468;
  // C++ division truncates towards zero, so negative values are moved down first: z = -1 gives era
  // -1 and doe 146096, not era 0.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February end a year that began in March, so they belong to the next civil year.
  if (m <= 2) ++y;
  if (y < std::numeric_limits<int>::min() || y > std::numeric_limits<int>::max()) return std::nullopt;
  GDateTime* midnight = g_date_time_new(g_date_time_get_timezone(now), static_cast<int>(y),
                                        static_cast<int>(m), static_cast<int>(d), 0, 0, 0);
  if (midnight == nullptr) return std::nullopt;
  std::int64_t t = g_date_time_to_unix(midnight);
  g_date_time_unref(midnight);
  return t;
}

// None puts no limit on the date in combine; it results from Any and also from a bound that GLib
// cannot build.
std::optional<std::pair<std::int64_t, std::int64_t>> search_date_range(const DateFacet& date,
                                                                       GDateTime* now) {
  using Kind = DateFacet::Kind;
  const Kind kind = date.kind;
  if (kind == Kind::Any) return std::nullopt;
  if (kind == Kind::Days) {
    std::int64_t f = kNoFrom, u = kNoUntil;
    if (date.from) {
      auto t = date.from->local_midnight(now);
      if (!t) return std::nullopt;
      f = *t;
    }
    if (date.until) {
      // The last day is included, so the exclusive end is the following midnight. Stepping by a
      // calendar day rather than 86400 seconds stays right when the clocks change.
      auto t = CalendarDay{date.until->days + 1}.local_midnight(now);
      if (!t) return std::nullopt;
      u = *t;
    }
    return std::pair{f, u};
  }
  int y = 0, m = 0, d = 0;
  g_date_time_get_ymd(now, &y, &m, &d);
  GDateTime* today = g_date_time_new(g_date_time_get_timezone(now), y, m, d, 0, 0, 0);
  if (today == nullptr) return std::nullopt;
  const std::int64_t t0 = g_date_time_to_unix(today);
  std::optional<std::pair<std::int64_t, std::int64_t>> out;
  // Owns the shifted date only while `then` runs, so the callback must not keep the pointer.
  auto anchored = [&](int days, auto then) {
    GDateTime* a = g_date_time_add_days(today, days);
    if (a == nullptr) return;
    then(a);
    g_date_time_unref(a);
  };
  switch (kind) {
    case Kind::Today: out = std::pair{t0, kNoUntil}; break;
    case Kind::Yesterday:
      if (auto f = shifted(today, -1)) out = std::pair{*f, t0};
      break;
    case Kind::ThisWeek:
    case Kind::LastWeek:
      // GLib numbers Monday 1 to Sunday 7: a Wednesday moves by -2, a Sunday by -6.
      anchored(1 - g_date_time_get_day_of_week(today), [&](GDateTime* monday) {
        std::int64_t mt = g_date_time_to_unix(monday);
        if (kind == Kind::ThisWeek) out = std::pair{mt, kNoUntil};
        else if (auto f = shifted(monday, -7)) out = std::pair{*f, mt};
      });
      break;
    case Kind::ThisMonth:
    case Kind::LastMonth:
      // Going to the first before stepping back a month avoids GLib's clamping of short months,
      // which takes 31 March to the end of February.
      anchored(1 - g_date_time_get_day_of_month(today), [&](GDateTime* first) {
        std::int64_t ft = g_date_time_to_unix(first);
        if (kind == Kind::ThisMonth) out = std::pair{ft, kNoUntil};
        else if (auto f = shifted(first, 0, -1)) out = std::pair{*f, ft};
      });
      break;
    case Kind::ThisYear:
    case Kind::LastYear:
      anchored(1 - g_date_time_get_day_of_year(today), [&](GDateTime* jan) {
        std::int64_t jt = g_date_time_to_unix(jan);
        if (kind == Kind::ThisYear) out = std::pair{jt, kNoUntil};
        else if (auto f = shifted(jan, 0, 0, -1)) out = std::pair{*f, jt};
      });
      break;
    default: break;
  }
  g_date_time_unref(today);
  return out;
}

// The outer none means no size limit; an inner none means that no size can match. The fixed
// classes adjoin without gap or overlap.
std::optional<std::optional<std::pair<std::uint64_t, std::uint64_t>>> SizeFacet::bytes() const {
  using R = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  switch (kind) {
    case Kind::Any: return std::nullopt;
    case Kind::Empty: return R{{0, 0}};
    case Kind::Tiny: return R{{1, 16382}};
    case Kind::Small: return R{{16383, 1048576}};
    case Kind::Medium: return R{{1048577, 134217728}};
    case Kind::Large: return R{{134217729, 1073741824}};
    case Kind::Huge: return R{{1073741825, 4294967296ull}};
    case Kind::Gigantic: return R{{4294967297ull, top}};
    // The checks at the extremes keep a + 1 and a - 1 from wrapping round.
    case Kind::Larger: return a == top ? R{} : R{{a + 1, top}};
    case Kind::Smaller: return a == 0 ? R{} : R{{0, a - 1}};
    case Kind::Between: return a > b ? R{} : R{{a, b}};
  }
  return std::nullopt;
}

FacetMatcher FacetMatcher::combine(const SearchFacets& typed, const SearchFacets& strip,
                                   GDateTime* now) {
  FacetMatcher m;
  auto r1 = search_date_range(typed.date, now);
  auto r2 = search_date_range(strip.date, now);
  // An empty overlap is kept as it is: ThisWeek with LastWeek gives a start equal to the end,
  // which matches refuses for every time.
  if (r1 && r2)
    m.range = std::pair{std::max(r1->first, r2->first), std::min(r1->second, r2->second)};
  else
    m.range = r1 ? r1 : r2;
  auto s1 = typed.size.bytes();
  auto s2 = strip.size.bytes();
  if ((s1 && !*s1) || (s2 && !*s2)) {
    m.size_refuses_all = true;
  } else if (s1 && s2) {
    // Tiny with Small gives 16383 to 16382, which no size satisfies.
    m.size = std::pair{std::max((*s1)->first, (*s2)->first), std::min((*s1)->second, (*s2)->second)};
  } else if (s1 || s2) {
    m.size = s1 ? **s1 : **s2;
  }
  m.kind = typed.kind != KindFacet::Any ? typed.kind : strip.kind;
  m.tag = typed.tag ? typed.tag : strip.tag;
  // Differing choices cannot both hold, so the flag refuses every entry and the typed value kept
  // above has no effect.
  m.kinds_clash = (typed.kind != KindFacet::Any && strip.kind != KindFacet::Any && typed.kind != strip.kind) ||
                  (typed.tag && strip.tag && *typed.tag != *strip.tag);
  return m;
}

bool kind_accepts(KindFacet kind, const Entry& e) {
  if (kind == KindFacet::Any) return true;
  if (kind == KindFacet::Folders) return e.is_dir;
  // Folders are settled before any type is looked up, so one named like a picture is not taken for
  // an image.
  if (e.is_dir) return false;
  const std::string type = e.content_type ? *e.content_type : guess_type_from_name(e.name);
  switch (kind) {
    case KindFacet::Images: return type.size() >= 6 && type.starts_with("image/");
    case KindFacet::Audio: return type.size() >= 6 && type.starts_with("audio/");
    case KindFacet::Videos: return type.size() >= 6 && type.starts_with("video/");
    case KindFacet::Documents: return is_document_type(type);
    default: return false;
  }
}

bool FacetMatcher::matches(const Entry& e) const {
  if (range) {
    // An entry without a modification time fails any date limit.
    if (!e.modified || *e.modified < range->first || *e.modified >= range->second) return false;
  }
  if (size_refuses_all) return false;
  if (size) {
    // Folders and entries of unknown size fail any size limit, even one that starts at 0.
    if (e.is_dir || !e.size || *e.size < size->first || *e.size > size->second) return false;
  }
  if (kinds_clash) return false;
  if (!kind_accepts(kind, e)) return false;
  if (!tag) return true;
  // The tag's value is a bit position in the entry's mask: value 2 tests bit 4.
  return colour_tags_enabled() && e.meta.colour_tags &&
         (*e.meta.colour_tags & (1u << static_cast<unsigned>(*tag))) != 0;
}

}  // namespace tw
