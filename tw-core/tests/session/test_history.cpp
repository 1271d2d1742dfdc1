/*
 * Drives a tab's address history and a window's list of tabs through their calls and checks the
 * state each call leaves. A history is a list of entries with a current index and a generation
 * counter; added visits and moves raise the counter, search pushes and replacements do not, and
 * withdrawing a visit depends on it. Each tab in a window owns such a history, and a split tab
 * holds two panes with ids of their own that must survive switching and unsplitting. The steps
 * inside a test build on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include "tw-core/session/tab/history.hpp"
#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {
namespace {

// A filled second member makes the entry a search step; plain entries carry nullopt there.
HistoryEntry search_at(const std::string& address) { return HistoryEntry{address, SearchStep{"q", address, ""}}; }

TEST(History, VisitAddsOnlyNewAddressesAndCutsForwardEntries) {
  History h("file:///a");
  EXPECT_FALSE(h.visit("file:///a"));
  EXPECT_EQ(h.generation(), 0u);
  EXPECT_TRUE(h.visit("file:///a/"));  // byte for byte: a trailing "/" is another address
  EXPECT_TRUE(h.visit("file:///b"));
  EXPECT_TRUE(h.visit("file:///c"));
  EXPECT_EQ(h.generation(), 3u);
  h.go_to(1);
  // Moving counts as a change just like the three visits before it.
  EXPECT_EQ(h.generation(), 4u);
  EXPECT_TRUE(h.can_go_forward());
  // The entries are a, a/, b and c with index 1 current. The visit drops b and c and appends d,
  // which leaves three entries and index 2.
  EXPECT_TRUE(h.visit("file:///d"));
  EXPECT_EQ(h.entries().size(), 3u);
  EXPECT_EQ(h.index(), 2u);
  EXPECT_FALSE(h.can_go_forward());
  EXPECT_TRUE(h.can_go_back());
  EXPECT_EQ(h.current().address, "file:///d");
}

TEST(History, SearchStepsPushAndReplaceWithoutChangingTheGeneration) {
  History h("file:///a/");
  EXPECT_EQ(h.push(search_at("file:///a")), 2u);
  EXPECT_EQ(h.generation(), 0u);
  // The comparison of folders ignores the trailing slash, unlike visit, which treats the two
  // addresses as different.
  EXPECT_TRUE(h.previous_is_same_folder());
  EXPECT_TRUE(h.current_search_step().has_value());
  // A visit of the search's own folder still adds a plain entry.
  History again = h;
  EXPECT_TRUE(again.visit("file:///a"));
  EXPECT_FALSE(again.current_search_step());

  // An entry may be replaced only by one for the same address; another address is refused and the
  // entry stays.
  EXPECT_TRUE(h.replace_current(HistoryEntry{"file:///a", std::nullopt}));
  EXPECT_FALSE(h.replace_current(HistoryEntry{"file:///b", std::nullopt}));
  EXPECT_EQ(h.generation(), 0u);

  History first("file:///x");
  EXPECT_FALSE(first.previous_is_same_folder());
  History after_search("file:///a");
  after_search.push(search_at("file:///a"));
  after_search.push(HistoryEntry{"file:///a", std::nullopt});
  // The previous entry has the same address but is itself a search step, so it does not count.
  EXPECT_FALSE(after_search.previous_is_same_folder());
}

TEST(History, KeepsEveryEntryAndWithdrawsOnlyAnUnchangedVisit) {
  History h("file:///0");
  for (int i = 1; i < 10000; ++i) h.visit("file:///" + std::to_string(i));
  EXPECT_EQ(h.entries().size(), 10000u);
  const auto generation = h.generation();
  // A stale generation means that the history changed since the visit, so nothing is removed.
  EXPECT_FALSE(h.withdraw_visit(generation - 1, h.entries().size(), h.index()));
  EXPECT_TRUE(h.withdraw_visit(generation, h.entries().size(), h.index()));
  EXPECT_EQ(h.entries().size(), 9999u);
  // Withdrawing raises the counter too, so the old number cannot be used for a second withdrawal.
  EXPECT_EQ(h.generation(), generation + 1);
}

// The second argument of add_tab keeps the new tab in the background. With the third one false it
// goes next to the active tab, behind those opened from there before: b and c land between a and
// z.
TEST(WindowTabs, TabsOpenedFromOneTabKeepTheirOrder) {
  WindowTabs tabs;
  const TabId a = tabs.add_tab("file:///a", false, true);
  const TabId z = tabs.add_tab("file:///z", true, true);
  EXPECT_EQ(tabs.active(), a);
  const TabId b = tabs.add_tab("file:///b", true, false);
  const TabId c = tabs.add_tab("file:///c", true, false);
  std::vector<TabId> order;
  for (const auto& t : tabs.tabs()) order.push_back(t->id);
  EXPECT_EQ(order, (std::vector<TabId>{a, b, c, z}));
  EXPECT_EQ(tabs.active(), a);

  tabs.remove_tab(a);
  // Closing the active tab hands the focus to the tab on its right; later, when b is the last in
  // the row, it passes to the left.
  EXPECT_EQ(tabs.active(), b);
  tabs.move_tab(z, b);
  EXPECT_EQ(tabs.tabs().front()->id, z);
  tabs.remove_tab(c);
  tabs.remove_tab(b);
  EXPECT_EQ(tabs.active(), z);
  tabs.remove_tab(z);
  EXPECT_FALSE(tabs.active());
}

TEST(WindowTabs, SplitSwitchAndUnsplitKeepIdsAndSides) {
  WindowTabs tabs;
  const TabId a = tabs.add_tab("file:///a", false, true);
  const auto b = tabs.split_active("file:///b");
  ASSERT_TRUE(b);
  // A tab that is split already cannot be split again.
  EXPECT_FALSE(tabs.split_active("file:///c"));
  EXPECT_EQ(tabs.active(), *b);
  EXPECT_EQ(tabs.active_tab()->side, PaneSide::End);
  EXPECT_TRUE(tabs.switch_pane());
  EXPECT_EQ(tabs.active(), a);
  // The pane without the focus is still found by its id.
  EXPECT_NE(tabs.find(*b), nullptr);
  EXPECT_TRUE(tabs.unsplit_all());
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs.tabs()[0]->id, a);
  EXPECT_EQ(tabs.tabs()[1]->id, *b);
  EXPECT_FALSE(tabs.unsplit_all());

  // Each split tab becomes two at its place, the start side first whichever side had the
  // focus; a moving tab stays whole; the active id names a tab of its own.
  {
    WindowTabs split;
    const TabId first = split.add_tab("file:///a", false, true);
    const TabId first_end = *split.split_active("file:///b");
    const TabId second = split.add_tab("file:///c", false, true);
    const TabId second_end = *split.split_active("file:///d");
    const TabId third = split.add_tab("file:///e", false, true);
    const TabId third_end = *split.split_active("file:///f");
    ASSERT_TRUE(split.switch_pane());
    split.find(second_end)->moving = true;
    EXPECT_TRUE(split.unsplit_all());
    std::vector<TabId> order;
    for (const auto& tab : split.tabs()) order.push_back(tab->id);
    // A split tab is listed under the id of its focused pane. The second tab is moving and stays
    // whole, so only second_end appears for it.
    EXPECT_EQ(order, (std::vector<TabId>{first, first_end, second_end, third, third_end}));
    EXPECT_EQ(split.find(first_end)->side, PaneSide::End);
    EXPECT_FALSE(split.find(first)->other_side);
    EXPECT_EQ(split.find(second_end)->other_side->id, second);
    EXPECT_EQ(split.active(), third);
    EXPECT_FALSE(split.active_tab()->other_side);
    EXPECT_EQ(split.find(third_end)->history.current().address, "file:///f");
    split.find(second_end)->moving = false;
    EXPECT_TRUE(split.unsplit_all());
    EXPECT_EQ(split.size(), 6u);
    // Once the tab no longer moves it is split up as well, and its start side comes first although
    // the end side had the focus.
    EXPECT_EQ(split.tabs()[2]->id, second);
    EXPECT_FALSE(split.unsplit_all());
  }

  tabs.active_tab()->history.visit("file:///a2");
  tabs.active_tab()->view_states[0] = ViewState{{}, {"file:///a/x"}, 40.0};
  const auto copy = tabs.duplicate_tab(a);
  ASSERT_TRUE(copy);
  EXPECT_EQ(tabs.tabs()[1]->id, *copy);
  EXPECT_EQ(tabs.active_tab()->history.entries().size(), 2u);
  EXPECT_EQ(tabs.active_tab()->view_states.at(0).scroll, 40.0);
  EXPECT_FALSE(tabs.duplicate_tab(999));
}

}  // namespace
}  // namespace tw
