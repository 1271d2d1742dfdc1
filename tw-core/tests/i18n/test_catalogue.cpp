/*
 * Checks how catalogue files are parsed and how texts are looked up in them. Input comes either
 * from msgfmt, for real files, or from build_mo, which can also produce duplicates, odd plural
 * rules and damage. It goes through Catalogue::parse, which gives a whole catalogue or nothing,
 * and then through lookup, with form_index turning a count into the form to ask for. The last test
 * leaves parsing aside and covers the translate functions with no catalogue installed.
 */
#include <gtest/gtest.h>

#include <string>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/tests/i18n/mo_fixture.hpp"

namespace tw {
namespace {

using test::build_mo;
using test::MoEntry;
using test::poke;
using namespace std::string_literals;

// In this raw string each \n stays as two characters, which msgfmt turns into a newline. The rule
// has three forms: 1 gives form 0, 3 gives form 1 and 5 gives form 2. 12 also gives form 2,
// because 12 % 100 is neither below 10 nor at least 20.
constexpr const char* kGermanPo = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\n"

msgid "Cancel"
msgstr "Abbrechen"

msgctxt "month in a date"
msgid "May"
msgstr "Mai"

msgid "{count} file"
msgid_plural "{count} files"
msgstr[0] "{count} plik"
msgstr[1] "{count} pliki"
msgstr[2] "{count} plików"

msgid "Größe ✓"
msgstr "Größe ✓ übersetzt"
)";

// Both byte orders of a real msgfmt file read the same.
TEST(CatalogueParse, ReadsMsgfmtFilesOfBothByteOrders) {
  test::TempTree tree;
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    const std::string path = tree.compile(big ? "big.mo" : "little.mo", kGermanPo, big);
    // The path is empty when msgfmt is missing or rejects the text, so that shows up here and not
    // as a parse failure.
    ASSERT_FALSE(path.empty());
    auto catalogue = Catalogue::parse(test::read_file(path));
    ASSERT_TRUE(catalogue.has_value());
    EXPECT_EQ(catalogue->lookup("Cancel", 0), "Abbrechen");
    EXPECT_EQ(catalogue->lookup(context_key("month in a date", "May"), 0), "Mai");
    // A message stored with a context is not found by its bare text.
    EXPECT_EQ(catalogue->lookup("May", 0), std::nullopt);
    EXPECT_EQ(catalogue->lookup("Größe ✓", 0), "Größe ✓ übersetzt");
    EXPECT_EQ(catalogue->plural_count, 3u);
    EXPECT_EQ(catalogue->lookup("{count} file", catalogue->form_index(1)), "{count} plik");
    EXPECT_EQ(catalogue->lookup("{count} file", catalogue->form_index(3)), "{count} pliki");
    EXPECT_EQ(catalogue->lookup("{count} file", catalogue->form_index(5)), "{count} plików");
    // The plural text takes no part in the look-up.
    EXPECT_EQ(catalogue->lookup("{count} files", 0), std::nullopt);
    // The header is stored like any other message, under the empty id.
    ASSERT_TRUE(catalogue->lookup("", 0).has_value());
    EXPECT_NE(catalogue->lookup("", 0)->find("Plural-Forms:"), std::string_view::npos);
  }
}

// The s suffix keeps the NULs inside the literals; a plain literal would end at the first one and
// lose the plural id or later forms.
TEST(CatalogueParse, SplitsFormsAndKeepsLaterDuplicates) {
  for (bool big : {false, true}) {
    const std::string mo = build_mo(
        {
            {"", "Plural-Forms: nplurals=3; plural=n==1 ? 0 : n==0 ? 5 : 1;\n"},
            {"Dup", "first"},
            {"Dup", "second"},
            {"Empty", ""},
            {"one\0ones"s, "eins"},
            {"three\0threes"s, "a\0b\0"s},
            {"blank\0blanks"s, "\0\0"s},
        },
        big);
    auto catalogue = Catalogue::parse(mo);
    ASSERT_TRUE(catalogue.has_value());
    EXPECT_EQ(catalogue->lookup("Dup", 0), "second");
    // An empty translation counts as none.
    EXPECT_EQ(catalogue->lookup("Empty", 0), std::nullopt);
    EXPECT_EQ(catalogue->lookup("one", 2), "eins");  // fewer forms than the index: form 0
    // "a", NUL, "b", NUL splits into "a", "b" and an empty third form.
    EXPECT_EQ(catalogue->messages.at("three").size(), 3u);
    EXPECT_EQ(catalogue->lookup("three", 1), "b");
    EXPECT_EQ(catalogue->lookup("three", 2), std::nullopt);  // trailing NUL: empty last form
    // Two NULs make three forms, all empty, so whichever index is asked for there is no text.
    EXPECT_EQ(catalogue->lookup("blank", 1), std::nullopt);
    EXPECT_EQ(catalogue->form_index(0), 2u);  // the rule's 5 clamped to the last of 3 forms
    EXPECT_EQ(catalogue->form_index(1), 0u);
    EXPECT_EQ(catalogue->form_index(7), 1u);
  }
}

TEST(CatalogueParse, FallsBackToTheEnglishRule) {
  // A missing, absent or malformed rule must not cost the messages themselves. The last header
  // nests 100000 brackets, which a parser without a depth limit could follow until the stack runs
  // out.
  const std::string headers[] = {
      "",
      "Content-Type: text/plain\n",
      "Plural-Forms: nplurals=2; plural=(((n);\n",
      "Plural-Forms: nplurals=2; plural=" + std::string(100000, '(') + "n" +
          std::string(100000, ')') + ";\n",
  };
  for (const std::string& header : headers) {
    auto catalogue = Catalogue::parse(build_mo({{"", header}, {"a", "b"}}));
    ASSERT_TRUE(catalogue.has_value());
    // The English rule has two forms: form 0 for exactly 1, and form 1 for every other count, zero
    // included.
    EXPECT_EQ(catalogue->plural_count, 2u);
    EXPECT_EQ(catalogue->form_index(1), 0u);
    EXPECT_EQ(catalogue->form_index(0), 1u);
    EXPECT_EQ(catalogue->form_index(2), 1u);
  }
  // No header entry at all.
  auto bare = Catalogue::parse(build_mo({{"a", "b"}}));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->form_index(2), 1u);
  // An empty file of no entries finds nothing.
  auto empty = Catalogue::parse(build_mo({}));
  ASSERT_TRUE(empty.has_value());
  // The empty id gets no special answer when the file holds no header entry.
  EXPECT_EQ(empty->lookup("", 0), std::nullopt);
}

// Every damaged or hostile file is refused whole, without reading outside the data.
TEST(CatalogueParse, RefusesDamagedFiles) {
  // The second entry has non-ASCII text, so cutting or changing the strings also touches
  // multi-byte characters.
  const std::vector<MoEntry> entries = {{"", "Plural-Forms: nplurals=1; plural=0;\n"},
                                        {"Open", "Öffnen"}};
  struct Case {
    const char* what;
    std::string data;
  };
  // Builds a new file for every case, so damage never adds up. In the header, the count is at byte
  // 8, the id table's offset at 12 and the translation table's at 16. A table slot is a length
  // followed by an offset, 8 bytes in all, so 28 + 8 + 4 is the offset of the second id.
  auto edit = [&](auto change, bool big = false) {
    std::string mo = build_mo(entries, big);
    change(mo, big);
    return mo;
  };
  // Layout of build_mo with two entries: ids at 28, translations at 44, strings from 60.
  const Case cases[] = {
      {"19 bytes", build_mo(entries).substr(0, 19)},
      {"empty", ""},
      {"bad magic", edit([](std::string& mo, bool) { poke(mo, 0, 0x12345678); })},
      {"count beyond length / 16",
       edit([](std::string& mo, bool) { poke(mo, 8, static_cast<std::uint32_t>(mo.size() / 16 + 1)); })},
      {"count huge, big-endian",
       edit([](std::string& mo, bool big) { poke(mo, 8, 0xFFFFFFFF, big); }, true)},
      {"id table past the end",
       edit([](std::string& mo, bool) { poke(mo, 12, static_cast<std::uint32_t>(mo.size() - 4)); })},
      {"table offset wraps in 32 bits",
       edit([](std::string& mo, bool) { poke(mo, 16, 0xFFFFFFFC); })},
      {"string offset past the end",
       edit([](std::string& mo, bool) { poke(mo, 28 + 8 + 4, static_cast<std::uint32_t>(mo.size())); })},
      {"string length past the end",
       edit([](std::string& mo, bool) { poke(mo, 44 + 8, static_cast<std::uint32_t>(mo.size())); })},
      {"offset + length wraps in 32 bits",
       edit([](std::string& mo, bool) {
         // 0x20 + 0xFFFFFFF0 is 0x10 in 32 bits, which looks well inside the file. A bounds check
         // that adds in 32 bits would accept it.
         poke(mo, 44 + 8, 0x20);
         poke(mo, 44 + 12, 0xFFFFFFF0);
       })},
      {"offset + length wraps, big-endian",
       edit([](std::string& mo, bool big) {
         // The same trick on the first id: 0x40 + 0xFFFFFFD0 also wraps to 0x10.
         poke(mo, 28, 0x40, big);
         poke(mo, 32, 0xFFFFFFD0, big);
       }, true)},
      {"truncated strings", build_mo(entries).substr(0, build_mo(entries).size() - 6)},
      {"id not UTF-8", build_mo({{"Op\xffn", "x"}})},
      {"translation not UTF-8", build_mo({{"Open", "\xc3\x28"}})},
      {"overlong UTF-8", build_mo({{"Open", "\xc0\xaf"}})},
      {"UTF-8 surrogate", build_mo({{"Open", "\xed\xa0\x80"}})},
      {"cut UTF-8 sequence", build_mo({{"Open", "\xe2\x9c"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Catalogue::parse(c.data).has_value());
  }
  // The same file undamaged is read, in both orders.
  EXPECT_TRUE(Catalogue::parse(build_mo(entries)).has_value());
  // Shows that the refusals above come from the damage and not from the fixture, including for the
  // big-endian cases.
  EXPECT_TRUE(Catalogue::parse(build_mo(entries, true)).has_value());
}

// Cutting a real file at every length never crashes and never gives a partial catalogue.
TEST(CatalogueParse, EveryTruncationIsRefused) {
  test::TempTree tree;
  const std::string full = test::read_file(tree.compile("de.mo", kGermanPo));
  ASSERT_FALSE(full.empty());
  // The longest cut tried leaves out two bytes. Removing just the last one would take only the
  // closing NUL and leave every string whole.
  for (std::size_t length = 0; length + 1 < full.size(); ++length) {
    auto parsed = Catalogue::parse(std::string_view(full).substr(0, length));
    // The strings sit at the end of a msgfmt file, so any cut removes part of one.
    EXPECT_FALSE(parsed.has_value()) << length;
  }
}

// Damage anywhere in a real file (a table word, a string byte) is either refused or read into
// a catalogue whose texts are all within the file; it never reads outside the data.
TEST(CatalogueParse, SurvivesScatteredDamage) {
  test::TempTree tree;
  for (bool big : {false, true}) {
    const std::string full = test::read_file(tree.compile(big ? "b.mo" : "l.mo", kGermanPo, big));
    ASSERT_FALSE(full.empty());
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed;
    };
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
      std::string damaged = full;
      const int changes = 1 + static_cast<int>(next() % 4);
      for (int c = 0; c < changes; ++c) {
        const std::size_t at = next() % damaged.size();
        // Rounding down to a multiple of four hits a whole word, for example 30 becomes 28. The
        // size check keeps all four bytes within the file, since rounding only lowers the
        // position.
        if (next() % 2 == 0 && at + 4 <= damaged.size())
          poke(damaged, at & ~std::size_t{3}, next(), big);  // a whole table word
        else
          damaged[at] = static_cast<char>(next());
      }
      auto parsed = Catalogue::parse(damaged);
      // Refusal is a valid outcome, as is a catalogue that still parses; only the latter has texts
      // to check.
      if (!parsed) {
        ++refused;
        continue;
      }
      for (const auto& [key, forms] : parsed->messages) {
        EXPECT_LE(key.size(), damaged.size());
        for (const std::string& form : forms) EXPECT_LE(form.size(), damaged.size());
      }
    }
    // If nothing were refused, the damage would not be reaching the parser's checks.
    EXPECT_GT(refused, 0);
  }
}

// Without an installed catalogue every operation gives the English text.
TEST(Translate, EnglishWithoutCatalogue) {
  // The rest of the test depends on this, as an installed catalogue could change the texts below.
  ASSERT_EQ(installed_catalogue(), nullptr);
  EXPECT_EQ(translate("Cancel"), "Cancel");
  EXPECT_EQ(translate(""), "");
  EXPECT_EQ(translate_in_context("month in a date", "May"), "May");
  const std::string id = "May";
  // Comparing addresses shows that the view points at the caller's own characters and not at a
  // copy, so the id must outlive the view.
  EXPECT_EQ(translate_in_context_view("month in a date", id).data(), id.data());
  EXPECT_EQ(find_context_translation("weekday", "Monday"), "Monday");
  // Zero takes the plural text; only a count of 1 takes the singular.
  EXPECT_EQ(translate_plural("{count} file", "{count} files", 0), "{count} files");
  EXPECT_EQ(translate_plural("{count} file", "{count} files", 1), "{count} file");
  EXPECT_EQ(translate_plural("{count} file", "{count} files", 2), "{count} files");
  // A template text may come without a context, given as nullopt.
  EXPECT_EQ(translate_template_text(std::nullopt, "Cancel"), "Cancel");
  EXPECT_EQ(translate_template_text("details pane", "Details"), "Details");
}

}  // namespace
}  // namespace tw
