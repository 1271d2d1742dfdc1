// The grouped selection as a model: what views hear of a layout change, how the anchor follows
// its item, and how headings select and collapse.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-app/tests/folder_view/support.hpp"

namespace tw {
namespace {

using Change = std::tuple<guint, guint, guint>;

// Names grouped by their first letter, in a multiple selection.
struct GroupedModel {
  Ref<GListStore> store = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
  Ref<GtkSelectionModel> inner;
  CollapsedGroups collapsed = std::make_shared<std::unordered_set<std::string>>();
  Ref<TwGroupedSelection> grouped;
  std::vector<Change> changes;
  gulong handler = 0;

  GroupedModel(const std::vector<std::string>& names, std::uint32_t columns) {
    for (const std::string& n : names) add(n);
    inner = adopt(GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(share(store.get()).release()))));
    grouped = adopt(GroupedSelection::create(
        inner.get(), [](TwFileItem* item) { return std::optional<std::string>(file_item::entry(item).entry.name.substr(0, 1)); },
        collapsed, columns, false));
    handler = g_signal_connect(grouped.get(), "items-changed",
                               G_CALLBACK(+[](GListModel*, guint p, guint r, guint a, gpointer d) {
                                 static_cast<GroupedModel*>(d)->changes.emplace_back(p, r, a);
                               }), this);
  }
  ~GroupedModel() { g_signal_handler_disconnect(grouped.get(), handler); }
  void add(const std::string& name) {
    Ref<TwFileItem> item = adopt(file_item::create(test::file_entry(name)));
    g_list_store_append(store.get(), item.get());
  }
  TwGroupSlot* heading(std::uint32_t group) { return GroupedSelection::heading_slot(grouped.get(), group); }
  std::vector<guint> selected() {
    std::vector<guint> out;
    for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(inner.get())); ++i)
      if (gtk_selection_model_is_selected(inner.get(), i)) out.push_back(i);
    return out;
  }
};

void spin() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Groups of 6, 3 and 2 items in four columns: slots 0-11, 12-19 and 20-27.
const std::vector<std::string> kNames{"a1", "a2", "a3", "a4", "a5", "a6", "b1", "b2", "b3", "c1", "c2"};

TEST(GroupedModel, ViewsHearOnlyTheChangedMiddle) {
  GroupedModel m(kNames, 4);
  ASSERT_EQ(g_list_model_get_n_items(G_LIST_MODEL(m.grouped.get())), 28u);
  GObject* kept_heading = G_OBJECT(m.heading(2));
  group_slot::set_collapsed(m.heading(0), true);
  EXPECT_EQ(m.changes, (std::vector<Change>{{4, 8, 0}}));
  EXPECT_EQ(G_OBJECT(m.heading(2)), kept_heading) << "headings keep their identity";
  m.changes.clear();
  group_slot::set_collapsed(m.heading(0), false);
  EXPECT_EQ(m.changes, (std::vector<Change>{{4, 0, 8}}));

  // b2 removed: b's rows stay, so only the slots from b2 to b's last filler change.
  m.changes.clear();
  g_list_store_remove(m.store.get(), 7);
  spin();
  EXPECT_EQ(m.changes, (std::vector<Change>{{17, 3, 3}}));
}

TEST(GroupedModel, CollapsedAndFilledShowOnTheHeadingRow) {
  GroupedModel m(kNames, 4);
  TwGroupSlot* b = m.heading(1);
  int notified = 0;
  gulong id = g_signal_connect(b, "notify::collapsed", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer d) {
                                 ++*static_cast<int*>(d);
                               }), &notified);
  group_slot::set_collapsed(b, true);
  EXPECT_EQ(notified, 1);
  group_slot::set_collapsed(b, true);
  EXPECT_EQ(notified, 1) << "no change, no notification";
  GroupedSelection::set_all_collapsed(m.grouped.get(), false);
  EXPECT_EQ(notified, 2) << "expanding all tells the headings it expands";
  g_signal_handler_disconnect(b, id);

  group_slot::set_collapsed(b, true);
  GroupedSelection::select_in_group(m.grouped.get(), 1, false, false);
  auto layout = *GroupedSelection::groups(m.grouped.get());
  gboolean filled = FALSE;
  g_object_get(b, "filled", &filled, nullptr);
  EXPECT_TRUE(filled) << "a collapsed group with all items selected is filled";
  gpointer filler = g_list_model_get_item(G_LIST_MODEL(m.grouped.get()), layout.heading_slot(1) + 1);
  g_object_get(filler, "filled", &filled, nullptr);
  EXPECT_TRUE(filled) << "and so is its heading row";
  g_object_unref(filler);
  gtk_selection_model_unselect_item(m.inner.get(), 7);
  g_object_get(b, "filled", &filled, nullptr);
  EXPECT_FALSE(filled);
}

TEST(GroupedModel, TheAnchorFollowsItsItem) {
  GroupedModel m(kNames, 4);
  auto* view = GTK_SELECTION_MODEL(m.grouped.get());
  ASSERT_TRUE(gtk_selection_model_select_item(view, 17, TRUE));  // b2
  EXPECT_EQ(GroupedSelection::anchor(m.grouped.get()), 7u);
  g_list_store_remove(m.store.get(), 2);
  EXPECT_EQ(GroupedSelection::anchor(m.grouped.get()), 6u) << "a removal before it moves it back";
  Ref<TwFileItem> a0 = adopt(file_item::create(test::file_entry("a0")));
  g_list_store_insert(m.store.get(), 0, a0.get());
  EXPECT_EQ(GroupedSelection::anchor(m.grouped.get()), 7u) << "an insertion before it moves it on";
  spin();
  // Shift on c's heading selects from b2 through c, and only that.
  gtk_selection_model_select_item(m.inner.get(), 0, FALSE);
  GroupedSelection::select_in_group(m.grouped.get(), 2, false, true);
  EXPECT_EQ(m.selected(), (std::vector<guint>{7, 8, 9, 10}));
  g_list_store_remove(m.store.get(), 7);
  EXPECT_EQ(GroupedSelection::anchor(m.grouped.get()), std::nullopt) << "removing its item clears it";
}

TEST(GroupedModel, ControlOnAWhollySelectedGroupUnselectsIt) {
  GroupedModel m(kNames, 4);
  gtk_selection_model_select_item(m.inner.get(), 0, TRUE);
  GroupedSelection::select_in_group(m.grouped.get(), 1, true, false);
  EXPECT_EQ(m.selected(), (std::vector<guint>{0, 6, 7, 8}));
  GroupedSelection::select_in_group(m.grouped.get(), 1, true, false);
  EXPECT_EQ(m.selected(), (std::vector<guint>{0}));
  // With Shift as well the group stays selected.
  GroupedSelection::select_in_group(m.grouped.get(), 1, true, false);
  GroupedSelection::select_in_group(m.grouped.get(), 1, true, true);
  EXPECT_EQ(m.selected(), (std::vector<guint>{0, 6, 7, 8}));
}

TEST(GroupedModel, ExpandingAllForgetsEveryCollapsedGroup) {
  GroupedModel m(kNames, 4);
  GroupedSelection::set_all_collapsed(m.grouped.get(), true);
  EXPECT_EQ(*m.collapsed, (std::unordered_set<std::string>{"a", "b", "c"}));
  m.collapsed->insert("z");  // a group of another listing
  GroupedSelection::set_all_collapsed(m.grouped.get(), false);
  EXPECT_TRUE(m.collapsed->empty()) << "a group not listed now opens expanded later";
}

TEST(GroupedModel, RangesTakeACollapsedGroupOnlyThroughItsOwnHeading) {
  GroupedModel m(kNames, 4);
  group_slot::set_collapsed(m.heading(1), true);  // slots: a 0-11, b 12-15, c 16-23
  auto* view = GTK_SELECTION_MODEL(m.grouped.get());
  gtk_selection_model_select_range(view, 9, 16, TRUE);  // a6 .. c2, over b's heading
  EXPECT_EQ(m.selected(), (std::vector<guint>{5, 9, 10}));
  gtk_selection_model_select_range(view, 12, 1, TRUE);  // b's heading alone
  EXPECT_EQ(m.selected(), (std::vector<guint>{6, 7, 8}));
  EXPECT_FALSE(gtk_selection_model_select_item(view, 12, TRUE)) << "a heading is not an item";
}

// A title that comes back after another one makes a second group with the same key. At the
// next layout the first group of that key takes over the later old group's heading, with its
// marks, and the second group gets a heading of its own.
TEST(GroupedModel, OfTwoGroupsWithOneKeyTheLaterKeepsItsHeading) {
  GroupedModel m({"a1", "b1", "a2"}, 1);
  Ref<TwGroupSlot> first_a = share(m.heading(0));
  Ref<TwGroupSlot> second_a = share(m.heading(2));
  ASSERT_NE(first_a.get(), second_a.get());
  group_slot::set_hovered(second_a.get(), true);
  m.add("b2");  // a, b, a, b
  spin();
  ASSERT_NE(m.heading(3), nullptr);
  EXPECT_EQ(m.heading(0), second_a.get());
  EXPECT_TRUE(group_slot::hovered(m.heading(0))) << "the kept heading keeps its mark";
  EXPECT_NE(m.heading(2), first_a.get());
  EXPECT_NE(m.heading(2), second_a.get());
  EXPECT_FALSE(group_slot::hovered(m.heading(2)));
  EXPECT_EQ(group_slot::key(m.heading(2)), "a");
}

// A click or key right after a change, before the main loop turns again, lands on the row the
// view shows: every item slot selects the very item it shows.
TEST(GroupedModel, ASelectionRightAfterAChangeReachesTheItemItsSlotShows) {
  GroupedModel m(kNames, 4);
  auto* view = GTK_SELECTION_MODEL(m.grouped.get());
  auto each_slot_selects_what_it_shows = [&](const char* after) {
    const guint total = g_list_model_get_n_items(G_LIST_MODEL(m.grouped.get()));
    for (guint slot = 0; slot < total; ++slot) {
      Ref<GObject> shown = adopt(G_OBJECT(g_list_model_get_item(G_LIST_MODEL(m.grouped.get()), slot)));
      if (!shown || !TW_IS_FILE_ITEM(shown.get())) continue;
      ASSERT_TRUE(gtk_selection_model_select_item(view, slot, TRUE)) << after << ", slot " << slot;
      ASSERT_EQ(m.selected().size(), 1u) << after << ", slot " << slot;
      Ref<GObject> chosen = adopt(G_OBJECT(g_list_model_get_item(G_LIST_MODEL(m.inner.get()), m.selected()[0])));
      EXPECT_EQ(chosen.get(), shown.get()) << after << ", slot " << slot;
    }
  };
  g_list_store_remove(m.store.get(), 0);  // a1: a's rows shrink by one, b and c move up a line
  EXPECT_EQ(m.changes.size(), 1u) << "the view hears of it in the same turn";
  each_slot_selects_what_it_shows("a removal");
  Ref<TwFileItem> a7 = adopt(file_item::create(test::file_entry("a7")));
  g_list_store_insert(m.store.get(), 5, a7.get());  // a grows by one line again
  each_slot_selects_what_it_shows("an insertion");
}

}  // namespace
}  // namespace tw
