/*
 * Checks which items a FilterState lets through for typed text, facets and chooser restrictions. A
 * test changes the state with its setters and then asks about freshly made entries. A later set
 * call replaces what the earlier one of its kind set, so the order of calls matters. The switch
 * for extensions as word starts belongs to no state, so the test that turns it on also turns it
 * off.
 */
#include "tw-app/folder_view/filter.hpp"

#include "support.hpp"

namespace tw {
namespace {

// Taking the entry by value lets a caller go on using its own copy while this one is moved into
// the item. The answer is read before the item's reference is dropped.
bool passes(FilterState& state, Entry e) {
  TwFileItem* item = file_item::create(std::move(e));
  bool ok = state.accepts(item);
  g_object_unref(item);
  return ok;
}

TEST(Filter, WordsAndExtensions) {
  FilterState state;
  state.set_text("doc");
  // While the switch is off, the start of an extension does not count as the start of a word:
  // "doc" fails on report.docx, but the whole extension "docx" matches.
  EXPECT_FALSE(passes(state, test::file_entry("report.docx")));
  state.set_text("docx");
  EXPECT_TRUE(passes(state, test::file_entry("report.docx")));
  state.set_text(".docx");
  EXPECT_TRUE(passes(state, test::file_entry("Report.DOCX")));
  set_extension_word_starts(true);
  state.set_text("doc");
  EXPECT_TRUE(passes(state, test::file_entry("report.docx")));
  set_extension_word_starts(false);
  state.set_text("2.0");
  EXPECT_TRUE(passes(state, test::file_entry("Version 2.0")));
  state.set_text("RÉSUMÉ");
  EXPECT_TRUE(passes(state, test::file_entry("Résumé.txt")));
  state.set_text("resume");
  // Case is folded but accents are not, so "RÉSUMÉ" found this name and the plain "resume" does
  // not.
  EXPECT_FALSE(passes(state, test::file_entry("Résumé.txt")));
  EXPECT_FALSE(state.set_text("resume")) << "the same text changes nothing";
  state.set_text("*.txt");
  EXPECT_TRUE(passes(state, test::file_entry("notes.txt")));
  EXPECT_FALSE(passes(state, test::file_entry("notes.md")));
  // notes.txt fails the ext side, so the pass has to come from the name side of the OR.
  state.set_text("ext:*.md OR name:~<note");
  EXPECT_TRUE(passes(state, test::file_entry("notes.txt")));
  state.set_text("NOT notes");
  EXPECT_FALSE(passes(state, test::file_entry("notes.txt")));
}

TEST(Filter, LongWildcardsStayLinear) {
  FilterState state;
  // A pattern that backtracking matchers take exponential time over.
  std::string pattern;
  // The name below is 5000 times "a" and holds no "b", so no split of it among the stars can
  // match.
  for (int i = 0; i < 200; ++i) pattern += "*a";
  pattern += "b";
  state.set_text(pattern);
  EXPECT_FALSE(passes(state, test::file_entry(std::string(5000, 'a'))));
  // An over-long pattern is a pattern still; one that needs more characters than a name has
  // refuses it before any work.
  state.set_text(std::string(600, '*'));
  // Each star may match nothing, so 600 of them fit a name of eight characters.
  EXPECT_TRUE(passes(state, test::file_entry("anything")));
  // Each question mark takes exactly one character: eight are too few for 600, and 600 are just
  // enough.
  state.set_text(std::string(600, '?'));
  EXPECT_FALSE(passes(state, test::file_entry("anything")));
  EXPECT_TRUE(passes(state, test::file_entry(std::string(600, 'n'))));
}

TEST(Filter, FacetsCombineAndClash) {
  FilterState state;
  SearchFacets chosen;
  chosen.size = {SizeFacet::Kind::Tiny};
  state.set_facets(chosen, {});
  EXPECT_TRUE(passes(state, test::file_entry("a", 16382)));
  EXPECT_FALSE(passes(state, test::file_entry("a", 16383)));
  EXPECT_FALSE(passes(state, test::file_entry("d", 0, true))) << "folders fail size facets";
  // A range whose lower end is above its upper end holds nothing. Were the ends swapped to 4 and
  // 5, the size 5 would pass.
  chosen.size = {SizeFacet::Kind::Between, 5, 4};
  state.set_facets(chosen, {});
  EXPECT_FALSE(passes(state, test::file_entry("a", 5)));
  SearchFacets images;
  images.kind = KindFacet::Images;
  SearchFacets videos;
  videos.kind = KindFacet::Videos;
  // An item has to meet both sets of facets, so two different kinds leave nothing, while the same
  // kind twice acts as one.
  state.set_facets(images, videos);
  EXPECT_FALSE(passes(state, test::file_entry("x.png")));
  state.set_facets(images, images);
  EXPECT_TRUE(passes(state, test::file_entry("x.png")));
  EXPECT_FALSE(state.set_facets(images, images));

  SearchFacets today;
  today.date = {DateFacet::Kind::Today};
  state.set_facets(today, {});
  Entry future = test::file_entry("f.txt");
  // This puts the time thirty days ahead; Today has no upper end that would shut it out.
  future.modified = g_get_real_time() / G_USEC_PER_SEC + 86400 * 30;
  EXPECT_TRUE(passes(state, future));
  Entry undated = test::file_entry("u.txt");
  undated.modified.reset();
  EXPECT_FALSE(passes(state, undated));
}

TEST(Filter, ChooserRestrictions) {
  FilterState state;
  state.set_chooser({true, std::nullopt});
  EXPECT_TRUE(passes(state, test::file_entry("d", 0, true)));
  EXPECT_FALSE(passes(state, test::file_entry("a.txt")));
  state.set_chooser({false, FileFilter{"Text", {{FilterPattern::Kind::Glob, "*.TXT"}}}});
  EXPECT_TRUE(passes(state, test::file_entry("a.txt")));
  EXPECT_FALSE(passes(state, test::file_entry("a.md")));
  // An empty pattern list matches no file; it does not mean that the chooser is unrestricted.
  state.set_chooser({false, FileFilter{"None", {}}});
  EXPECT_FALSE(passes(state, test::file_entry("a.txt")));
  // Another program's globs take any case, in names of ASCII and of other letters alike.
  const struct {
    const char* glob;
    const char* name;
    bool passes;
  } globs[] = {
      {"*.TXT", "Ärger.txt", true},        {"*.TXT", "notes.txt.bak", false},
      {"über*", "ÜBERSICHT.png", true},    {"über*", "uber.png", false},
      {"*.[bB][mM][pP]", "Scan.BMP", true}, {"*.[bB][mM][pP]", "scän.bmp", true},
      {"scan-??.*", "SCAN-01.jpeg", true}, {"scan-??.*", "scan-1.jpeg", false},
      {"*ß", "STRASSE", false},            {"*ß", "Fuß", true},
  };
  // Case is matched letter for letter: "*ß" does not take the SS of STRASSE, and "über*" does not
  // take a plain u.
  for (const auto& c : globs) {
    state.set_chooser({false, FileFilter{"Mixed", {{FilterPattern::Kind::Glob, c.glob}}}});
    EXPECT_EQ(passes(state, test::file_entry(c.name)), c.passes) << c.glob << " " << c.name;
  }
  // A long glob is a glob like any other: the list shows what the name field accepts.
  const std::string long_name = std::string(600, 'r') + ".txt";
  state.set_chooser({false, FileFilter{"Long", {{FilterPattern::Kind::Glob, std::string(600, 'R') + ".*"}}}});
  EXPECT_TRUE(passes(state, test::file_entry(long_name)));
  EXPECT_FALSE(passes(state, test::file_entry("r.txt")));
}

}  // namespace
}  // namespace tw
