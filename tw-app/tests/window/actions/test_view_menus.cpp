// The View menu as the flags shape it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-app/window/actions/view_menus.hpp"

namespace tw {
namespace {

// The rows as "label" or "-" for a separator, submenus left closed.
std::vector<std::string> rows(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  // A separator is turned into "-" whatever its label holds, so a comparison of rows checks order
  // and grouping together.
  for (const MenuItem& item : items) out.push_back(item.separator ? "-" : item.label);
  return out;
}

// The positions matter as well as the texts: the eight views take 0 to 7, the separator 8 and Show
// 11, and the entry test below reaches into the menu by these numbers.
const std::vector<std::string> kBase = {"Extra large icons", "Large icons", "Medium icons", "Small icons", "List",
                                        "Details", "Tiles", "Content", "-", "Details pane", "Preview pane", "Show"};

std::vector<std::string> base_plus(std::vector<std::string> tail) {
  std::vector<std::string> out = kBase;
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(ViewMenu, FlagsAddTheirSectionsEachAfterOneSeparator) {
  struct Case {
    bool split, tree, text;
    std::vector<std::string> expected;
  };
  // Split view and the tree's two rows share one section: with both flags set there is a single
  // separator before them, and a second one only before the text sizes. Terminal comes and goes
  // with the tree flag. A flag that is off must leave no stray separator behind.
  const Case cases[] = {
      {false, false, false, kBase},
      {false, true, false, base_plus({"-", "Folder tree", "Terminal"})},
      {true, false, false, base_plus({"-", "Split view"})},
      {false, false, true, base_plus({"-", "Larger text", "Smaller text", "Reset text size"})},
      {true, true, true,
       base_plus({"-", "Split view", "Folder tree", "Terminal", "-", "Larger text", "Smaller text", "Reset text size"})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rows(build_view_menu(ViewMenuFlags::pack(c.split, c.tree, c.text, false))), c.expected)
        << c.split << c.tree << c.text;
}

TEST(ViewMenu, EntriesFollowTheirActionsState) {
  const std::vector<MenuItem> menu = build_view_menu({});
  // The eight views form one radio group: they share a single action and differ only in the target
  // string, which is what tells them apart when one is chosen.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(menu[i].action, "win.view") << i;
    EXPECT_TRUE(menu[i].radio) << i;
    // Marked by the popover from the state: an unlabelled size marks none.
    EXPECT_EQ(menu[i].check, MenuCheck::FromActionState) << i;
    // Fatal, unlike the checks above it, because the string reads after the loop need a target
    // that is there.
    ASSERT_TRUE(menu[i].target);
  }
  EXPECT_STREQ(g_variant_get_string(menu[0].target.get(), nullptr), "extra-large");
  // The row labelled List carries the target "compact", so label and target can't be derived from
  // each other.
  EXPECT_STREQ(g_variant_get_string(menu[4].target.get(), nullptr), "compact");
  const MenuItem& show = menu[11];
  EXPECT_EQ(show.action, "win.hidden");
  // The row helper doesn't look into submenus, so that Show has entries at all is checked here.
  EXPECT_FALSE(show.submenu.empty());
  EXPECT_EQ(rows(build_pane_menu()), (std::vector<std::string>{"Details pane", "Preview pane", "Show"}));
  EXPECT_EQ(rows(group_fold_menu_items()), (std::vector<std::string>{"Expand all groups", "Collapse all groups"}));
}

}  // namespace
}  // namespace tw
