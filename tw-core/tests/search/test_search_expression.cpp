/*
 * Checks a search from its typed text to its answer: parsing, matching against names and file
 * texts, and the words picked for highlighting. A parsed expression is a list of clauses that must
 * all hold, each a list of terms of which one must hold, and render() turns it into a short string
 * for the tables to compare. The plain expression and its compiled form have to agree. The
 * SearchableText tests write real files, because what may be read depends on the disk as well as
 * on the entry.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/search/search_expression.hpp"

namespace tw {
namespace {

// The parser takes its case folding as a callback; this one lowers letters, which is why the
// expected terms are in lower case.
SearchExpression parse(std::string_view text) {
  return SearchExpression::parse(text, [](std::string_view s) { return lowercase_text(s); });
}

// Clauses as "{a,!b}" groups: "w:" a wildcard word, "ext:" an extension, "name" followed by the
// test (~ contains, = equals, < begins, > ends, * wildcard) for a name term, "!" a negated term.
std::string render(const std::vector<Clause>& clauses) {
  std::string out;
  for (const Clause& clause : clauses) {
    if (!out.empty()) out += ' ';
    out += '{';
    for (std::size_t i = 0; i < clause.size(); ++i) {
      const Term& t = clause[i];
      if (i > 0) out += ',';
      if (t.negated) out += '!';
      switch (t.test.kind) {
        case TermTest::Kind::Word: break;
        case TermTest::Kind::Wildcard: out += "w:"; break;
        case TermTest::Kind::Extension: out += "ext:"; break;
        case TermTest::Kind::Name:
          out += "name";
          // The enumerator's number picks the character, so the name tests have to be declared in
          // the order contains, equals, begins, ends, wildcard.
          out += "~=<>*"[static_cast<int>(t.test.name)];
          out += ':';
          break;
      }
      out += t.test.text;
    }
    out += '}';
  }
  return out;
}

std::string render(const SearchExpression& e) { return render(e.clauses); }

struct ParseCase {
  std::string text;
  std::string clauses;
};

TEST(SearchExpressionParse, OperatorsGroupsAndProperties) {
  // AND, OR and a plain space have equal rank and apply from left to right: "a b OR c" is (a b) OR
  // c and spreads to {a,c} {b,c}, while "a OR b c" is (a OR b) c. NOT over a group flips each term
  // and swaps and with or. Equal terms and clauses are kept once, but order counts, so {a,b} and
  // {b,a} both stay. A property without a usable value leaves no term.
  const ParseCase cases[] = {
      {"report 2024", "{report} {2024}"},
      {"report AND 2024", "{report} {2024}"},
      {"report OR 2024", "{report,2024}"},
      {"a b OR c", "{a,c} {b,c}"},
      {"a OR b c", "{a,b} {c}"},
      {"NOT (a OR b)", "{!a} {!b}"},
      {"NOT (a b)", "{!a,!b}"},
      {"NOT NOT a", "{a}"},
      {"or", "{or}"},
      {"\"OR\"", "{or}"},
      {"OR", ""},
      {"OR a", "{a}"},
      {"", ""},
      {"name:(a b)", "{name~:a} {name~:b}"},
      {"name: (a)", "{a}"},
      {"name:\"two words\"", "{name~:two words}"},
      {"\"name:x\"", "{name:x}"},
      {"NAME:x", "{name:x}"},
      {"other:x", "{other:x}"},
      {"ext:*.TXT", "{ext:txt}"},
      {"ext:-txt", "{!ext:txt}"},
      {"ext:*", ""},
      {"ext:.", ""},
      {"fileext:~!md", "{!ext:md}"},
      {"ext:(md txt)", "{ext:md} {ext:txt}"},
      {"ext:(md OR name:x)", "{ext:md,name~:x}"},
      {"a*b", "{w:a*b}"},
      {"\"a*b\"", "{a*b}"},
      {"x\"a b\"*", "{xa b*}"},
      {"\"say \"\"hi\"\"\"", "{say \"hi\"}"},
      {"\"\"", ""},
      {"\"open", "{open}"},
      {"name:<>x", "{!name=:x}"},
      {"name:\u2260x", "{!name=:x}"},
      {"name:~<x", "{name<:x}"},
      {"name:~>x", "{name>:x}"},
      {"name:~=x", "{name~:x}"},
      {"name:~=x*", "{name*:x*}"},
      {"name:~~x", "{name~:x}"},
      {"name:~!x", "{!name~:x}"},
      {"name:-x", "{!name=:x}"},
      {"name:~x", "{name*:x}"},
      {"name:=x", "{name=:x}"},
      {"name:x?", "{name*:x?}"},
      {"name:\"x?\"", "{name~:x?}"},
      {"file:=A", "{name=:a}"},
      {"filename:~", ""},
      {"name:", ""},
      {"a\x1f" "b", "{a} {b}"},
      {"a\u00a0b\u3000c", "{a} {b} {c}"},
      {"a(b)c", "{a} {b} {c}"},
      {"(a OR b", "{a,b}"},
      {"a ) b", "{a} {b}"},
      {"a a", "{a}"},
      {"a OR a", "{a}"},
      {"(a OR b) (b OR a) (a OR b)", "{a,b} {b,a}"},
      {"NOT ext:* a", "{!a}"},
      {"NOT OR a", "{!a}"},
      {"-a", "{-a}"},  // a dash negates only a property value
      {"name:-a", "{!name=:a}"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(render(parse(c.text)), c.clauses) << c.text;
}

TEST(SearchExpressionParse, KeepsNoMoreThanTheBounds) {
  std::string many;
  // The words differ because equal clauses would merge into one and never reach the bound.
  for (int i = 0; i < 70; ++i) many += "w" + std::to_string(i) + " ";
  EXPECT_EQ(parse(many).clauses.size(), kMaxClauses);

  std::string wide = "w0";
  for (int i = 1; i < 70; ++i) wide += " OR w" + std::to_string(i);
  const SearchExpression one = parse(wide);
  ASSERT_EQ(one.clauses.size(), 1u);
  EXPECT_EQ(one.clauses[0].size(), kMaxClauseTerms);

  // The or of ten clauses with ten clauses: the first six on the left with all ten on the right,
  // then the seventh with the first four.
  std::string left;
  std::string right;
  for (int i = 0; i < 10; ++i) {
    left += " a" + std::to_string(i);
    right += " b" + std::to_string(i);
  }
  // Unbounded, the product has 100 clauses, clause n being a(n / 10) with b(n % 10): 59 gives a5
  // and b9, 63 gives a6 and b3.
  const SearchExpression product = parse("(" + left + ") OR (" + right + ")");
  ASSERT_EQ(product.clauses.size(), 64u);
  EXPECT_EQ(render({product.clauses[59]}), "{a5,b9}");
  EXPECT_EQ(render({product.clauses[60]}), "{a6,b0}");
  EXPECT_EQ(render({product.clauses[63]}), "{a6,b3}");

  // The negation of seven clauses of two terms: the first 64 of 128, the last choice fastest.
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += " (a" + std::to_string(i) + " OR b" + std::to_string(i) + ")";
  const SearchExpression negated = parse("NOT (" + seven + ")");
  ASSERT_EQ(negated.clauses.size(), 64u);
  EXPECT_EQ(render({negated.clauses[0]}), "{!a0,!a1,!a2,!a3,!a4,!a5,!a6}");
  EXPECT_EQ(render({negated.clauses[1]}), "{!a0,!a1,!a2,!a3,!a4,!a5,!b6}");
  // Read the index as seven bits, a0 first, with 0 for a and 1 for b: 63 is 0111111, so a0 stays
  // and the other six are b.
  EXPECT_EQ(render({negated.clauses[63]}), "{!a0,!b1,!b2,!b3,!b4,!b5,!b6}");
}

TEST(SearchExpressionParse, DropsTokensPastTheBound) {
  std::string text;
  // One token fewer than the bound is spent on operators that yield no term. x is then the last
  // token kept and y falls away.
  for (std::size_t i = 0; i + 1 < kMaxSearchTokens; ++i) text += "OR ";
  EXPECT_EQ(render(parse(text + "x y")), "{x}");
  // Operators by the million end as soon as the bound is reached.
  std::string hostile = "(a OR b OR c)";
  while (hostile.size() < 1000000) hostile += " OR x";
  EXPECT_EQ(render(parse(hostile)), "{a,b,c,x}");
}

TEST(SearchExpressionParse, DeepNestingSkipsTheInnermostGroup) {
  // 32 levels open; the 33rd opening is skipped and its closing consumed, so b still belongs to
  // the outermost group that NOT negates.
  const std::string text = "NOT " + std::string(33, '(') + "a" + std::string(32, ')') + " b)";
  // 33 openings meet 32 closings, then b and the last closing. Were the skipped group's closing
  // counted as a real one, all 32 levels would be closed before b and the result would be {!a}
  // {b}.
  EXPECT_EQ(render(parse(text)), "{!a,!b}");
  // Deeper still, as deep as the token bound allows, never recurses past the depth bound.
  const std::string deep =
      std::string(kMaxSearchTokens / 2 - 1, '(') + "a" + std::string(kMaxSearchTokens / 2 - 1, ')');
  // The text has 2 * (bound / 2 - 1) + 1 tokens, fewer than the bound, so it is the depth and not
  // the token count that is tested.
  EXPECT_EQ(render(parse(deep)), "{a}");
}

TEST(SearchExpressionParse, ExtensionsFlagStartsClear) {
  // A word found only in a name's extension does not match unless the flag is set; the parser
  // leaves it off and the caller turns it on.
  SearchExpression e = parse("tx");
  EXPECT_FALSE(e.extensions);
  EXPECT_FALSE(e.matches("notes.txt"));
  e.extensions = true;
  EXPECT_TRUE(e.matches("notes.txt"));
}

struct MatchCase {
  std::string text;
  std::string name;
  bool expected;
};

TEST(SearchExpressionMatches, NamesAgainstTerms) {
  // "xt" does not match notes.txt because it lies wholly inside the extension, while ".txt" with
  // its dot does. ext: looks at the last extension, so gz fits a.tar.gz and tar does not, and the
  // name .txt has no extension at all. An expression with no clauses accepts any name.
  const MatchCase cases[] = {
      {"name:~<rep", "report.txt", true},
      {"name:-report.txt", "report.txt", false},
      {"name:-report.txt", "other.txt", true},
      {"name:~*.txt", "a.txt", true},
      {"name:~*.txt", "a.txt.bak", false},
      {"name:~>.txt", "a.txt", true},
      {"name:=a.txt", "a.txt", true},
      {"name:=a", "a.txt", false},
      {"name:x", "xylophone.txt", true},
      {"ext:txt", "a.txt", true},
      {"ext:txt", ".txt", false},
      {"ext:t?t", "a.txt", true},
      {"ext:gz", "a.tar.gz", true},
      {"ext:backup123", "photo.backup123", true},
      {"ext:tar", "a.tar.gz", false},
      {"re*t", "report.txt", true},
      {"x?", "notes.txt", false},
      {"xt", "notes.txt", false},
      {"not", "notes.txt", true},
      {".txt", "notes.txt", true},
      {"NOT report", "report.txt", false},
      {"report OR memo", "memo.txt", true},
      {"report memo", "memo.txt", false},
      {"", "anything", true},
      {"OR", "anything", true},
      {"RÉSUMÉ", "résumé.txt", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(parse(c.text).matches(c.name), c.expected) << c.text << " / " << c.name;
    // Compiled once for many names, the expression answers the same.
    EXPECT_EQ(CompiledSearchExpression(parse(c.text)).matches_with_text(c.name, ""), c.expected)
        << "compiled: " << c.text << " / " << c.name;
  }
}

// The compiled form over names and folder texts, wildcards of every kind among other terms.
TEST(SearchExpressionMatches, ACompiledExpressionAnswersAsTheExpression) {
  // No answers are written down: the plain expression is the reference. Ranges, sets and a negated
  // set are tried; a.tzt, for instance, misses t[a-x]t because z is past x.
  const char* texts[] = {"re*t OR memo", "name:~*.t?t NOT draft", "ext:t[a-x]t a", "[!a]* ext:*z",
                         "*.txt deep", "x? OR name:~[]] OR ext:g?"};
  const std::pair<const char*, const char*> items[] = {
      {"report.txt", "/w"}, {"draft.txt", "/w"}, {"a.tzt", "/w/a"}, {"memo", "/w/deep"}, {"notes.txt", "/w/deep"},
      {"]", "/"}, {"x1.gz", "/"}, {"bat.z", "/w"}};
  for (const char* text : texts) {
    const SearchExpression expression = parse(text);
    // One compiled object serves all eight names, so anything left over from one name would show
    // in the next.
    const CompiledSearchExpression compiled(expression);
    for (const auto& [name, folder] : items)
      EXPECT_EQ(compiled.matches_with_text(name, folder), expression.matches_with_text(name, folder))
          << text << " / " << name << " in " << folder;
  }
}

// A pattern over 512 bytes is still a pattern, in names and whole-name tests alike.
TEST(SearchExpressionMatches, AnOverLongWildcardIsStillAPattern) {
  const std::string pattern(513, '?');
  // Treated as plain text the pattern would not be found in a row of x, and ignored it would
  // accept "short"; both are tested.
  const std::string name(513, 'x');
  for (const std::string& text : {pattern, "name:~" + pattern}) {
    SCOPED_TRACE(text.substr(0, 8));
    EXPECT_FALSE(parse(text).matches("short"));
    EXPECT_TRUE(parse(text).matches(name));
    EXPECT_FALSE(CompiledSearchExpression(parse(text)).matches_with_text("short", ""));
    EXPECT_TRUE(CompiledSearchExpression(parse(text)).matches_with_text(name, ""));
  }
}

// Gives each test its own directory. g_rmdir removes only an empty one, so whatever a test creates
// has to be listed in made_ or removed by the test.
class SearchableText : public ::testing::Test {
 protected:
  void SetUp() override {
    char* dir = g_dir_make_tmp("tw-search-text-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    dir_ = dir;
    g_free(dir);
  }
  void TearDown() override {
    for (const std::string& p : made_) g_remove(p.c_str());
    g_rmdir(dir_.c_str());
  }
  std::string path(std::string_view name) { return dir_ + "/" + std::string(name); }
  Entry write(std::string_view name, std::string_view bytes) {
    const std::string p = path(name);
    EXPECT_TRUE(g_file_set_contents(p.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
    made_.push_back(p);
    return entry_for(name);
  }
  // Nothing on disk is looked at, so an entry can be made for a missing file or with the wrong
  // kind. Its size is left at the default.
  Entry entry_for(std::string_view name, EntryKind kind = EntryKind::File) {
    Entry e;
    char* uri = g_filename_to_uri(path(name).c_str(), nullptr, nullptr);
    e.uri = uri;
    g_free(uri);
    e.name = name;
    e.kind = kind;
    e.is_dir = kind == EntryKind::Directory;
    return e;
  }
  std::string dir_;
  std::vector<std::string> made_;
};

TEST_F(SearchableText, WordsReachTheTextOfSmallLocalFiles) {
  const Entry notes = write("Notes.txt", "Hello SECRET World");
  // The name alone fails, so the match on the next line can only come from the file's text.
  EXPECT_FALSE(parse("secret").matches(lowercase_text(notes.name)));
  EXPECT_TRUE(parse("secret").matches_item(notes));
  EXPECT_TRUE(parse("\"hello secret\"").matches_item(notes));
  EXPECT_FALSE(parse("name:secret").matches_item(notes)) << "name terms never read the text";
  EXPECT_FALSE(parse("secr*").matches_item(notes)) << "wildcards test names only";
  EXPECT_TRUE(parse("notes").matches_item(notes));
  EXPECT_FALSE(parse("secret NOT hello").matches_item(notes));
  EXPECT_TRUE(parse("").matches_item(notes));

  const Entry empty = write("empty.md", "");
  // An empty text is still a value, unlike the missing one of a refused file, so the name can
  // match.
  EXPECT_EQ(read_searchable_text(empty), std::string());
  EXPECT_TRUE(parse("empty").matches_item(empty));
  EXPECT_FALSE(parse("x").matches_item(empty));

  const Entry odd = write("odd.txt", "caf\xff \xc3\x9cN\xc3\xaf");
  // ff is not valid UTF-8 and becomes the replacement character ef bf bd; the capital c3 9c is
  // lowered to c3 bc, like the N after it.
  EXPECT_EQ(read_searchable_text(odd), "caf\xef\xbf\xbd \xc3\xbcn\xc3\xaf");
}

TEST_F(SearchableText, RefusesWhatIsNotASmallTextFile) {
  std::string late_zero(9000, 'a');
  late_zero[8500] = '\0';
  EXPECT_TRUE(read_searchable_text(write("late.txt", late_zero)));
  std::string early_zero(9000, 'a');
  // A zero at index 8191 refuses the file and one at 8500 does not, so only a first part of the
  // file is searched for it.
  early_zero[8191] = '\0';
  EXPECT_FALSE(read_searchable_text(write("early.bin", early_zero)));

  // Text, then a sparse run to one byte over the bound; its size not known to the entry.
  const Entry big = write("big.txt", std::string(9000, 'a'));
  // truncate() grows the file with zeros from index 9000 on, past the part searched for them, so
  // only the size can refuse it.
  ASSERT_EQ(truncate(path("big.txt").c_str(), static_cast<off_t>(kMaxSearchableText) + 1), 0);
  EXPECT_FALSE(read_searchable_text(big));
  ASSERT_EQ(truncate(path("big.txt").c_str(), static_cast<off_t>(kMaxSearchableText)), 0);
  EXPECT_TRUE(read_searchable_text(big)) << "exactly the bound is read";
  Entry told_big = big;
  // The file on disk is now just within the bound, so the entry's size alone leads to the refusal.
  told_big.size = kMaxSearchableText + 1;
  EXPECT_FALSE(read_searchable_text(told_big));

  const Entry target = write("target.txt", "word");
  ASSERT_EQ(symlink(path("target.txt").c_str(), path("link.txt").c_str()), 0);
  made_.push_back(path("link.txt"));
  // Even an entry that does not say it is a link is not read through one.
  EXPECT_FALSE(read_searchable_text(entry_for("link.txt")));
  Entry link = entry_for("link.txt");
  link.is_symlink = true;
  EXPECT_FALSE(read_searchable_text(link));

  ASSERT_EQ(g_mkdir(path("folder").c_str(), 0700), 0);
  EXPECT_FALSE(read_searchable_text(entry_for("folder", EntryKind::Directory)));
  EXPECT_FALSE(read_searchable_text(entry_for("folder"))) << "a folder said to be a file";
  g_rmdir(path("folder").c_str());

  // Nobody writes to the pipe, so an ordinary blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  made_.push_back(path("fifo"));
  EXPECT_FALSE(read_searchable_text(entry_for("fifo"))) << "a pipe neither blocks nor is read";

  // target.txt is a small text file, so each copy of its entry is refused for its one changed
  // field.
  Entry remote = target;
  remote.uri = "sftp://host/target.txt";
  EXPECT_FALSE(read_searchable_text(remote));
  Entry virt = target;
  virt.is_virtual = true;
  EXPECT_FALSE(read_searchable_text(virt));
  EXPECT_FALSE(read_searchable_text(entry_for("missing.txt")));
  EXPECT_FALSE(parse("").matches_item(entry_for("missing.txt"))) << "no text, no match";
}


// Only words a name can show are highlighted: plain words and name terms, once each, in the
// order typed; never a negated term, a pattern or an extension.
TEST(SearchHighlightTerms, PicksTheWordsANameCanShow) {
  struct Case {
    const char* text;
    std::vector<std::string> terms;
  };
  // The third row keeps plan, draft and end from the equals, begins and ends tests, and leaves out
  // the two patterns and the extension.
  const Case cases[] = {
      {"Report 2024 report", {"report", "2024"}},
      {"a OR b NOT c", {"a", "b"}},
      {"rep*rt ext:txt name:=plan name:~<draft name:~>end name:~x?", {"plan", "draft", "end"}},
      {"\"two words\" x", {"two words", "x"}},
      {"NOT (a b)", {}},
      {"", {}},
  };
  const auto lower = [](std::string_view s) { return lowercase_text(s); };
  for (const Case& c : cases) EXPECT_EQ(search_highlight_terms(c.text, lower), c.terms) << c.text;
}

}  // namespace
}  // namespace tw
