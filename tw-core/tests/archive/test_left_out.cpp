/*
 * Checks the text shown for items that were left out, built from each item's name and its reason
 * in parentheses, in the order given and cut off at the caller's limit.
 */
#include "tw-core/archive/left_out.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(LeftOutLines, EachItemWithItsReasonUpToTheLimit) {
  const std::vector<LeftOutItem> items = {{"loop", LeftOutKind::LinkLoop},
                                          {"gone", LeftOutKind::BrokenLink},
                                          {"fifo", LeftOutKind(9)},
                                          {"bad", LeftOutKind::UnreadableName},
                                          {"share", LeftOutKind::RemoteLink}};
  const std::vector<std::string> lines = left_out_item_lines(items, 20);
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[0], "loop (a link to a folder that holds it)");
  EXPECT_EQ(lines[1], "gone (a link whose target cannot be found)");
  EXPECT_EQ(lines[2], "fifo (a special file, which holds no data)");
  EXPECT_EQ(lines[3], "bad (a name that is not valid text)");
  EXPECT_EQ(lines[4], "share (a link on a server or device)");

  // Five items more than the limit of 20, so the result stops at 20 lines; no items at all give an
  // empty list.
  const std::vector<LeftOutItem> many(25, LeftOutItem{"x", LeftOutKind::Special});
  EXPECT_EQ(left_out_item_lines(many, 20).size(), 20U);
  EXPECT_TRUE(left_out_item_lines({}, 20).empty());
}

TEST(LeftOutLines, EveryKindBeyondTheFourLinkAndNameKindsIsASpecialFile) {
  // The raw values lie on both sides of the skipped range 1 to 4, with 0 just below it and 5 just
  // above.
  for (const int kind : {0, 5, 6, 7, 8, 9, 200, 255}) {
    const std::vector<LeftOutItem> items = {{"odd", LeftOutKind(kind)}};
    EXPECT_EQ(left_out_item_lines(items, 20), std::vector<std::string>{"odd (a special file, which holds no data)"})
        << "kind " << kind;
  }
}

}  // namespace
}  // namespace tw
