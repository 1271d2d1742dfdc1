// The palette's fuzzy matcher and ranking.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <format>
#include <random>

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
      // Ties: the adjacent step over an equal gap, the earlier of two equal gaps, the first of
      // two equal last cells.
      {"ab", "-axxxxxxxxxxxxxxab", 40, {16, 17}},
      {"ab", "xaxaxxb", 27, {1, 6}},
      {"b", "xxxxxxxxxxxxxbb", 4, {13}},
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

// A place's path is matched letter by letter like any text, 40 points below the same match on
// a title and without bold letters.
TEST(PaletteResults, APlacesPathMatchesAsAnySubsequence) {
  const PaletteEntry recent = entry(PaletteSection::RecentLocation, "Budget", "file:///home/u/Documents/Work/Budget",
                                    "/home/u/Documents/Work/Budget", PaletteTarget::Location);
  const PaletteEntry place = entry(PaletteSection::Place, "Music", "file:///home/u/Music", "/home/u/Music",
                                   PaletteTarget::Location);
  const struct {
    const char* query;
    const PaletteEntry& entry;
  } cases[] = {
      {"dwb", recent},      // d, w and b from three folders
      {"hmu", place},       // strewn over "/home/u/Music"
      {"work", recent},     // a run in the path
      {"docu wo", recent},  // two runs
  };
  for (const auto& c : cases) {
    const auto scored = score_palette_entry(c.query, 0, c.entry);
    ASSERT_TRUE(scored) << c.query;
    EXPECT_EQ(scored->score, palette_match_score(c.query, c.entry.detail)->score - 40) << c.query;
    EXPECT_TRUE(scored->match.positions.empty()) << c.query;
    const std::vector<PaletteEntry> entries{c.entry};
    EXPECT_EQ(palette_results(c.query, entries).size(), 1u) << c.query;
  }
  EXPECT_FALSE(score_palette_entry("mz", 0, place));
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

// The best score over every way of placing the folded query in the lowered candidate, from the
// closed form: each matched character 16 plus its bonus, minus min(first, 12), plus 20 for a
// neighbour and minus every skipped character otherwise.
std::int32_t placement_score(const std::vector<char32_t>& c, const Positions& p) {
  std::int32_t total = -std::int32_t(std::min<std::uint32_t>(p[0], 12));
  for (std::size_t i = 0; i < p.size(); ++i) {
    total += 16 + palette_char_bonus(c, p[i]);
    if (i > 0) total += p[i] == p[i - 1] + 1 ? 20 : -std::int32_t(p[i] - p[i - 1] - 1);
  }
  return total;
}

std::vector<char32_t> folded_query(std::string_view query) {
  std::vector<char32_t> q;
  for (char32_t ch : utf8_characters(query))
    if (!is_white_space(ch)) q.push_back(char32_t(g_unichar_tolower(ch)));
  return q;
}

std::optional<std::int32_t> best_placement(const std::vector<char32_t>& q, const std::vector<char32_t>& c) {
  std::vector<char32_t> f;
  for (char32_t ch : c) f.push_back(char32_t(g_unichar_tolower(ch)));
  std::optional<std::int32_t> best;
  Positions p;
  auto place = [&](auto& self, std::uint32_t from) -> void {
    if (p.size() == q.size()) {
      const std::int32_t s = placement_score(c, p);
      if (!best || s > *best) best = s;
      return;
    }
    for (std::uint32_t k = from; k < f.size(); ++k)
      if (f[k] == q[p.size()]) {
        p.push_back(k);
        self(self, k + 1);
        p.pop_back();
      }
  };
  place(place, 0);
  return best;
}

// Plain ASCII titles take a shorter road than the rest; both must agree with the closed form.
TEST(PaletteMatcher, AgreesWithEveryPlacement) {
  const std::vector<std::string> pieces = {
      "a", "b", "k", "i", "x", "A", "B", "K", "I", "X", " ", "-", "_", ".", "/", "(", "\t", "3",
      "\xC3\xA9",      // é
      "\xC3\x89",      // É
      "\xE2\x84\xAA",  // Kelvin sign, lowers to k
      "\xC4\xB0",      // capital I with dot, lowers to i
      "\xE2\x80\x83",  // em space
      std::string(1, '\0'), "\xFF"};
  const std::vector<std::string> query_pieces = {"a", "b", "k", "i", "x", "B", "K", " ", "-", "\xC3\xA9", "3"};
  std::mt19937 random(20261229);
  int matched = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string title, query;
    const int length = 1 + int(random() % 12);
    for (int i = 0; i < length; ++i) title += pieces[random() % (round % 3 == 0 ? 18 : pieces.size())];
    const int query_length = 1 + int(random() % 4);
    for (int i = 0; i < query_length; ++i) query += query_pieces[random() % query_pieces.size()];

    const auto match = palette_match_score(query, title);
    const std::vector<char32_t> c = utf8_characters(title);
    const std::vector<char32_t> q = folded_query(query);
    if (q.empty()) {
      ASSERT_TRUE(match);
      EXPECT_EQ(match->score, 0);
      continue;
    }
    const auto best = best_placement(q, c);
    ASSERT_EQ(match.has_value(), best.has_value()) << query << " / " << title;
    if (!match) continue;
    ++matched;
    EXPECT_EQ(match->score, *best) << query << " / " << title;
    ASSERT_EQ(match->positions.size(), q.size()) << query << " / " << title;
    for (std::size_t i = 0; i < q.size(); ++i) {
      ASSERT_LT(match->positions[i], c.size());
      EXPECT_EQ(char32_t(g_unichar_tolower(c[match->positions[i]])), q[i]) << query << " / " << title;
      if (i > 0) { EXPECT_LT(match->positions[i - 1], match->positions[i]); }
    }
    EXPECT_EQ(placement_score(c, match->positions), *best) << query << " / " << title;
  }
  EXPECT_GT(matched, 500);
}

// The ranked list against the plain road: score every entry, stable-sort them all, drop
// duplicates and cap.
std::vector<PaletteMatch> ranked_the_plain_way(std::string_view query, const std::vector<PaletteEntry>& entries) {
  std::vector<ScoredPaletteEntry> scored;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (auto s = score_palette_entry(query, std::uint32_t(i), entries[i])) scored.push_back(std::move(*s));
  sort_palette_candidates(scored);
  auto key = [](const PaletteEntry& e) {
    std::string t = e.target;
    if (e.target_kind == PaletteTarget::Location && t.ends_with('/')) t.pop_back();
    return std::pair{e.target_kind, t};
  };
  std::vector<PaletteMatch> out;
  for (ScoredPaletteEntry& s : scored) {
    if (out.size() == kPaletteResultLimit) break;
    if (std::ranges::none_of(out, [&](const PaletteMatch& m) { return key(m.entry) == key(s.match.entry); }))
      out.push_back(std::move(s.match));
  }
  return out;
}

TEST(PaletteResults, RankingMatchesScoringAndSortingEveryEntry) {
  const char* words[] = {"Copy", "Paste", "Move", "Folder", "Tab", "Window", "Sort", "Group",
                         "copy", "\xC3\x89" "dition", "\xE2\x84\xAA" "eep", "rename_all", "Show-Hidden"};
  std::mt19937 random(1229);
  std::vector<PaletteEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    PaletteEntry e;
    const int count = 1 + int(random() % 3);
    for (int w = 0; w < count; ++w) e.title += std::string(w ? " " : "") + words[random() % std::size(words)];
    if (i % 97 == 0) e.title += std::string(300, 'z') + "Tail";  // past the matched part
    if (i % 5 == 0) e.detail = words[random() % std::size(words)];
    e.section = PaletteSection(random() % 4);
    e.target_kind = PaletteTarget(random() % 3);
    // Few distinct targets, some written with a final slash: many rows are duplicates.
    const int target = int(random() % 60);
    e.target = i % 2 ? std::format("/t/{}", target) : std::format("/t/{}/", target);
    entries.push_back(std::move(e));
  }
  // The best-ranked rows for "zq" all lead to one place: the rows shown come from far down.
  for (int i = 0; i < 150; ++i) entries.push_back(entry(PaletteSection::Command, "Zq", "win.same"));
  for (int i = 0; i < 100; ++i)
    entries.push_back(entry(PaletteSection::Command, std::format("Zoq {}", i), std::format("win.zoq-{}", i)));
  const char* queries[] = {"c", "co", "cp", "copy", "p", "pt", "mf", "tab win", "TW", "sh", "e", "\xC3\xA9" "d",
                           "k", "keep", "ra", "z", "zt", "gr", "xq", "ozt", "tail", "o", "zq"};
  for (const char* query : queries) {
    const auto got = palette_results(query, entries);
    const auto want = ranked_the_plain_way(query, entries);
    ASSERT_EQ(got.size(), want.size()) << query;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].entry, want[i].entry) << query << " row " << i;
      EXPECT_EQ(got[i].positions, want[i].positions) << query << " row " << i;
    }
  }
}

}  // namespace
}  // namespace tw
