/*
 * Checks how groups of items are laid out as numbered slots in lines, and where a key press takes
 * the focus in that layout. A GroupSlots is built from groups, each a range of positions whose end
 * is not included and a collapsed flag, then the slots in a line, the slots a heading takes and,
 * optionally, horizontal flow. The step functions read that layout together with the focus and a
 * kept column. Type-to-select is tested at the end, on a sorted folder model instead of slots.
 */
#include "tw-app/folder_view/group_slots.hpp"
#include "tw-app/folder_view/grid_step.hpp"

#include "support.hpp"
#include "tw-app/folder_view/model.hpp"

namespace tw {
namespace {

TEST(GroupSlots, HeadingsItemsAndFillersInWholeRows) {
  // The heading takes slots 0 to 3, the five items 4 to 8, and fillers 9 to 11 complete the third
  // row. That makes 12 slots, and slot 12 is the first one past the end.
  GroupSlots full({{"a", 0, 5, false}}, 4, 4);
  EXPECT_EQ(full.total(), 12u);
  EXPECT_TRUE(std::holds_alternative<SlotHeading>(full.slot(0)));
  EXPECT_TRUE(std::holds_alternative<SlotHeadingFiller>(full.slot(3)));
  EXPECT_EQ(std::get<SlotItem>(full.slot(4)).position, 0u);
  EXPECT_TRUE(std::holds_alternative<SlotFiller>(full.slot(9)));
  EXPECT_TRUE(std::holds_alternative<SlotPastEnd>(full.slot(12)));
  // The heading and the five items take six slots, which fillers round up to two rows of four.
  GroupSlots inline_heading({{"a", 0, 5, false}}, 4, 1);
  EXPECT_EQ(inline_heading.total(), 8u);
  GroupSlots collapsed({{"a", 0, 5, true}, {"empty", 5, 5, false}}, 4, 4);
  EXPECT_EQ(collapsed.total(), 8u) << "a collapsed and an empty group take their heading rows";
  // Positions in a collapsed group still exist in the model but have no slot, so a lookup for them
  // comes back empty.
  EXPECT_FALSE(collapsed.row_of(SlotItem{2}));
  EXPECT_FALSE(collapsed.column_of(2));
  EXPECT_FALSE(collapsed.position_is_shown(2));
}

TEST(GroupSlots, KeyboardMovesStopAtHeadings) {
  GroupSlots slots({{"a", 0, 3, false}, {"b", 3, 5, false}}, 4, 4);
  // Rows: 0 heading a, 1 items 0-2, 2 heading b, 3 items 3-4.
  SlotTarget down = slots.move_vertically(SlotItem{2}, 2, true);
  ASSERT_TRUE(std::holds_alternative<SlotHeading>(down));
  EXPECT_EQ(std::get<SlotHeading>(down).group, 1u);
  // The kept column is 3, but b's only row ends at column 1, so the move settles on item 4.
  SlotTarget into = slots.move_vertically(down, 3, true);
  ASSERT_TRUE(std::holds_alternative<SlotItem>(into));
  EXPECT_EQ(std::get<SlotItem>(into).position, 4u) << "the rightmost item left of the column";
  // Unlike a vertical move, this lookup passes over b's heading: under item 1 in column 1 is item
  // 4.
  EXPECT_EQ(slots.item_below(1, 1, true), 4u);
  // The move ends on the last row and not beyond it; column 0 there is item 3.
  EXPECT_EQ(slots.page_move(SlotItem{0}, 0, true, {1000, 20, 30}), (SlotTarget{SlotItem{3}}));
}

// The grouped grid's key steps: items of collapsed and empty groups are never targets, Left and
// Right go from item to item over headings, Home and End to the first and last shown item.
TEST(GroupSlots, KeyStepsSkipCollapsedAndEmptyGroups) {
  // a: 0-2, b: 3-4 collapsed, e: empty, c: 5-7; four columns, headings a row each.
  const GroupSlots slots({{"a", 0, 3, false}, {"b", 3, 5, true}, {"e", 5, 5, false}, {"c", 5, 8, false}}, 4, 4);
  const GroupSlots first_collapsed({{"a", 0, 3, true}, {"c", 3, 6, false}}, 4, 4);
  const GroupSlots all_collapsed({{"a", 0, 3, true}, {"c", 3, 6, true}}, 4, 4);
  using M = GridMove;
  // An empty target means that there is nowhere to go, which also covers Home and End when the
  // focus is already there.
  const SlotTarget none = std::monostate{};
  struct Case {
    const GroupSlots* layout;
    GridFocus focus;
    GridMove move;
    SlotTarget to;
    const char* what;
  } cases[] = {
      {&slots, SlotItem{5}, M::Left, SlotItem{2}, "over collapsed and empty groups to a's last item"},
      {&slots, SlotItem{0}, M::Left, none, "the first shown item"},
      {&slots, SlotItem{2}, M::Right, SlotItem{5}, "over the collapsed group"},
      {&slots, SlotItem{7}, M::Right, none, "the last shown item"},
      {&slots, SlotHeading{3}, M::Left, none, "a heading has no left"},
      {&slots, SlotHeading{3}, M::Right, none, "nor right"},
      {&slots, SlotHeading{9}, M::Down, none, "no such group"},
      {&slots, SlotItem{6}, M::Home, SlotItem{0}, "home"},
      {&slots, SlotItem{0}, M::Home, none, "already there"},
      {&slots, SlotItem{0}, M::End, SlotItem{7}, "end"},
      {&slots, SlotItem{7}, M::End, none, "already there"},
      {&slots, SlotHeading{1}, M::End, SlotItem{7}, "end from a heading"},
      {&first_collapsed, SlotItem{4}, M::Home, SlotItem{3}, "the first item of the next expanded group"},
      {&all_collapsed, SlotHeading{0}, M::Home, none, "nothing is shown"},
      {&all_collapsed, SlotHeading{0}, M::End, none, "nothing is shown"},
      {&slots, SlotItem{2}, M::Down, slots.move_vertically(SlotItem{2}, 2, true), "down is the line step"},
  };
  // Every case passes column 2. Only the Down case depends on it: item 2 sits in that column, and
  // the line after it is b's heading, so that heading is the target. A step that skipped headings
  // for Down as it does for Left and Right would fail here.
  for (const Case& c : cases)
    EXPECT_EQ(grouped_grid_step(*c.layout, c.focus, c.move, 2, {1000, 20, 30}), c.to) << c.what;
}

// A grid that flows horizontally: its lines are columns of three slots, a heading takes one slot.
// Left and Right cross the lines at the kept column (never onto a heading), Up and Down run
// through the shown items in order.
TEST(GroupSlots, HorizontalFlowCrossesLinesAndRunsThroughItems) {
  // a: 0-4, b: 5-6 collapsed, e: empty, c: 7-9. Lines:
  // 0 [a 0 1], 1 [2 3 4], 2 [b - -], 3 [e - -], 4 [c 7 8], 5 [9 - -].
  const std::vector<SlotGroup> groups{{"a", 0, 5, false}, {"b", 5, 7, true}, {"e", 7, 7, false}, {"c", 7, 10, false}};
  const GroupSlots across(groups, 3, 1, true);
  // The same groups and line length without horizontal flow, to show that the direction alone
  // changes what Right means.
  const GroupSlots downwards(groups, 3, 1, false);
  // With one slot in a line a heading fills a line of its own, so Down from item 4 lands on b's
  // heading instead of running on to item 7.
  const GroupSlots one_slot(groups, 1, 1, true);
  const GroupSlots all_collapsed({{"a", 0, 3, true}, {"c", 3, 6, true}}, 3, 1, true);
  using M = GridMove;
  const SlotTarget none = std::monostate{};
  struct Case {
    const GroupSlots* layout;
    GridFocus focus;
    GridMove move;
    // The column is the slot within a line, counted with the heading: item 0 is at column 1
    // because a's heading holds column 0.
    std::uint32_t column;
    SlotTarget to;
    const char* what;
  } cases[] = {
      {&across, SlotItem{0}, M::Right, 1, SlotItem{3}, "the next line at the kept column"},
      {&across, SlotItem{0}, M::PageDown, 1, SlotItem{3}, "a page is a cross step"},
      {&across, SlotItem{3}, M::Right, 1, SlotItem{7}, "over the collapsed and the empty group's lines"},
      {&across, SlotItem{7}, M::Right, 1, SlotItem{9}, "a partial line: the nearest item before the column"},
      {&across, SlotItem{9}, M::Right, 0, none, "the last line"},
      {&across, SlotItem{1}, M::Left, 2, none, "the first line"},
      {&across, SlotItem{4}, M::Left, 2, SlotItem{1}, "the line before at the kept column"},
      {&across, SlotItem{4}, M::PageUp, 2, SlotItem{1}, "a page back is a cross step"},
      {&across, SlotItem{2}, M::Left, 0, SlotItem{0}, "never the heading: the item after it"},
      {&across, SlotItem{9}, M::Left, 0, SlotItem{7}, "never c's heading either"},
      {&across, SlotItem{7}, M::Left, 1, SlotItem{3}, "back over the collapsed and the empty group's lines"},
      {&across, SlotItem{5}, M::Right, 0, none, "an item of a collapsed group has no line"},
      {&across, SlotItem{3}, M::Up, 1, SlotItem{2}, "up is the previous item"},
      {&across, SlotItem{0}, M::Up, 1, none, "the first shown item"},
      {&across, SlotItem{7}, M::Up, 1, SlotItem{4}, "up over collapsed and empty groups"},
      {&across, SlotItem{4}, M::Down, 2, SlotItem{7}, "down over collapsed and empty groups"},
      {&across, SlotItem{9}, M::Down, 0, none, "the last shown item"},
      {&across, SlotItem{3}, M::Home, 1, SlotItem{0}, "home"},
      {&across, SlotItem{0}, M::Home, 1, none, "already there"},
      {&across, SlotItem{0}, M::End, 1, SlotItem{9}, "end"},
      {&across, SlotItem{9}, M::End, 0, none, "already there"},
      {&across, SlotHeading{0}, M::Down, 0, SlotItem{0}, "down from a heading: its group's first item"},
      {&across, SlotHeading{1}, M::Down, 0, SlotItem{7}, "from a collapsed group's heading: the next expanded group's"},
      {&across, SlotHeading{2}, M::Down, 0, SlotItem{7}, "from an empty group's heading: the next group's"},
      {&across, SlotHeading{0}, M::Up, 0, none, "nothing is before the first group"},
      {&across, SlotHeading{1}, M::Up, 0, SlotItem{4}, "up from a heading: the last shown item before it"},
      {&across, SlotHeading{3}, M::Up, 0, SlotItem{4}, "over collapsed and empty groups"},
      {&across, SlotHeading{0}, M::Right, 0, SlotItem{2}, "across from the group's first item"},
      {&across, SlotHeading{0}, M::PageDown, 0, SlotItem{2}, "a page from a heading"},
      {&across, SlotHeading{1}, M::Right, 0, SlotItem{9}, "across from the next expanded group's first item"},
      {&across, SlotHeading{3}, M::Left, 0, SlotItem{2}, "back from c's first item"},
      {&across, SlotHeading{0}, M::Left, 0, none, "a's first item is on the first line"},
      {&across, SlotHeading{3}, M::Home, 0, SlotItem{0}, "home from a heading"},
      {&across, SlotHeading{0}, M::End, 0, SlotItem{9}, "end from a heading"},
      {&across, SlotHeading{9}, M::Down, 0, none, "no such group"},
      {&all_collapsed, SlotHeading{0}, M::Down, 0, none, "no group is shown"},
      {&all_collapsed, SlotHeading{0}, M::Right, 0, none, "nor anything to cross from"},
      {&all_collapsed, SlotHeading{1}, M::Up, 0, none, "nor before"},
      {&downwards, SlotHeading{0}, M::Right, 0, none, "flowing downwards a heading has no right"},
      {&downwards, SlotItem{0}, M::Right, 1, SlotItem{1}, "flowing downwards right is the next item"},
      {&one_slot, SlotItem{4}, M::Down, 0, SlotHeading{1}, "with one slot a line down is the line step"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(grouped_grid_step(*c.layout, c.focus, c.move, c.column, {1000, 20, 30}), c.to) << c.what;
  // The cross step answers with a plain position, or with nothing when the starting item has no
  // slot.
  EXPECT_EQ(grid_cross_step(across, 7, 1, true), 9u);
  EXPECT_FALSE(grid_cross_step(across, 5, 1, false)) << "a collapsed group's item";
}

// The moves across a grid's lines keep their column for the next one; the moves along them do not.
TEST(GroupSlots, ColumnKeptByMovesAcrossLines) {
  // Here a line is a row, so Up and Down cross lines; in the layout below a line is a column, so
  // Left and Right do. Page moves cross lines in both, and Home and End keep no column in either.
  const GroupSlots downwards({{"a", 0, 5, false}}, 3, 3);
  const GroupSlots across({{"a", 0, 5, false}}, 3, 1, true);
  using M = GridMove;
  const struct {
    GridMove move;
    // The expected answer for each of the two layouts.
    bool downwards, across;
  } cases[] = {
      {M::Up, true, false},       {M::Down, true, false},  {M::Left, false, true}, {M::Right, false, true},
      {M::PageUp, true, true},    {M::PageDown, true, true}, {M::Home, false, false}, {M::End, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(move_keeps_column(downwards, c.move), c.downwards) << static_cast<int>(c.move);
    EXPECT_EQ(move_keeps_column(across, c.move), c.across) << static_cast<int>(c.move);
  }
}

TEST(GroupSlots, RelayoutKeepsUnchangedSlots) {
  // Before the change, slots 0-1 are a's heading row, 2-3 items 0 and 1, and 4-5 b's heading row.
  GroupSlots before({{"a", 0, 2, false}, {"b", 2, 4, false}}, 2, 2);
  // One item is added at position 2, at the end of a. It takes slot 4 and pushes b's heading down
  // to slot 6, so slots 0 and 2 keep their content and slot 4 does not.
  GroupSlots after({{"a", 0, 3, false}, {"b", 3, 5, false}}, 2, 2);
  EXPECT_TRUE(GroupSlots::same_slot(before, after, ItemsChange{2, 0, 1}, 0, 0));
  EXPECT_TRUE(GroupSlots::same_slot(before, after, ItemsChange{2, 0, 1}, 2, 2));
  EXPECT_FALSE(GroupSlots::same_slot(before, after, ItemsChange{2, 0, 1}, 4, 4));
}

TEST(TypeToSelect, ComposedPrefixesWrapAround) {
  FolderModel model;
  // The store is deliberately out of order, because the positions found are those of the sorted
  // model. The third name mixes a decomposed and a composed é.
  GListStore* store = test::store_of({test::file_entry("bear"), test::file_entry("apple"),
                                      test::file_entry("Be\u0301b\u00e9"), test::file_entry("cat")});
  model.set_store(store);
  // Shown order: apple, bear, Bébé, cat.
  EXPECT_EQ(find_item_by_prefix(nullptr, model, "b", 0u, false), 1u);
  // The last argument says whether the starting item itself may match. With true, "be" stays on
  // bear at 1; with false, the search begins at the item after it.
  EXPECT_EQ(find_item_by_prefix(nullptr, model, "be", 1u, true), 1u) << "kept while it still matches";
  EXPECT_EQ(find_item_by_prefix(nullptr, model, "b\u00e9", 1u, false), 2u) << "composed forms compare";
  EXPECT_EQ(find_item_by_prefix(nullptr, model, "a", 3u, false), 0u) << "wraps to the top";
  // An empty prefix finds nothing, although every name could be said to start with it.
  EXPECT_FALSE(find_item_by_prefix(nullptr, model, "", 0u, false));
  g_object_unref(store);
}

}  // namespace
}  // namespace tw
