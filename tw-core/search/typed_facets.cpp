/*
 * Turns a typed search line into facet values plus left-over name text, and writes a chosen option
 * back into such a line. Text is cut into pieces at unquoted white space, pieces are grouped into
 * words that may carry a facet, and the facets are then gathered into one SearchFacets. The value
 * readers answer with an empty optional for text they cannot read, and that is what leaves a word
 * plain. Writing runs the same parser in reverse: it builds candidate lines, parses them again and
 * takes the first that gives the wanted result. Nothing is kept between calls.
 */
#include "tw-core/search/typed_facets.hpp"

#include <glib.h>

#include <limits>

#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

namespace {

// Serves both as the limit for the overflow tests in parse_size_value and as the open upper end of
// a ">=" size range.
constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::uint64_t>::max();

std::string lower(std::string_view text) {
  // The length is passed because a view need not end in a null byte. GLib hands back a new buffer,
  // so it is copied and then freed with g_free. Lower case can differ in byte length from the
  // input, so offsets into one do not fit the other.
  gchar* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(down);
  g_free(down);
  return out;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the last months of the year before, which puts the leap day at
  // the very end of a counted year. 2024-02-29 gives y = 2023, era 5, yoe 23, doy 365 and doe
  // 8765.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // For March to December the -3 wraps as an unsigned number and the sum wraps back to 0 to 9;
  // January and February become 10 and 11.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years have 146097 days, and 719468 moves day zero from 0000-03-01 to 1970-01-01.
  // For 2024-02-29 that is 730485 + 8765 - 719468 = 19782.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads at most four digits, so the sum stays at 9999 or below and cannot overflow. One leading
// plus is dropped before the length test; a lone "+" is then empty and gives none. Callers that
// must refuse a sign test all_digits first.
std::optional<unsigned> small_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

bool all_digits(std::string_view text) {
  // The empty test is needed because find_first_not_of also answers npos for an empty text.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::int64_t> valid_day(unsigned year, unsigned month, unsigned day) {
  // The month range must be checked before kLengths is indexed with month - 1. The year limits
  // match what four digits can hold, without year 0.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
  static constexpr unsigned kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap years only when 400 divides them: 2000 has a February 29, 1900 has not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const unsigned length = kLengths[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > length) return std::nullopt;
  return days_from_civil(year, month, day);
}

// Cuts at each separator, however many there are, so callers must check for exactly three parts
// themselves. Empty parts are kept: "1--2" gives "1", "" and "2". The parts are views into the
// caller's text and live no longer than it does.
std::vector<std::string_view> split_three(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t next = text.find(at, start);
    parts.push_back(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
    if (next == std::string_view::npos) break;
    start = next + 1;
  }
  return parts;
}

std::optional<SizeFacet> size_facet(std::string_view value) {
  // Ranges are looked for first, since parse_size_value refuses a number with two dots. Both ends
  // must be readable, so "..5mb" is no facet. In "1.5..2" the first double dot is at index 3,
  // which leaves "1.5" and "2".
  if (const std::size_t dots = value.find(".."); dots != std::string_view::npos) {
    const auto a = parse_size_value(value.substr(0, dots));
    const auto b = parse_size_value(value.substr(dots + 2));
    if (!a || !b) return std::nullopt;
    return SizeFacet{SizeFacet::Kind::Between, *a, *b};
  }
  if (const auto [op, rest] = parse_comparison(value); op) {
    const auto n = parse_size_value(rest);
    if (!n) return std::nullopt;
    // Strict comparisons have kinds of their own and leave the second number 0. The inclusive ones
    // become a Between with both ends counted in: ">=1kb" is 1024 up to kMaxBytes, "=1kb" is 1024
    // to 1024.
    switch (*op) {
      case Comparison::MoreThan: return SizeFacet{SizeFacet::Kind::Larger, *n, 0};
      case Comparison::AtLeast: return SizeFacet{SizeFacet::Kind::Between, *n, kMaxBytes};
      case Comparison::LessThan: return SizeFacet{SizeFacet::Kind::Smaller, *n, 0};
      case Comparison::AtMost: return SizeFacet{SizeFacet::Kind::Between, 0, *n};
      case Comparison::Equal: return SizeFacet{SizeFacet::Kind::Between, *n, *n};
    }
  }
  // A bare number means that exact size: "10mb" matches 10485760 bytes, not sizes near it.
  if (const auto n = parse_size_value(value)) return SizeFacet{SizeFacet::Kind::Between, *n, *n};
  // The names are compared in lower case, which split_search_words has already applied. They must
  // include what kSizes in option_term writes, or a written term would not read back.
  static constexpr std::pair<std::string_view, SizeFacet::Kind> kNamed[] = {
      {"empty", SizeFacet::Kind::Empty}, {"tiny", SizeFacet::Kind::Tiny},   {"small", SizeFacet::Kind::Small},
      {"medium", SizeFacet::Kind::Medium}, {"large", SizeFacet::Kind::Large}, {"huge", SizeFacet::Kind::Huge},
      {"gigantic", SizeFacet::Kind::Gigantic}};
  for (const auto& [name, kind] : kNamed)
    if (value == name) return SizeFacet{kind, 0, 0};
  return std::nullopt;
}

std::optional<KindFacet> kind_facet(std::string_view value) {
  // Several spellings may lead to one kind, but the spelling that option_term writes has to stay
  // among them. Any has no word here; leaving the term out expresses it.
  static constexpr std::pair<std::string_view, KindFacet> kKinds[] = {
      {"folder", KindFacet::Folders},  {"folders", KindFacet::Folders}, {"document", KindFacet::Documents},
      {"docs", KindFacet::Documents},  {"picture", KindFacet::Images},  {"pics", KindFacet::Images},
      {"music", KindFacet::Audio},     {"video", KindFacet::Videos},    {"videos", KindFacet::Videos}};
  for (const auto& [name, kind] : kKinds)
    if (value == name) return kind;
  return std::nullopt;
}

std::optional<ColourTag> tag_facet(std::string_view value) {
  // Both spellings of gray are read, while option_term writes "gray".
  static constexpr std::pair<std::string_view, ColourTag> kTags[] = {
      {"red", ColourTag::Red},   {"orange", ColourTag::Orange}, {"yellow", ColourTag::Yellow}, {"green", ColourTag::Green},
      {"blue", ColourTag::Blue}, {"purple", ColourTag::Purple}, {"gray", ColourTag::Gray},     {"grey", ColourTag::Gray}};
  for (const auto& [name, tag] : kTags)
    if (value == name) return tag;
  return std::nullopt;
}

// A date term's value, perhaps with the next piece: the date and how many pieces it took.
std::optional<std::pair<DateFacet, std::size_t>> date_term(std::string_view value, const std::string* next) {
  // Without quotes the value is tried alone first, so "date:today week" takes one piece and leaves
  // "week" as a plain word.
  if (!value.starts_with('"')) {
    if (auto date = parse_date_value(value)) return std::pair{*date, std::size_t{1}};
    if (next == nullptr) return std::nullopt;
    // The joined text contains a space, which no calendar date accepts, so this can match just the
    // two-word names such as "this week". With "date: today" the value is empty, the joined text
    // is " today", and the term stays plain.
    const std::string joined = std::string(value) + " " + lower(*next);
    if (auto date = parse_date_value(joined)) return std::pair{*date, std::size_t{2}};
    return std::nullopt;
  }
  // The length test keeps a lone quote mark, which both starts and ends with one, from making
  // size() - 2 wrap round.
  if (value.size() >= 2 && value.ends_with('"')) {
    if (auto date = parse_date_value(value.substr(1, value.size() - 2))) return std::pair{*date, std::size_t{1}};
    return std::nullopt;
  }
  if (next == nullptr || !next->ends_with('"')) return std::nullopt;
  const std::string tail = lower(*next);
  const std::string joined = std::string(value.substr(1)) + " " + tail.substr(0, tail.size() - 1);
  if (auto date = parse_date_value(joined)) return std::pair{*date, std::size_t{2}};
  return std::nullopt;
}

std::vector<std::string> split_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::string piece;
  // An opening quote without a closing one makes the rest of the text a single piece, spaces
  // included.
  bool quoted = false;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end) {
    // The validated call returns -1 or -2 for bytes that are not a whole UTF-8 character. Such a
    // byte is stepped over singly and kept in the piece, so odd input loses nothing and the loop
    // still moves on.
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    const char* after = (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) ? p + 1 : g_utf8_next_char(p);
    if (c == '"') quoted = !quoted;
    // Those two error values lie above 0x10FFFF, so the range test keeps them away from
    // is_white_space.
    if (!quoted && c != '"' && c < 0x110000 && is_white_space(c)) {
      // The exchange leaves piece truly empty for the next one, and the emptiness test makes a run
      // of spaces count as one cut.
      if (!piece.empty()) pieces.push_back(std::exchange(piece, {}));
    } else {
      piece.append(p, after);
    }
    p = after;
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace

// The returned rest is a view into the caller's text and is not trimmed, so a space after the
// operator makes the number or date behind it unreadable. Without an operator the whole text comes
// back.
std::pair<std::optional<Comparison>, std::string_view> parse_comparison(std::string_view text) {
  static constexpr std::pair<std::string_view, Comparison> kOperators[] = {
      {">=", Comparison::AtLeast},        {"\u2265", Comparison::AtLeast}, {"<=", Comparison::AtMost},
      {"\u2264", Comparison::AtMost},     {">", Comparison::MoreThan},     {"<", Comparison::LessThan},
      {"=", Comparison::Equal}};
  // The first match wins. With ">" placed before ">=", the text ">=5" would give MoreThan and
  // leave "=5", which no reader accepts.
  for (const auto& [op, comparison] : kOperators)
    if (text.starts_with(op)) return {comparison, text.substr(op.size())};
  return {std::nullopt, text};
}

// Works in whole numbers throughout, so large sizes are not rounded as a double would. "1.5mb" is
// 1 * 1048576 plus 5 * 1048576 / 10 = 524288. Units are expected in lower case.
std::optional<std::uint64_t> parse_size_value(std::string_view text) {
  const std::size_t split = text.find_first_not_of("0123456789.");
  const std::string_view number = text.substr(0, split);
  const std::string_view unit = split == std::string_view::npos ? std::string_view() : text.substr(split);
  std::uint64_t scale = 0;
  if (unit.empty() || unit == "b") scale = 1;
  else if (unit == "k" || unit == "kb") scale = 1024;
  else if (unit == "m" || unit == "mb") scale = 1024 * 1024;
  else if (unit == "g" || unit == "gb") scale = 1024 * 1024 * 1024;
  else return std::nullopt;
  // A digit must stand before the dot, so ".5mb" is refused, while "5.mb" is read as 5 MB through
  // the empty fraction below.
  if (number.empty() || number.starts_with('.')) return std::nullopt;
  const std::size_t dot = number.find('.');
  if (dot != std::string_view::npos && number.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view whole = number.substr(0, dot);
  std::uint64_t value = 0;
  for (char c : whole) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since an unsigned overflow would wrap without notice: value * 10 +
    // digit fits exactly when value is at most (kMaxBytes - digit) / 10.
    if (value > (kMaxBytes - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value > kMaxBytes / scale) return std::nullopt;
  value *= scale;
  if (dot == std::string_view::npos) return value;
  const std::string_view fraction = number.substr(dot + 1);
  // A longer fraction is refused, not cut short; the bound on the product below depends on this
  // limit.
  if (fraction.size() >= 10) return std::nullopt;
  if (fraction.empty()) return value;
  std::uint64_t digits = 0;
  std::uint64_t power = 1;
  for (char c : fraction) {
    digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
    power *= 10;
  }
  // digits < 10^9 and scale <= 2^30: the product fits.
  const std::uint64_t extra = digits * scale / power;
  if (value > kMaxBytes - extra) return std::nullopt;
  return value + extra;
}

std::optional<std::int64_t> parse_calendar_date(std::string_view text) {
  if (const auto parts = split_three(text, '-'); parts.size() == 3) {
    // The dash form needs a four-digit year. Once a text has three dash parts the result is
    // settled here and the slash form is not tried.
    if (parts[0].size() != 4 || !all_digits(parts[0])) return std::nullopt;
    const auto year = small_number(parts[0]);
    const auto month = small_number(parts[1]);
    const auto day = small_number(parts[2]);
    if (!year || !month || !day) return std::nullopt;
    return valid_day(*year, *month, *day);
  }
  if (const auto parts = split_three(text, '/'); parts.size() == 3) {
    // all_digits is needed besides the length: "+4" has two characters, and small_number would
    // read it as 4.
    if ((parts[2].size() != 4 && parts[2].size() != 2) || !all_digits(parts[2])) return std::nullopt;
    auto year = small_number(parts[2]);
    const auto month = small_number(parts[0]);
    const auto day = small_number(parts[1]);
    if (!year || !month || !day) return std::nullopt;
    // Two digits always mean this century: "24" is 2024 and "99" is 2099. The length of the text
    // decides, so "0024" stays year 24.
    if (parts[2].size() == 2) *year += 2000;
    return valid_day(*year, *month, *day);
  }
  return std::nullopt;
}

// Typed dates become Kind::Days with both ends counted in, where an empty end is open. The
// relative names store just their kind and no days.
std::optional<DateFacet> parse_date_value(std::string_view text) {
  using Kind = DateFacet::Kind;
  const auto day = [](std::int64_t d) { return std::optional<CalendarDay>(CalendarDay{d}); };
  if (const std::size_t dots = text.find(".."); dots != std::string_view::npos) {
    const auto a = parse_calendar_date(text.substr(0, dots));
    const auto b = parse_calendar_date(text.substr(dots + 2));
    if (!a || !b) return std::nullopt;
    return DateFacet{Kind::Days, day(*a), day(*b)};
  }
  if (const auto [op, rest] = parse_comparison(text); op) {
    const auto d = parse_calendar_date(rest);
    if (!d) return std::nullopt;
    switch (*op) {
      // Strict comparisons move one day so that the stored end can be inclusive: ">2024-02-29"
      // (day 19782) starts at 19783, and "<2024-02-29" ends at 19781.
      case Comparison::MoreThan: return DateFacet{Kind::Days, day(*d + 1), std::nullopt};
      case Comparison::AtLeast: return DateFacet{Kind::Days, day(*d), std::nullopt};
      case Comparison::LessThan: return DateFacet{Kind::Days, std::nullopt, day(*d - 1)};
      case Comparison::AtMost: return DateFacet{Kind::Days, std::nullopt, day(*d)};
      case Comparison::Equal: return DateFacet{Kind::Days, day(*d), day(*d)};
    }
  }
  if (const auto d = parse_calendar_date(text)) return DateFacet{Kind::Days, day(*d), day(*d)};
  static constexpr std::pair<std::string_view, Kind> kNamed[] = {
      {"today", Kind::Today},          {"yesterday", Kind::Yesterday}, {"this week", Kind::ThisWeek},
      {"last week", Kind::LastWeek},   {"this month", Kind::ThisMonth}, {"last month", Kind::LastMonth},
      {"this year", Kind::ThisYear},   {"last year", Kind::LastYear}};
  for (const auto& [name, kind] : kNamed)
    if (text == name) return DateFacet{kind, std::nullopt, std::nullopt};
  return std::nullopt;
}

std::vector<SearchWord> split_search_words(std::string_view text, bool colour_tags) {
  const std::vector<std::string> pieces = split_pieces(text);
  std::vector<SearchWord> words;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    // The operators count in capitals only. A term beside OR, or after NOT, stays a plain word,
    // because SearchFacets holds one value per category and has no place for such logic.
    const bool after_operator = i > 0 && (pieces[i - 1] == "OR" || pieces[i - 1] == "NOT");
    // The first colon splits the piece; later ones belong to the value. Key and value are lowered
    // in copies, so the pieces put in the word keep their case.
    const std::size_t colon = piece.find(':');
    std::optional<FacetValue> facet;
    std::size_t taken = 1;
    if (colon != std::string::npos) {
      const std::string key = lower(std::string_view(piece).substr(0, colon));
      const std::string value = lower(std::string_view(piece).substr(colon + 1));
      if (key == "kind") {
        if (auto kind = kind_facet(value)) facet = *kind;
      } else if (key == "size") {
        if (auto size = size_facet(value)) facet = *size;
      } else if (key == "tag" || key == "tags") {
        if (colour_tags)
          if (auto tag = tag_facet(value)) facet = *tag;
      } else if (key == "date" || key == "modified" || key == "datemodified") {
        // The value as written decides about quotes; its case does not matter.
        const std::string* next = i + 1 < pieces.size() ? &pieces[i + 1] : nullptr;
        if (auto date = date_term(value, next)) {
          facet = date->first;
          taken = date->second;
        }
      }
    }
    // The look-ahead starts after all the pieces the term took. In "date:this week OR cats" the
    // date takes two, finds "OR" at index 2 and is given up.
    if (facet && (after_operator || (i + taken < pieces.size() && pieces[i + taken] == "OR"))) {
      facet.reset();
      // Back to one piece, so that the second half of a given-up date is looked at as a word of
      // its own.
      taken = 1;
    }
    SearchWord word;
    word.facet = std::move(facet);
    for (std::size_t k = 0; k < taken; ++k) word.pieces.push_back(pieces[i + k]);
    words.push_back(std::move(word));
    // The loop adds the last step itself, so a two-piece date moves on by two in total.
    i += taken - 1;
  }
  return words;
}

// When a category is typed twice the later term wins: "kind:music kind:video" gives Videos. Both
// terms are still taken out of the plain text.
std::pair<SearchFacets, std::string> parse_search_facets(std::string_view text, bool colour_tags) {
  SearchFacets facets;
  std::string rest;
  for (const SearchWord& word : split_search_words(text, colour_tags)) {
    if (!word.facet) {
      for (const std::string& piece : word.pieces) {
        if (!rest.empty()) rest += ' ';
        rest += piece;
      }
      continue;
    }
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, KindFacet>) facets.kind = value;
          else if constexpr (std::is_same_v<T, DateFacet>) facets.date = value;
          else if constexpr (std::is_same_v<T, SizeFacet>) facets.size = value;
          else facets.tag = value;
        },
        *word.facet);
  }
  return {facets, rest};
}

namespace {

// The term of a named value; none for Any, custom ranges and sizes.
std::optional<std::string> option_term(const SearchOption& option) {
  // These tables are indexed by the numeric value of the enums, so their order must follow the
  // enum declarations. A null entry, or a value past the end of its table, yields no term.
  static constexpr const char* kKinds[] = {nullptr, "folder", "document", "picture", "music", "video"};
  static constexpr const char* kDates[] = {nullptr,     "today",      "yesterday", "this week", "last week",
                                           "this month", "last month", "this year", "last year"};
  static constexpr const char* kSizes[] = {nullptr, "empty", "tiny", "small", "medium", "large", "huge", "gigantic"};
  static constexpr const char* kTags[] = {"red", "orange", "yellow", "green", "blue", "purple", "gray"};
  return std::visit(
      [](const auto& value) -> std::optional<std::string> {
        using T = std::decay_t<decltype(value)>;
        const char* named = nullptr;
        const char* key = nullptr;
        if constexpr (std::is_same_v<T, KindFacet>) {
          key = "kind";
          if (const auto i = static_cast<std::size_t>(value); i < std::size(kKinds)) named = kKinds[i];
        } else if constexpr (std::is_same_v<T, DateFacet>) {
          key = "datemodified";
          if (const auto i = static_cast<std::size_t>(value.kind); i < std::size(kDates)) named = kDates[i];
        } else if constexpr (std::is_same_v<T, SizeFacet>) {
          key = "size";
          if (const auto i = static_cast<std::size_t>(value.kind); i < std::size(kSizes)) named = kSizes[i];
        } else {
          key = "tag";
          if (value && static_cast<std::size_t>(*value) < std::size(kTags)) named = kTags[static_cast<std::size_t>(*value)];
        }
        if (named == nullptr) return std::nullopt;
        // Two-word dates are written without quotes; date_term joins "datemodified:this" and
        // "week" again on reading.
        return std::string(key) + ":" + named;
      },
      option);
}

bool same_category(const FacetValue& facet, const SearchOption& option) {
  // Comparing indexes works only while FacetValue and SearchOption list their categories in the
  // same order; a change to one needs the same change in the other.
  return facet.index() == option.index();
}

}  // namespace

void apply_search_option(SearchFacets& facets, const SearchOption& option) {
  std::visit(
      [&facets](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, KindFacet>) facets.kind = value;
        else if constexpr (std::is_same_v<T, DateFacet>) facets.date = value;
        else if constexpr (std::is_same_v<T, SizeFacet>) facets.size = value;
        else facets.tag = value;
      },
      option);
}

std::string write_search_option_terms(std::string_view text, const SearchOption& option, bool colour_tags) {
  const std::optional<std::string> term = option_term(option);
  // goal starts as what the text means now and gets one category changed, while rest must come out
  // the same. Together they are the test for the candidates below.
  auto [goal, rest] = parse_search_facets(text, colour_tags);
  // A value with no term of its own (a custom date or size) can only clear its category.
  if (term) {
    apply_search_option(goal, option);
  } else {
    std::visit(
        [&goal](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          // A default-made value stands for an unset category, so for a custom range the goal is
          // the text without that category.
          apply_search_option(goal, T{});
        },
        option);
  }
  const std::vector<SearchWord> words = split_search_words(text, colour_tags);
  const auto of_category = [&](const SearchWord& w) { return w.facet && same_category(*w.facet, option); };
  const auto join = [](const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
      if (!out.empty()) out += ' ';
      out += piece;
    }
    return out;
  };
  // The words with the category's own left out, the term at position `at` (none: nowhere).
  const auto without_category = [&](std::optional<std::size_t> at) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < words.size(); ++i) {
      // The term goes in before the old word at that position is skipped, so it takes that word's
      // place: "cats kind:music dogs" becomes "cats kind:video dogs". An empty `at` equals no
      // index.
      if (at == i && term) pieces.push_back(*term);
      if (of_category(words[i])) continue;
      pieces.insert(pieces.end(), words[i].pieces.begin(), words[i].pieces.end());
    }
    return pieces;
  };
  std::vector<std::string> candidates;
  // One candidate for each old term's place, in text order, so a replaced term tends to stay where
  // the user typed it.
  for (std::size_t i = 0; i < words.size(); ++i)
    if (of_category(words[i])) candidates.push_back(join(without_category(i)));
  // The end is tried before the front, and the front helps when the text ends in an operator. For
  // "cats OR" the term at the end would be read as a plain word, but "kind:video cats OR" parses
  // as wanted.
  if (term) {
    std::vector<std::string> after = without_category(std::nullopt);
    after.push_back(*term);
    candidates.push_back(join(after));
    std::vector<std::string> before = without_category(std::nullopt);
    before.insert(before.begin(), *term);
    candidates.push_back(join(before));
  }
  for (const std::string& candidate : candidates)
    if (parse_search_facets(candidate, colour_tags) == std::pair{goal, rest}) return candidate;
  return std::string(text);
}

}  // namespace tw
