// Typed text split into folder and partial name, typed-history matching and the merged list.
#include <gtest/gtest.h>

#include "tw-core/location/typed/suggest.hpp"

namespace tw {
namespace {

using List = std::vector<std::string>;

// The head keeps its separator, so head and rest joined give the typed text again. In "C:\a/b\c"
// the last separator of either kind is the second backslash, which leaves "c" as the partial name.
TEST(TypedSuggestions, SplitsAfterTheLastSeparatorOfEitherKind) {
  struct Case {
    const char* text;
    const char* head;
    const char* rest;
  };
  for (const Case& c : {Case{"~/Doc", "~/", "Doc"}, Case{"\\\\server\\share\\pro", "\\\\server\\share\\", "pro"},
                        Case{"/usr/", "/usr/", ""}, Case{"C:\\a/b\\c", "C:\\a/b\\", "c"}}) {
    auto split = split_typed_folder(c.text);
    ASSERT_TRUE(split) << c.text;
    EXPECT_EQ(split->head, c.head);
    EXPECT_EQ(split->rest, c.rest);
  }
  // No separator gives no split at all, unlike "/usr/", which splits with an empty rest.
  EXPECT_FALSE(split_typed_folder("Documents"));
}

TEST(TypedSuggestions, HistoryMatchesByCaseFreeStartButNotItself) {
  const List history{"/home/user/data", "/home/user/Documents", "/srv/x"};
  EXPECT_EQ(typed_history_matches("/home/user/d", history), (List{"/home/user/data", "/home/user/Documents"}));
  // The typed text is trimmed and case-folded before the comparison, but the entries come back in
  // their stored spelling and order.
  EXPECT_EQ(typed_history_matches("  /HOME/USER/DO ", history), (List{"/home/user/Documents"}));
  const List data{"/home/user/Data", "/home/user/Database"};
  EXPECT_EQ(typed_history_matches("/home/user/Data", data), (List{"/home/user/Database"}));
  // Trimming must come before the test for "itself"; with the ideographic space left on, not even
  // "Database" would match.
  EXPECT_EQ(typed_history_matches("/home/user/Data\u3000", data), (List{"/home/user/Database"}));
  EXPECT_EQ(typed_history_matches("\u0085/home/user/Data\v", data), (List{"/home/user/Database"}));
  // Only white space (an ideographic space among it) matches nothing.
  EXPECT_TRUE(typed_history_matches(" \t\u3000", history).empty());
  // Once trimmed this is empty, and an empty text is the start of every entry, so it has to be
  // turned away explicitly.
  EXPECT_TRUE(typed_history_matches("\v\u0085", history).empty());
  // Non-ASCII letters fold too.
  EXPECT_EQ(typed_history_matches("/ÉTÉ", List{"/été/photos"}), (List{"/été/photos"}));
}

TEST(TypedSuggestions, MergeKeepsHistoryFirstDropsRepeatsAndCutsAtTwelve) {
  // Trailing separators of either kind are ignored when looking for repeats, and the first
  // spelling seen is the one kept.
  EXPECT_EQ(merge_address_suggestions({"/a/docs"}, List{"/a/docs/", "/a/dx", "/a/docs\\"}),
            (List{"/a/docs", "/a/dx"}));
  List many;
  for (int i = 0; i < 15; ++i) many.push_back("/h" + std::to_string(i));
  // The limit holds for history alone as well: 15 entries are cut to 12.
  EXPECT_EQ(merge_address_suggestions(many, {}).size(), 12u);
  List five(many.begin(), many.begin() + 5);
  List ten;
  for (int i = 0; i < 10; ++i) ten.push_back("/c" + std::to_string(i));
  List merged = merge_address_suggestions(five, ten);
  // ASSERT stops the test here, because the checks below index up to 11. Five history entries
  // leave room for seven candidates, "/c0" to "/c6".
  ASSERT_EQ(merged.size(), 12u);
  EXPECT_EQ(List(merged.begin(), merged.begin() + 5), five);
  EXPECT_EQ(merged[5], "/c0");
  EXPECT_EQ(merged[11], "/c6");
  // Candidates compare with their case: a different case is another entry.
  EXPECT_EQ(merge_address_suggestions({"/a/Docs"}, List{"/a/docs/"}), (List{"/a/Docs", "/a/docs/"}));
}

}  // namespace
}  // namespace tw
