// The words of the Settings search: folded endings, synonyms that make two words one term, and
// which texts of a setting each kind of term is looked for in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-app/settings_page/search_query.hpp"

namespace tw {
namespace {

// Folded tokens are keys for comparison and need not be real words: "themes" and "theme" both
// become "them", so singular and plural meet. The rows also pin words that must stay whole, such
// as "address", "spacing" and "nothing", while "watching" does lose its ending.
TEST(SettingsQuery, WordsAreCutLowerCasedAndTheirEndingsFolded) {
  const struct {
    const char* text;
    // Expected in reading order with repeats kept, so "files file" gives "fil" twice.
    std::vector<std::string> tokens;
  } cases[] = {
      {"themes theme", {"them", "them"}},
      {"Previews", {"preview"}},
      {"copies", {"copy"}},
      {"address", {"address"}},
      {"files file", {"fil", "fil"}},
      {"settings spacing nothing", {"settings", "spacing", "nothing"}},
      {"opened watching", {"open", "watch"}},
      {"ties bus", {"tie", "bus"}},  // too short a stem for the first ending
      {"Dark-mode, 2 panes!", {"dark", "mod", "2", "pan"}},
      {"Größe Ordner", {"größ", "ordner"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(search_tokens(c.text), c.tokens) << c.text;
}

// A known pair counts as one term wherever it stands in the query, so "tabs dark mode" gives 2.
// Other neighbours stay apart, and a repeated word is counted again: "side by side" gives 3.
TEST(SettingsQuery, TwoWordsOfASynonymAreOneTerm) {
  const struct {
    const char* text;
    std::size_t terms;
  } cases[] = {
      {"dark mode", 1},
      {"dark mode tabs", 2},
      {"tabs dark mode", 2},
      {"side by side", 3},
      {"split view", 2},
      {"   ", 0},
      {"", 0},
      {"Open   With", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_search_query(c.text).terms.size(), c.terms) << c.text;
  const SearchQuery dark = parse_search_query("Dark mode");
  // Fatal on purpose, because the checks below index the first term.
  ASSERT_EQ(dark.terms.size(), 1u);
  // The words keep their endings ("mode"), while the phrases hold the folded form ("mod"), with
  // the typed phrase first.
  EXPECT_EQ(dark.terms[0].words, (std::vector<std::string>{"dark", "mode"}));
  EXPECT_EQ(dark.terms[0].phrases.front(), (std::vector<std::string>{"dark", "mod"}));
  EXPECT_FALSE(dark.names_only);
}

// For "dark mode", "night theme" counts in a name but not in a description, whereas the typed
// words may be split between the two. Every term has to be found: "hidden folder" matches across
// name and description, but "hidden zip" fails on its second term.
TEST(SettingsQuery, SynonymsAreFoundInNamesAndWordsAlsoInDescriptions) {
  const struct {
    const char* query;
    bool names_only;
    std::vector<std::string> names;
    std::string description;
    // A query without terms is Neutral, which is distinct from NotMatched.
    MatchOutcome outcome;
  } cases[] = {
      {"dark mode", false, {"Use a night theme"}, "", MatchOutcome::Matched},
      {"dark mode", false, {"Dark windows"}, "", MatchOutcome::Matched},
      {"dark mode", false, {"Window mode"}, "Makes everything dark.", MatchOutcome::Matched},
      {"dark mode", false, {"Mode of the light"}, "", MatchOutcome::NotMatched},
      {"dark mode", false, {"Colours"}, "A night theme for the evening.", MatchOutcome::NotMatched},
      {"colour", false, {"Accent color"}, "", MatchOutcome::Matched},
      {"color", false, {"Accent colour"}, "", MatchOutcome::Matched},
      {"theme", false, {"Colour scheme"}, "", MatchOutcome::Matched},
      {"previews", false, {"Show preview pane"}, "", MatchOutcome::Matched},
      {"previews", false, {"Thumbnails in lists"}, "", MatchOutcome::Matched},
      {"folder", false, {"Hidden items"}, "Shown in every folder.", MatchOutcome::Matched},
      {"folder", true, {"Hidden items"}, "Shown in every folder.", MatchOutcome::NotMatched},
      {"hidden folder",
       false,
       {"Hidden items", "Advanced"},
       "Shown in every folder.",
       MatchOutcome::Matched},
      {"hidden zip", false, {"Hidden items"}, "Shown in every folder.", MatchOutcome::NotMatched},
      {"ADV", false, {"Hidden items", "", "Advanced"}, "", MatchOutcome::Matched},
      {"", false, {"Anything"}, "", MatchOutcome::Neutral},
      {"  ", false, {"Anything"}, "", MatchOutcome::Neutral},
  };
  for (const auto& c : cases) {
    // Reads the first name, so each row needs at least one.
    SCOPED_TRACE(std::string(c.query) + " / " + c.names.front());
    SearchQuery query = parse_search_query(c.query);
    // Set after parsing, which takes only the text and leaves the flag false.
    query.names_only = c.names_only;
    EXPECT_EQ(match_search_texts(query, c.names, {c.description}), c.outcome);
  }
}

// Only 1 takes the singular, zero has its own wording, and 1000 is written without a separator.
TEST(SettingsQuery, TheCountSaysHowManySettingsMatch) {
  const std::pair<std::size_t, const char*> cases[] = {
      {0, "No matching settings"},
      {1, "1 matching setting"},
      {2, "2 matching settings"},
      {1000, "1000 matching settings"},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(search_count_text(count), text);
}

}  // namespace
}  // namespace tw
