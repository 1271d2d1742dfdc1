/*
 * Checks how search text such as "kind:music size:>10mb report" is split into facets and remaining
 * words, how a chosen option is written back into that text, and how facets end up filtering
 * entries. The small builders make a SearchFacets with one field set, so expected values compare
 * as whole objects. The later tests turn date facets into spans of Unix seconds with
 * search_date_range, then narrow typed and chosen facets with FacetMatcher::combine. Dates are
 * resolved against a fixed "now" passed in, so results do not depend on the day the tests run.
 */
#include <gtest/gtest.h>

#include "tw-core/search/typed_facets.hpp"

namespace tw {
namespace {

// Upper end of a size span with no limit: "size:>=1k" is expected as 1024 to kMax, both included.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Gives days since 1970-01-01, or -1 for text that is no date. As -1 would also be the count for
// 31 December 1969, the tables keep clear of that day.
std::int64_t day_of(std::string_view text) { return parse_calendar_date(text).value_or(-1); }

// The bounds stay 0 for named sizes such as Tiny or Huge. They take part in the comparison with
// the parsed facets, so a parser leaving other numbers there would fail.
SearchFacets with_size(SizeFacet::Kind kind, std::uint64_t a = 0, std::uint64_t b = 0) {
  SearchFacets f;
  f.size = {kind, a, b};
  return f;
}

SearchFacets with_kind(KindFacet kind) {
  SearchFacets f;
  f.kind = kind;
  return f;
}

SearchFacets with_date(DateFacet date) {
  SearchFacets f;
  f.date = date;
  return f;
}

SearchFacets with_tag(ColourTag tag) {
  SearchFacets f;
  f.tag = tag;
  return f;
}

// Both days belong to the span, and a missing one leaves that side open. A single date is
// therefore written with the same day twice.
DateFacet days(std::optional<std::int64_t> from, std::optional<std::int64_t> until) {
  DateFacet d{DateFacet::Kind::Days, std::nullopt, std::nullopt};
  if (from) d.from = CalendarDay{*from};
  if (until) d.until = CalendarDay{*until};
  return d;
}

// Each typed text, what it restricts and the name text left to search.
TEST(TypedFacets, TermsAreTakenOutAndUnreadableOnesStayWords) {
  // Units are powers of 1024 and fractions are cut down: 1.5mb is 1572864 bytes, and 0.1k is
  // 102.4, kept as 102. Sizes that do not fit 64 bits stay words: 18446744073709551616 is 2^64,
  // and 17179869184g is 2^34 times 2^30, the same number. Since date spans include both ends,
  // ">2024-01-01" starts on 2 January and "<2024-01-01" ends on 31 December. A term next to OR or
  // after NOT also stays a word, because a facet narrows the whole search and cannot be one side
  // of an alternative.
  const struct {
    std::string_view text;
    SearchFacets facets;
    std::string_view rest;
  } cases[] = {
      {"kind:music report", with_kind(KindFacet::Audio), "report"},
      {"KIND:Folders", with_kind(KindFacet::Folders), ""},
      {"kind:songs", {}, "kind:songs"},
      {"a OR kind:music", {}, "a OR kind:music"},
      {"kind:music OR b", {}, "kind:music OR b"},
      {"NOT kind:music", {}, "NOT kind:music"},
      {"size:>10mb", with_size(SizeFacet::Kind::Larger, 10485760), ""},
      {"size:>=1k", with_size(SizeFacet::Kind::Between, 1024, kMax), ""},
      {"size:\u22651k", with_size(SizeFacet::Kind::Between, 1024, kMax), ""},
      {"size:<=0", with_size(SizeFacet::Kind::Between, 0, 0), ""},
      {"size:<2", with_size(SizeFacet::Kind::Smaller, 2), ""},
      {"size:1..2", with_size(SizeFacet::Kind::Between, 1, 2), ""},
      {"size:big", {}, "size:big"},
      {"size:1.5mb", with_size(SizeFacet::Kind::Between, 1572864, 1572864), ""},
      {"size:0.1k", with_size(SizeFacet::Kind::Between, 102, 102), ""},
      {"size:.5k x", {}, "size:.5k x"},
      {"size:1.2.3", {}, "size:1.2.3"},
      {"size:5tb", {}, "size:5tb"},
      {"size:1.1234567891k", {}, "size:1.1234567891k"},
      {"size:18446744073709551616", {}, "size:18446744073709551616"},
      {"size:17179869184g", {}, "size:17179869184g"},
      {"size:huge", with_size(SizeFacet::Kind::Huge), ""},
      {"size:1k size:tiny", with_size(SizeFacet::Kind::Tiny), ""},  // the later wins
      {"datemodified:this week notes", with_date({DateFacet::Kind::ThisWeek, std::nullopt, std::nullopt}), "notes"},
      {"modified:\"last month\" notes", with_date({DateFacet::Kind::LastMonth, std::nullopt, std::nullopt}), "notes"},
      {"date:\"this year\"", with_date({DateFacet::Kind::ThisYear, std::nullopt, std::nullopt}), ""},
      {"date:today", with_date({DateFacet::Kind::Today, std::nullopt, std::nullopt}), ""},
      {"date:this OR x", {}, "date:this OR x"},
      {"date:2024-02-29", with_date(days(day_of("2024-02-29"), day_of("2024-02-29"))), ""},
      {"date:2023-02-29", {}, "date:2023-02-29"},
      {"date:02/03/24", with_date(days(day_of("2024-02-03"), day_of("2024-02-03"))), ""},
      {"date:>2024-01-01", with_date(days(day_of("2024-01-02"), std::nullopt)), ""},
      {"date:<2024-01-01", with_date(days(std::nullopt, day_of("2023-12-31"))), ""},
      {"date:2024-01-01..2024-01-31", with_date(days(day_of("2024-01-01"), day_of("2024-01-31"))), ""},
      {"tag:grey photo", with_tag(ColourTag::Gray), "photo"},
      {"tag:pink", {}, "tag:pink"},
      {"  \"two words\"\u00a0 other:thing ", {}, "\"two words\" other:thing"},
  };
  for (const auto& c : cases) {
    // The second argument turns colour tags on, which the tag rows need.
    const auto [facets, rest] = parse_search_facets(c.text, true);
    EXPECT_EQ(facets, c.facets) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
  // Colour tags turned off: a tag term is a name.
  EXPECT_EQ(parse_search_facets("tag:red", false).second, "tag:red");
}

TEST(TypedFacets, ATwoWordDateTakesBothPiecesOfOneWord) {
  const auto words = split_search_words("a datemodified:Last Week b", true);
  // The words are indexed below, so a wrong count must end the test here.
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[1].pieces, (std::vector<std::string>{"datemodified:Last", "Week"}));
  EXPECT_EQ(words[1].facet, FacetValue(DateFacet{DateFacet::Kind::LastWeek, std::nullopt, std::nullopt}));
  EXPECT_FALSE(words[2].facet);
  // A date that cannot take its second piece leaves that piece a word of its own.
  const auto cut = split_search_words("date:this week OR x", true);
  // The four words are date:this, week, OR and x. "week" stands beside the operator and so cannot
  // join the date, and "date:this" alone names no period.
  ASSERT_EQ(cut.size(), 4u);
  EXPECT_FALSE(cut[0].facet);
  EXPECT_EQ(cut[1].pieces, std::vector<std::string>{"week"});
}

// Every Unicode White_Space character parts the words, line tabulation and next line too;
// inside quotes they are kept.
TEST(TypedFacets, WordsPartAtEveryWhiteSpaceCharacter) {
  for (const char* space : {" ", "\t", "\v", "\u0085", "\u00a0", "\u2003", "\u2028", "\u3000"}) {
    // Prints the space with its bytes escaped where needed, as most of these characters look alike
    // in a failure message.
    SCOPED_TRACE(::testing::PrintToString(std::string(space)));
    // The same character is used twice between words and twice inside the quotes, so one text
    // shows both that it parts words and that quotes protect it.
    const std::string text = std::string("kind:picture") + space + "report" + space + "\"a" + space + "b\"";
    const auto words = split_search_words(text, true);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].facet, FacetValue(KindFacet::Images));
    EXPECT_EQ(words[1].pieces, std::vector<std::string>{"report"});
    EXPECT_EQ(words[2].pieces, std::vector<std::string>{std::string("\"a") + space + "b\""});
  }
  // A zero-width space is no white space.
  EXPECT_EQ(split_search_words("a\u200bb", true).size(), 1u);
}

TEST(TypedFacets, CalendarDatesMustExist) {
  // Slashed dates are read as month, day, year, so 1/5/2024 is 5 January, day 19727. A two-digit
  // year 24 means 2024, while three or five digits are refused. 2000 was a leap year and 1900 was
  // not, hence the different answers for 29 February. Signs before month and day are accepted, as
  // in "2024-+1-+5".
  const struct {
    std::string_view text;
    std::int64_t days;
  } cases[] = {{"1970-01-01", 0},     {"1970-01-02", 1},   {"2000-03-01", 11017}, {"2000-02-29", 11016},
               {"1900-02-29", -1},    {"0000-01-01", -1},  {"12024-01-01", -1},   {"2024-13-01", -1},
               {"2024-+1-+5", 19727}, {"1/5/2024", 19727}, {"01/05/24", 19727},   {"1/5/124", -1},
               {"2024-1", -1},        {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(parse_calendar_date(c.text).value_or(-1), c.days) << c.text;
}

// A strip choice written into the text: the category's terms give way to the new one (at the
// first of them), an Any choice only takes them out, other words stay as written, and a text
// where no placement reads back as wanted stays as it was.
TEST(TypedFacets, AStripChoiceIsWrittenInPlaceOfItsCategory) {
  DateFacet today{DateFacet::Kind::Today, std::nullopt, std::nullopt};
  // With Documents chosen, "a kind:music b kind:folder" gets kind:document where kind:music stood
  // and loses kind:folder. A text without a term of the category gets the new one at its end. An
  // empty ColourTag option plays the part that Any plays for kinds. Spaces inside quotes survive
  // when a term is taken out.
  const struct {
    std::string_view text;
    SearchOption option;
    std::string_view written;
  } cases[] = {
      {"report", KindFacet::Images, "report kind:picture"},
      {"kind:music report", KindFacet::Videos, "kind:video report"},
      {"a kind:music b kind:folder", KindFacet::Documents, "a kind:document b"},
      {"kind:music  \"two  words\"", KindFacet::Any, "\"two  words\""},
      {"report", KindFacet::Any, "report"},
      {"report size:>10mb", SizeFacet{SizeFacet::Kind::Huge, 0, 0}, "report size:huge"},
      // A custom size or date has no term: the category's terms are only taken out.
      {"report size:>10mb", SizeFacet{SizeFacet::Kind::Larger, 5, 0}, "report"},
      {"size:1k report size:tiny", SizeFacet{SizeFacet::Kind::Between, 1, 9}, "report"},
      {"date:2024-01-01 report", DateFacet{DateFacet::Kind::Days, CalendarDay{3}, std::nullopt}, "report"},
      {"report datemodified:yesterday", today, "report datemodified:today"},
      {"report", std::optional<ColourTag>(ColourTag::Blue), "report tag:blue"},
      {"tag:red report", std::optional<ColourTag>(), "report"},
      // Beside an operator a term is a plain word: no placement reads back as wanted.
      {"OR", KindFacet::Images, "OR"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_search_option_terms(c.text, c.option, true), c.written) << c.text;
}

// Named periods are anchored at local midnights of the given time, in its own zone; a Sunday
// still belongs to the week that began on the Monday before, and last month crosses a year.
TEST(TypedFacets, DateValuesBecomeSpansOfLocalDays) {
  // A fixed offset has no daylight saving, so every local midnight exists and the expected seconds
  // are the same on any machine.
  GTimeZone* zone = g_time_zone_new_identifier("+02:00");
  ASSERT_NE(zone, nullptr);
  // Local midnight at the start of the given day, in Unix seconds. It borrows the zone, which must
  // stay alive until the table is built.
  const auto at = [zone](int y, int m, int d) {
    GDateTime* t = g_date_time_new(zone, y, m, d, 0, 0, 0);
    const std::int64_t s = g_date_time_to_unix(t);
    g_date_time_unref(t);
    return s;
  };
  // The lowest and highest values stand for a side without a limit.
  constexpr std::int64_t kOpenFrom = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kOpenUntil = std::numeric_limits<std::int64_t>::max();
  using K = DateFacet::Kind;
  // Spans include their start and exclude their end, so days up to 29 February 2024 end at
  // midnight of 1 March. Periods still running have an open end. 19 May 2024 is a Sunday and its
  // week starts on Monday the 13th. The 31 March row guards against stepping back a month by
  // keeping the day number, as there is no 31 February.
  const struct {
    int y, m, d;  // now, at 10:30 local time
    DateFacet date;
    std::int64_t from, until;
  } cases[] = {
      {2024, 5, 15, {K::Today, {}, {}}, at(2024, 5, 15), kOpenUntil},
      {2024, 5, 15, {K::Yesterday, {}, {}}, at(2024, 5, 14), at(2024, 5, 15)},
      {2024, 5, 15, {K::ThisWeek, {}, {}}, at(2024, 5, 13), kOpenUntil},
      {2024, 5, 19, {K::ThisWeek, {}, {}}, at(2024, 5, 13), kOpenUntil},
      {2024, 5, 13, {K::LastWeek, {}, {}}, at(2024, 5, 6), at(2024, 5, 13)},
      {2024, 5, 15, {K::ThisMonth, {}, {}}, at(2024, 5, 1), kOpenUntil},
      {2024, 1, 10, {K::LastMonth, {}, {}}, at(2023, 12, 1), at(2024, 1, 1)},
      {2024, 3, 31, {K::LastMonth, {}, {}}, at(2024, 2, 1), at(2024, 3, 1)},
      {2024, 5, 15, {K::ThisYear, {}, {}}, at(2024, 1, 1), kOpenUntil},
      {2024, 5, 15, {K::LastYear, {}, {}}, at(2023, 1, 1), at(2024, 1, 1)},
      {2024, 5, 15, days(day_of("2024-02-28"), day_of("2024-02-29")), at(2024, 2, 28), at(2024, 3, 1)},
      {2024, 5, 15, days(std::nullopt, day_of("2023-12-31")), kOpenFrom, at(2024, 1, 1)},
      {2024, 5, 15, days(day_of("2024-01-02"), std::nullopt), at(2024, 1, 2), kOpenUntil},
  };
  for (const auto& c : cases) {
    // Half past ten rather than midnight, so a span that kept the time of day would not match.
    GDateTime* now = g_date_time_new(zone, c.y, c.m, c.d, 10, 30, 0);
    const auto span = search_date_range(c.date, now);
    g_date_time_unref(now);
    ASSERT_TRUE(span.has_value()) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(span->first, c.from) << static_cast<int>(c.date.kind) << " on " << c.m << "-" << c.d;
    EXPECT_EQ(span->second, c.until) << static_cast<int>(c.date.kind) << " on " << c.m << "-" << c.d;
  }
  GDateTime* now = g_date_time_new(zone, 2024, 5, 15, 10, 30, 0);
  // A default facet restricts nothing and gives no span, which differs from a span that is empty.
  EXPECT_FALSE(search_date_range(DateFacet{}, now).has_value());
  g_date_time_unref(now);
  g_time_zone_unref(zone);
}

// The typed terms and the strip's choice narrow each other; disagreeing kinds or tags, or spans
// that do not meet, let nothing through.
TEST(TypedFacets, TypedAndChosenFacetsNarrowEachOther) {
  GDateTime* now = g_date_time_new_utc(2024, 5, 15, 10, 30, 0);
  // Builds an entry with just a name, a size and a modification time of 0. That time plays no part
  // in the size and kind checks, as their matchers have no date range.
  const auto file = [](std::uint64_t size, const char* name) {
    Entry e;
    e.name = name;
    e.size = size;
    e.modified = 0;
    return e;
  };
  const FacetMatcher sizes =
      FacetMatcher::combine(with_size(SizeFacet::Kind::Small), with_size(SizeFacet::Kind::Medium), now);
  ASSERT_TRUE(sizes.size.has_value());
  // Combining takes the higher start and the lower end. Small ends at 1048576 and Medium starts at
  // 1048577, so the result runs backwards. That inverted pair is how "no size fits" is kept, and
  // code reading the span must not assume first <= second.
  EXPECT_EQ(*sizes.size, (std::pair<std::uint64_t, std::uint64_t>{1048577, 1048576}));
  for (std::uint64_t size : {20000ull, 1048576ull, 1048577ull, 2000000ull})
    EXPECT_FALSE(sizes.matches(file(size, "a.bin"))) << size;

  // "Larger than 49" starts at 50, and together with 10 to 100 it leaves 50 to 100 with both ends
  // included. The four sizes below test each end from both sides.
  const FacetMatcher narrowed = FacetMatcher::combine(
      with_size(SizeFacet::Kind::Between, 10, 100), with_size(SizeFacet::Kind::Larger, 49), now);
  EXPECT_FALSE(narrowed.matches(file(49, "a.bin")));
  EXPECT_TRUE(narrowed.matches(file(50, "a.bin")));
  EXPECT_TRUE(narrowed.matches(file(100, "a.bin")));
  EXPECT_FALSE(narrowed.matches(file(101, "a.bin")));

  // Two different kinds cannot be stored in the one kind field, so a flag records the clash, and
  // it rejects files of either kind.
  const FacetMatcher clash = FacetMatcher::combine(with_kind(KindFacet::Audio), with_kind(KindFacet::Videos), now);
  EXPECT_TRUE(clash.kinds_clash);
  EXPECT_FALSE(clash.matches(file(10, "song.mp3")));
  EXPECT_FALSE(clash.matches(file(10, "film.mp4")));
  // Disagreeing tags raise the same flag as disagreeing kinds.
  EXPECT_TRUE(FacetMatcher::combine(with_tag(ColourTag::Red), with_tag(ColourTag::Blue), now).kinds_clash);

  // When one side names no kind, the other side's kind is taken without a clash, whichever side it
  // is.
  const FacetMatcher typed_kind = FacetMatcher::combine(with_kind(KindFacet::Audio), SearchFacets{}, now);
  EXPECT_EQ(typed_kind.kind, KindFacet::Audio);
  EXPECT_FALSE(typed_kind.kinds_clash);
  EXPECT_EQ(FacetMatcher::combine(SearchFacets{}, with_kind(KindFacet::Videos), now).kind, KindFacet::Videos);

  // Yesterday and this year meet in yesterday; yesterday and today meet nowhere.
  const DateFacet yesterday{DateFacet::Kind::Yesterday, std::nullopt, std::nullopt};
  const DateFacet today{DateFacet::Kind::Today, std::nullopt, std::nullopt};
  const auto y_span = search_date_range(yesterday, now);
  ASSERT_TRUE(y_span.has_value());
  // Yesterday lies wholly inside this year, so the narrowed span must equal yesterday's own span
  // exactly.
  EXPECT_EQ(FacetMatcher::combine(with_date(yesterday), with_date({DateFacet::Kind::ThisYear, {}, {}}), now).range,
            y_span);
  const FacetMatcher apart = FacetMatcher::combine(with_date(yesterday), with_date(today), now);
  ASSERT_TRUE(apart.range.has_value());
  // Yesterday ends at the midnight where today begins, so the higher start and the lower end are
  // the same moment. As the end is excluded, such a span holds nothing.
  EXPECT_GE(apart.range->first, apart.range->second);
  Entry recent = file(1, "a.txt");
  // The shared midnight itself is the time most likely to slip through if an end were compared
  // inclusively.
  recent.modified = y_span->second;
  EXPECT_FALSE(apart.matches(recent));
  g_date_time_unref(now);
}

}  // namespace
}  // namespace tw
