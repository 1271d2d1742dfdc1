#include "tw-app/folder_view/group_slots.hpp"
#include "tw-app/folder_view/grid_step.hpp"

#include "support.hpp"
#include "tw-app/folder_view/model.hpp"

namespace tw {
namespace {

TEST(GroupSlots, HeadingsItemsAndFillersInWholeRows) {
  GroupSlots full({{"a", 0, 5, false}}, 4, 4);
  EXPECT_EQ(full.total(), 12u);
  EXPECT_TRUE(std::holds_alternative<SlotHeading>(full.slot(0)));
  EXPECT_TRUE(std::holds_alternative<SlotHeadingFiller>(full.slot(3)));
  EXPECT_EQ(std::get<SlotItem>(full.slot(4)).position, 0u);
  EXPECT_TRUE(std::holds_alternative<SlotFiller>(full.slot(9)));
  EXPECT_TRUE(std::holds_alternative<SlotPastEnd>(full.slot(12)));
  GroupSlots inline_heading({{"a", 0, 5, false}}, 4, 1);
  EXPECT_EQ(inline_heading.total(), 8u);
  GroupSlots collapsed({{"a", 0, 5, true}, {"empty", 5, 5, false}}, 4, 4);
  EXPECT_EQ(collapsed.total(), 8u) << "a collapsed and an empty group take their heading rows";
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
  SlotTarget into = slots.move_vertically(down, 3, true);
  ASSERT_TRUE(std::holds_alternative<SlotItem>(into));
  EXPECT_EQ(std::get<SlotItem>(into).position, 4u) << "the rightmost item left of the column";
  EXPECT_EQ(slots.item_below(1, 1, true), 4u);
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
  for (const Case& c : cases)
    EXPECT_EQ(grouped_grid_step(*c.layout, c.focus, c.move, 2, {1000, 20, 30}), c.to) << c.what;
}

TEST(GroupSlots, RelayoutKeepsUnchangedSlots) {
  GroupSlots before({{"a", 0, 2, false}, {"b", 2, 4, false}}, 2, 2);
  GroupSlots after({{"a", 0, 3, false}, {"b", 3, 5, false}}, 2, 2);
  EXPECT_TRUE(GroupSlots::same_slot(before, after, ItemsChange{2, 0, 1}, 0, 0));
  EXPECT_TRUE(GroupSlots::same_slot(before, after, ItemsChange{2, 0, 1}, 2, 2));
  EXPECT_FALSE(GroupSlots::same_slot(before, after, ItemsChange{2, 0, 1}, 4, 4));
}

TEST(TypeToSelect, ComposedPrefixesWrapAround) {
  FolderModel model;
  GListStore* store = test::store_of({test::file_entry("bear"), test::file_entry("apple"),
                                      test::file_entry("Be\u0301b\u00e9"), test::file_entry("cat")});
  model.set_store(store);
  // Shown order: apple, bear, Bébé, cat.
  EXPECT_EQ(find_item_by_prefix(nullptr, model, "b", 0u, false), 1u);
  EXPECT_EQ(find_item_by_prefix(nullptr, model, "be", 1u, true), 1u) << "kept while it still matches";
  EXPECT_EQ(find_item_by_prefix(nullptr, model, "b\u00e9", 1u, false), 2u) << "composed forms compare";
  EXPECT_EQ(find_item_by_prefix(nullptr, model, "a", 3u, false), 0u) << "wraps to the top";
  EXPECT_FALSE(find_item_by_prefix(nullptr, model, "", 0u, false));
  g_object_unref(store);
}

}  // namespace
}  // namespace tw
