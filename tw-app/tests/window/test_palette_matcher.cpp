// The palette's fuzzy matcher and ranking.
#include <gtest/gtest.h>

#include <format>

#include "tw-app/window/command_palette/matcher.hpp"

namespace tw {
namespace {

using Positions = std::vector<std::uint32_t>;

TEST(PaletteMatcher, ScoresAndPositions) {
  struct Case {
    const char* query;
    const char* candidate;
    std::optional<std::int32_t> score;
    Positions positions;
  } cases[] = {
      {"nt", "New tab", 85, {0, 4}},
      {"NT", "New tab", 85, {0, 4}},
      {"cp", "Copy as path", 81, {0, 8}},
      {"ab", "AB", 84, {0, 1}},
      {"new tab", "New tab", std::nullopt, {0, 1, 2, 4, 5, 6}},
      {"b", "fooBar", 33, {3}},        // camel case: 16 - 3 + 20
      {"b", "foo-bar", 36, {4}},       // after a separator: 16 - 4 + 24
      {"b", "aaaaaaaaaaaaaaaab", 4, {16}},  // the start penalty stops at 12
      {"i", "\xC4\xB0x", 48, {0}},     // capital I with dot lowers to i
      {"zz", "z", std::nullopt, {}},
      {"xyz", "New tab", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto match = palette_match_score(c.query, c.candidate);
    if (!c.score && c.positions.empty()) {
      EXPECT_FALSE(match) << c.query << " / " << c.candidate;
      continue;
    }
    ASSERT_TRUE(match) << c.query << " / " << c.candidate;
    if (c.score) { EXPECT_EQ(match->score, *c.score) << c.query << " / " << c.candidate; }
    EXPECT_EQ(match->positions, c.positions) << c.query << " / " << c.candidate;
  }
  // Internal spaces drop out of the query.
  EXPECT_EQ(palette_match_score("new tab", "New tab")->score,
            palette_match_score("newtab", "New tab")->score);
  auto empty = palette_match_score(" \t", "anything");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->score, 0);
  EXPECT_TRUE(empty->positions.empty());
}

TEST(PaletteMatcher, LengthLimits) {
  const std::string long_query(65, 'a');
  const std::string many_a(300, 'a');
  EXPECT_FALSE(palette_match_score(long_query, many_a));
  EXPECT_TRUE(palette_match_score(std::string(64, 'a'), many_a));
  // Only the first 256 characters take part.
  std::string title(256, 'x');
  title += "q";
  EXPECT_FALSE(palette_match_score("q", title));
  EXPECT_FALSE(palette_match_score(std::string(10, 'x') + "q", title));
  // Multi-byte characters count as one each.
  std::string wide;
  for (int i = 0; i < 255; ++i) wide += "\xC3\xA9";  // é
  wide += "q";
  EXPECT_EQ(palette_match_score("q", wide)->positions, Positions{255});
}

TEST(PaletteMatcher, CharacterBonus) {
  const std::u32string text = U"ab-Cd eF..g";
  const int expected[] = {32, 0, 0, 24, 0, 0, 24, 20, 0, 0, 24};
  for (std::size_t k = 0; k < text.size(); ++k)
    EXPECT_EQ(palette_char_bonus(std::span(text.data(), text.size()), k), expected[k]) << k;
}

PaletteEntry entry(PaletteSection section, std::string title, std::string target = {},
                   std::string detail = {}, PaletteTarget kind = PaletteTarget::Action) {
  PaletteEntry e;
  e.section = section;
  e.title = std::move(title);
  e.target = target.empty() ? e.title : std::move(target);
  e.detail = std::move(detail);
  e.target_kind = kind;
  return e;
}

TEST(PaletteResults, DetailMatchesScoreLessAndShowNoBold) {
  const PaletteEntry command = entry(PaletteSection::Command, "Refresh", "win.refresh", "Navigation");
  auto on_title = score_palette_entry("re", 0, command);
  auto on_detail = score_palette_entry("nav", 3, command);
  ASSERT_TRUE(on_title && on_detail);
  EXPECT_EQ(on_detail->score, palette_match_score("nav", "Navigation")->score - 40);
  EXPECT_TRUE(on_detail->match.positions.empty());
  EXPECT_EQ(on_detail->index, 3u);
  EXPECT_EQ(on_detail->match.entry, command);
  EXPECT_FALSE(score_palette_entry("zzz", 0, command));
}

TEST(PaletteResults, DefaultListOrderTiesDuplicatesAndCap) {
  std::vector<PaletteEntry> entries;
  for (int i = 0; i < 7; ++i)
    entries.push_back(entry(PaletteSection::RecentLocation, std::format("recent {}", i),
                            std::format("/r/{}", i), {}, PaletteTarget::Location));
  entries.push_back(entry(PaletteSection::Place, "place", "/p", {}, PaletteTarget::Location));
  entries.push_back(entry(PaletteSection::Command, "Copy", "win.copy"));
  entries.push_back(entry(PaletteSection::Command, "Cut", "win.cut"));
  auto defaults = palette_results("  ", entries);
  ASSERT_EQ(defaults.size(), 7u);
  EXPECT_EQ(defaults[4].entry.title, "recent 4");
  EXPECT_EQ(defaults[5].entry.title, "Copy");
  EXPECT_EQ(defaults[6].entry.title, "Cut");

  // Equal scores: shorter title, then lower section, then list order.
  std::vector<PaletteEntry> ties = {
      entry(PaletteSection::Command, "Gx", "win.a"),
      entry(PaletteSection::Place, "Gy", "/gy", {}, PaletteTarget::Location),
      entry(PaletteSection::Command, "Gz", "win.b"),
      entry(PaletteSection::Command, "G", "win.c"),
      entry(PaletteSection::Command, "Gxx", "win.d"),
  };
  auto ranked = palette_results("g", ties);
  std::vector<std::string> order;
  for (const auto& r : ranked) order.push_back(r.entry.target);
  EXPECT_EQ(order, (std::vector<std::string>{"win.c", "/gy", "win.a", "win.b", "win.d"}));

  // A place listed twice, once with a final slash, shows once (the better-ranked one).
  std::vector<PaletteEntry> places = {
      entry(PaletteSection::Place, "Documents", "/home/u/Documents/", {}, PaletteTarget::Location),
      entry(PaletteSection::RecentLocation, "Documents", "/home/u/Documents", {}, PaletteTarget::Location),
      entry(PaletteSection::Command, "Documents", "/home/u/Documents", {}, PaletteTarget::Action),
  };
  auto deduped = palette_results("doc", places);
  ASSERT_EQ(deduped.size(), 2u);
  EXPECT_EQ(deduped[0].entry.section, PaletteSection::RecentLocation);
  EXPECT_EQ(deduped[1].entry.target_kind, PaletteTarget::Action);
  EXPECT_EQ(deduped[0].positions, (Positions{0, 1, 2}));

  std::vector<PaletteEntry> many;
  for (int i = 0; i < 80; ++i)
    many.push_back(entry(PaletteSection::Command, std::format("Item {}", i), std::format("win.i{}", i)));
  EXPECT_EQ(palette_results("item", many).size(), 50u);
}

}  // namespace
}  // namespace tw
