// What a folder model shows: hidden items, the typed name pattern, search facets and the
// restrictions of a file-chooser request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glib.h>

#include "tw-app/folder_view/item.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/search/search_expression.hpp"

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
  [[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> range(GDateTime* now) const;
};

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

  [[nodiscard]] static FacetMatcher combine(const SearchFacets& facets, const SearchFacets& typed,
                                            GDateTime* now);
  [[nodiscard]] bool matches(const Entry& entry) const;
};

[[nodiscard]] bool kind_accepts(KindFacet kind, const Entry& entry);

struct FilterPattern {
  enum class Kind : std::uint8_t { Glob = 0, MimeType = 1 };
  Kind kind = Kind::Glob;
  std::string text;
  friend bool operator==(const FilterPattern&, const FilterPattern&) = default;
};
struct FileFilter {
  std::string name;
  std::vector<FilterPattern> patterns;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};
struct ChooserListing {
  bool folders_only = false;
  std::optional<FileFilter> filter;
  friend bool operator==(const ChooserListing&, const ChooserListing&) = default;
};

// Mirrors the extensionWordStarts preference; main thread.
void set_extension_word_starts(bool on) noexcept;

struct FilterState {
  SearchExpression pattern;
  bool show_hidden = false;
  SearchFacets facets;
  SearchFacets typed;
  FacetMatcher facet_matcher;
  ChooserListing chooser;

  bool set_facets(const SearchFacets& facets, const SearchFacets& typed);
  bool set_text(std::string_view text);
  bool set_chooser(ChooserListing listing);
  // Anything left out besides hidden items.
  [[nodiscard]] bool restricts_beyond_hidden() const;
  [[nodiscard]] bool accepts(TwFileItem* item) const;
  [[nodiscard]] bool accepts_chooser(const Entry& entry) const;
};

}  // namespace tw
