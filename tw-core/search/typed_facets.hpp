// Facet terms typed in the search box ("kind:music", "size:>10mb", "datemodified:this week",
// "tag:red") and the name text left when they are taken out. A term that cannot be read stays a
// plain word and is searched as a name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/search/facets.hpp"

namespace tw {

using FacetValue = std::variant<KindFacet, DateFacet, SizeFacet, ColourTag>;

struct SearchWord {
  std::vector<std::string> pieces;  // as written, quotes included; two for a two-word date
  std::optional<FacetValue> facet;
  friend bool operator==(const SearchWord&, const SearchWord&) = default;
};

enum class Comparison : std::uint8_t { MoreThan, AtLeast, LessThan, AtMost, Equal };

// The operator at the start of the text (longest first) and the rest.
[[nodiscard]] std::pair<std::optional<Comparison>, std::string_view> parse_comparison(std::string_view text);
// "1.5mb" is 1,572,864 bytes; units b, k(b), m(b), g(b) of 1,024 steps.
[[nodiscard]] std::optional<std::uint64_t> parse_size_value(std::string_view text);
// Days since 1970-01-01 of "2024-02-29" or "02/29/2024" ("02/29/24"); a day that does not exist is none.
[[nodiscard]] std::optional<std::int64_t> parse_calendar_date(std::string_view text);
[[nodiscard]] std::optional<DateFacet> parse_date_value(std::string_view text);

// colour_tags: whether colour tags are turned on (tag terms are plain words otherwise).
[[nodiscard]] std::vector<SearchWord> split_search_words(std::string_view text, bool colour_tags);
// The facets of the text, and its plain words joined with one space.
[[nodiscard]] std::pair<SearchFacets, std::string> parse_search_facets(std::string_view text, bool colour_tags);

// One option chosen in the information strip: a kind (Any for none), a date, a size or a tag.
using SearchOption = std::variant<KindFacet, DateFacet, SizeFacet, std::optional<ColourTag>>;

// The facets with the option's category set to it.
void apply_search_option(SearchFacets& facets, const SearchOption& option);

// The text with the option written in as a term in place of the terms of its category (an Any
// choice only takes them out), other words kept as written; the text unchanged when no
// candidate parses back to exactly the wanted facets.
[[nodiscard]] std::string write_search_option_terms(std::string_view text, const SearchOption& option, bool colour_tags);

}  // namespace tw
