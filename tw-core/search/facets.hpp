// The search options besides the text: kind, date modified, size and colour tag, and the
// matcher that tests an item against the chosen and the typed ones together.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

enum class KindFacet : std::uint8_t { Any = 0, Folders = 1, Documents = 2, Images = 3, Audio = 4, Videos = 5 };

struct CalendarDay {
  std::int64_t days = 0;  // since 1970-01-01, proleptic Gregorian
  friend bool operator==(const CalendarDay&, const CalendarDay&) = default;
  [[nodiscard]] std::optional<std::int64_t> local_midnight(GDateTime* now) const;
};

struct DateFacet {
  enum class Kind : std::uint8_t { Any, Today, Yesterday, ThisWeek, LastWeek, ThisMonth, LastMonth,
                                   ThisYear, LastYear, Days };
  Kind kind = Kind::Any;
  std::optional<CalendarDay> from{};
  std::optional<CalendarDay> until{};
  friend bool operator==(const DateFacet&, const DateFacet&) = default;
};

// The half-open span [from, until) of Unix seconds that a date value stands for, in the local days
// of `now`'s time zone; none for Any. An open start or end is the lowest or highest 64-bit value.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> search_date_range(
    const DateFacet& date, GDateTime* now);

struct SizeFacet {
  enum class Kind : std::uint8_t { Any, Empty, Tiny, Small, Medium, Large, Huge, Gigantic, Larger,
                                   Smaller, Between };
  Kind kind = Kind::Any;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  friend bool operator==(const SizeFacet&, const SizeFacet&) = default;
  // The inclusive byte range; an empty optional inside means nothing passes.
  [[nodiscard]] std::optional<std::optional<std::pair<std::uint64_t, std::uint64_t>>> bytes() const;
};

struct SearchFacets {
  KindFacet kind = KindFacet::Any;
  DateFacet date;
  SizeFacet size;
  std::optional<ColourTag> tag;
  friend bool operator==(const SearchFacets&, const SearchFacets&) = default;
  [[nodiscard]] bool any() const {
    return kind == KindFacet::Any && date.kind == DateFacet::Kind::Any &&
           size.kind == SizeFacet::Kind::Any && !tag;
  }
};

struct FacetMatcher {
  KindFacet kind = KindFacet::Any;
  bool kinds_clash = false;
  std::optional<std::pair<std::int64_t, std::int64_t>> range;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> size;
  bool size_refuses_all = false;
  std::optional<ColourTag> tag;

  // Typed terms win over the strip's choice; two different kinds or tags match nothing.
  [[nodiscard]] static FacetMatcher combine(const SearchFacets& typed, const SearchFacets& strip,
                                            GDateTime* now);
  [[nodiscard]] bool matches(const Entry& entry) const;
};

[[nodiscard]] bool kind_accepts(KindFacet kind, const Entry& entry);

}  // namespace tw
