#include "tw-core/entry/sort_key.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tw
