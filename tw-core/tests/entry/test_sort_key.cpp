#include "tw-core/entry/sort_key.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tw {
namespace {

TEST(NaturalOrder, OrdersNamesAsPeopleRead) {
  struct Case {
    std::string a, b;
  };
  // Each pair: a before b.
  for (const Case& c : {Case{"file2", "file10"}, Case{"a", "a1"}, Case{"a1", "ab"},
                        Case{"a b", "ab"}, Case{"_a", "1a"}, Case{"1a", "a"},
                        Case{"a3", "a\u00b2"},
                        Case{std::string(39, '9'), "1" + std::string(39, '0')}})
    EXPECT_EQ(natural_order(c.a, c.b), std::strong_ordering::less) << c.a << " < " << c.b;
  EXPECT_EQ(natural_order("file02", "file2"), std::strong_ordering::equal);
  EXPECT_EQ(natural_order("007", "7"), std::strong_ordering::equal);
  EXPECT_EQ(compare_names(fold_for_sort("file02"), "file02", fold_for_sort("file2"), "file2"),
            std::strong_ordering::less)
      << "the byte tie-break puts the zero first";
  EXPECT_EQ(compare_names(fold_for_sort("A"), "A", fold_for_sort("a"), "a"),
            std::strong_ordering::less);
  EXPECT_EQ(compare_names(fold_for_sort("e"), "e", fold_for_sort("é"), "é"),
            std::strong_ordering::less);
}

// Plain ASCII keys sort on bytes: every pair must compare as natural_order does.
// Names that begin alike and part inside a digit run or inside a multi-byte character: the
// run and the character are compared whole.
TEST(NaturalOrder, NamesThatBeginAlikeCompareWholeRunsAndCharacters) {
  struct Case {
    std::string a, b;
    int order;
  };
  for (const Case& c : {Case{"a12x", "a123", -1}, Case{"x0070", "x7", 1}, Case{"x007", "x7", 0},
                        Case{"report012", "report12", 0}, Case{"report345", "report12", 1},
                        Case{"x1y10", "x1y2", 1}, Case{"img_01", "img_0001", 0}, Case{"ab", "abc", -1},
                        Case{"caf\u00e92", "caf\u00e910", -1}, Case{"\u00e9", "\u00e8", 1},
                        Case{"a\xc3", "a\u00e9", -1}, Case{"a\xe2\x82", "a\u20ac", 1}}) {
    const auto order = natural_order(c.a, c.b);
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.order) << c.a << " against " << c.b;
    EXPECT_EQ(natural_order(c.b, c.a), 0 <=> order) << c.b << " against " << c.a;
  }
}

TEST(NaturalOrder, ByteOrderOfPlainKeysAgrees) {
  const std::vector<std::string> texts = {"", "0", "00", "1", "01", "001a", "9", "10", "a", "a0", "a00", "a1", "a01",
                                          "a10", "a9", "a 1", "a-1", "a_1", "a.1", "a1b", "a1b2", "a01b", "ab", "a b",
                                          "#", "~", "z", "\x7f", "\x01", "x99999999999", "x100000000000", "file 10"};
  for (const std::string& a : texts)
    for (const std::string& b : texts) {
      const std::optional<std::string> ba = byte_order_of(a);
      const std::optional<std::string> bb = byte_order_of(b);
      ASSERT_TRUE(ba && bb);
      EXPECT_EQ(ba->compare(*bb) <=> 0, natural_order(a, b)) << '"' << a << "\" against \"" << b << '"';
    }
  EXPECT_FALSE(byte_order_of("caf\xc3\xa9"));
}

// The bytes made once per name must order every pair of keys as natural_order does, beyond
// ASCII too: letters, numbers and other characters past ASCII against ASCII ones of each class,
// digit runs of each side of the short and long length forms, leading zeros, and
// malformed bytes, which count as characters of their own.
TEST(NaturalOrder, NameOrderBytesAgreeForEveryKey) {
  const std::string run132(132, '7'), run133(133, '7'), run134(134, '7'), run254(254, '7'), run255(255, '7'),
      run256(256, '7');
  const std::vector<std::string> keys = {
      "", "a", "a1", "a01", "a10", "a2", "a 2", "a-2", "a~", "a~2", "ab", "a\u00e9", "a\u00e92", "\u00e9",
      "\u00e8", "\u00df", "\u03bf\u03b4\u03bf\u03c3", "\u0436", "\u00b2", "\u0663", "2\u00b2", "\u2160",
      "a\u2014b", "a\u20ac", "a\U0001f600", "a\u0301", "\u3042", "x\xc3", "x\xe2\x82", "x\xff" "1", "\x7f",
      "\x01", "0", "00", "007", "7", "8", "9" + run254, run254, run255, "0" + run255, run256, run255 + "a",
      run256 + "1", run132, run133, run134, "0" + run133, run132 + "8", "1" + run132, "file 10", "file10.txt", "file9.txt", "caf\u00e9 menu12.odt", "caf\u00e9 menu3.odt",
      "report-000123.txt", "report-123.txt", "\u0130", "i\u0307"};
  for (const std::string& a : keys)
    for (const std::string& b : keys) {
      const std::string ba = name_order_of(a);
      const std::string bb = name_order_of(b);
      EXPECT_EQ(ba.compare(bb) <=> 0, natural_order(a, b)) << '"' << a << "\" against \"" << b << '"';
    }
  // The plain road agrees with the general one.
  for (const std::string& a : keys)
    if (std::optional<std::string> plain = byte_order_of(a)) {
      EXPECT_EQ(*plain, name_order_of(a)) << a;
    }
}

// The text key that string sorters compare with strcmp: every pair of names in compare_names'
// order, with no NUL byte inside. The names reach the order bytes that escape past 0 and 1
// (a code point below U+10000 writes 0, a letter beyond ASCII 255, long runs their lengths),
// names whose keys tie and fall to their raw bytes, and keys that are prefixes of others.
TEST(NaturalOrder, NameOrderTextComparesAsCompareNames) {
  const std::string run255(255, '7'), run300(300, '1');
  const std::vector<std::string> names = {
      "", "a", "A", "a1", "A1", "a01", "a10", "a2", "a 2", "a-2", "a~", "ab", "aB", "aé", "aÉ", "aé",
      "é", "è", "e", "E", "ß", "οδοσ", "ΟΔΟΣ", "²",
      "٣", "Ⅰ", "a—b", "a€", "a😀", "あ", "xÃ", "xÿ" "1", "", "",
      "0", "00", "007", "7", run255, "0" + run255, run300, run300 + "a", "File 002", "File 2", "File 10",
      "file10.txt", "file9.txt", "café menu12.odt", "café menu3.odt", "İ", "i̇", "ýþÿ"};
  for (const std::string& a : names) {
    const std::string ta = name_order_text(a);
    ASSERT_EQ(ta.find('\0'), std::string::npos) << a;
    for (const std::string& b : names) {
      const std::string tb = name_order_text(b);
      EXPECT_EQ(std::strcmp(ta.c_str(), tb.c_str()) <=> 0,
                compare_names(fold_for_sort(a), a, fold_for_sort(b), b))
          << '"' << a << "\" against \"" << b << '"';
    }
  }
}

// Names straight to their bytes: the one-pass road for plain ASCII folds as fold_for_sort does.
TEST(NaturalOrder, NameOrderOfANameIsThatOfItsFoldedKey) {
  for (const std::string name :
       {"", "README", "Readme.TXT", "IMG_0042.JPG", "file02", "ZZ top 10", "A~Z", "[x] 5", "R\u00e9sum\u00e9.txt",
        "Re\u0301sume\u0301.txt", "\u039f\u0394\u039f\u03a3", "Stra\u00dfe 9", "\u0130stanbul", "bad\xff" "name"})
    EXPECT_EQ(name_order_of_name(name), name_order_of(fold_for_sort(name).text)) << name;
}

// Sorting many names gives the order compare_names gives pair by pair: on the bytes of plain
// keys, and on the keys themselves once one name is not plain ASCII.
TEST(NaturalOrder, SortingNamesFollowsCompareNames) {
  std::vector<std::string> plain = {"file10", "File2", "file02", "file2", "a b", "ab", "A", "a", "_x", "9",
                                          "x007", "x7", "x0070", "report-000123.txt", "report-123.txt", ""};
  std::vector<std::string> mixed(plain.begin(), plain.end());
  mixed.insert(mixed.begin() + 3, {"caf\u00e910", "caf\u00e92", "\u00c9t\u00e9"});
  for (const std::vector<std::string>* names : {&plain, &mixed}) {
    std::vector<SortKey> keys;
    std::vector<std::string_view> views, key_texts;
    for (const std::string& name : *names) keys.push_back(fold_for_sort(name));
    for (std::size_t i = 0; i < names->size(); ++i) {
      views.emplace_back((*names)[i]);
      key_texts.emplace_back(keys[i].text);
    }
    std::vector<std::uint32_t> expected(names->size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = std::uint32_t(i);
    std::vector<std::uint32_t> by_keys = expected, by_texts = expected;
    std::ranges::stable_sort(expected, [&](std::uint32_t a, std::uint32_t b) {
      return compare_names(keys[a], views[a], keys[b], views[b]) < 0;
    });
    sort_by_names(by_keys, keys, views);
    sort_by_names(by_texts, std::span<const std::string_view>(key_texts), views);
    EXPECT_EQ(by_keys, expected) << names->size() << " names";
    EXPECT_EQ(by_texts, expected) << names->size() << " names";
  }
}

TEST(FoldForSort, DecomposesDropsMarksAndLowerCases) {
  EXPECT_EQ(fold_for_sort("Émile").text, "emile");
  EXPECT_EQ(fold_for_sort("EMILE").text, "emile");
  EXPECT_EQ(fold_for_sort("R\u00e9sum\u00e9.txt"), fold_for_sort("Re\u0301sume\u0301.txt"));
  EXPECT_EQ(fold_for_sort("Straße").text, "straße");
  EXPECT_EQ(fold_for_sort("\u0130").text, "i");
  EXPECT_EQ(fold_for_sort("ΟΔΟΣ").text, "οδοσ");
  EXPECT_EQ(lowercase_text("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(fold_for_sort("ﬁ").text, "ﬁ") << "compatibility forms stay";
}

// Texts of ASCII and U+0080..U+00FF fold character by character; the same text with one more
// combining mark at its end takes the whole road (decomposition, marks dropped, small letters)
// and must fold the same, for every such character alone, in a name, and beside every other.
TEST(FoldForSort, LatinOneCharactersFoldAsTheWholeRoadFoldsThem) {
  auto character = [](unsigned c) { return std::string{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))}; };
  std::vector<std::string> texts;
  for (unsigned c = 0x80; c < 0x100; ++c) {
    texts.push_back(character(c));
    texts.push_back("Caf" + character(c) + " Menu 12");
    for (unsigned d = 0x80; d < 0x100; d += 7) texts.push_back(character(c) + character(d));
  }
  for (const std::string& text : texts)
    ASSERT_EQ(fold_for_sort(text).text, fold_for_sort(text + "\u0301").text) << text;
  EXPECT_EQ(fold_for_sort("\u00c0\u00e7\u00d8\u00df\u00ff\u00b5").text, "ac\u00f8\u00dfy\u00b5");
  // A byte that starts no Latin-1 character leaves the whole text to the whole road.
  EXPECT_EQ(fold_for_sort("caf\xc3").text, "caf\ufffd");
  EXPECT_EQ(fold_for_sort("\u00c9t\u00e9 \u0130").text, "ete i");
}

TEST(FoldForSort, SharedKeysAreOnePerTextWhileHeld) {
  // More texts than the table holds before it first drops unheld ones.
  std::vector<std::shared_ptr<const SortKey>> held;
  for (int i = 0; i < 300; ++i) held.push_back(shared_fold_for_sort("Type " + std::to_string(i) + " Document"));
  for (int i = 0; i < 300; ++i) {
    const std::string text = "Type " + std::to_string(i) + " Document";
    auto again = shared_fold_for_sort(text);
    EXPECT_EQ(again.get(), held[i].get()) << text;
    EXPECT_EQ(*again, fold_for_sort(text)) << text;
  }
  EXPECT_NE(shared_fold_for_sort("Plain Text").get(), shared_fold_for_sort("plain text").get())
      << "texts that fold alike are still different texts";
  // A text no item holds any more folds afresh, to the same key.
  std::weak_ptr<const SortKey> gone = shared_fold_for_sort("Émile Picture");
  for (int i = 0; i < 1000; ++i) (void)shared_fold_for_sort("churn " + std::to_string(i));
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(shared_fold_for_sort("Émile Picture")->text, "emile picture");
}

}  // namespace
}  // namespace tw
