// The navigation pane's folder expansion in a real window over real folders: expanding lists
// sorted, capped subfolders and checks each for subfolders of its own, a folder that cannot be
// listed collapses again, a manual toggle stops a reveal, and the reveal walks only local rows.
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_tree/expansion.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Runs the pane's expansion in a real window and reads its state directly. Expanding a folder
// marks it at once but its child rows arrive later, so a test changes a folder, waits with
// wait_until or settled, and only then looks at the rows.
class NavigationFolderExpansion : public WindowFixture {
 protected:
  TwBrowserWindow* open() {
    AppContext& context = build();
    return context.new_window(app_, uri_of(folder_));
  }
  // Hands out the live state by reference, not a snapshot, so a wait that calls this again sees
  // what a finished listing has changed.
  static const NavigationFolders& folders(TwBrowserWindow* window) {
    return navigation_folders(BrowserWindow::of(window));
  }
  // Listed, and every child's check answered.
  static bool settled(TwBrowserWindow* window, const std::string& address) {
    // A null record means the listing has not delivered yet, and has_children == 2 marks a child
    // whose check is still open. listing_jobs covers the whole pane, so a listing of another
    // folder also holds this back. A folder without children settles at once, since none_of is
    // true for an empty list.
    return wait_until([&] {
      const NavigationFolders& state = folders(window);
      const FolderChildren* record = state.children_of(address);
      if (record == nullptr || !state.listing_jobs.empty()) return false;
      return std::ranges::none_of(record->children, [](const ChildRow& row) { return row.has_children == 2; });
    });
  }
  // Pairs let one comparison cover names, order and expander state together; 0 is no expander, 1
  // is one.
  static std::vector<std::pair<std::string, int>> rows_of(const FolderChildren& record) {
    std::vector<std::pair<std::string, int>> out;
    for (const ChildRow& row : record.children) out.emplace_back(row.name, row.has_children);
    return out;
  }
};

TEST_F(NavigationFolderExpansion, ExpandingListsSortedSubfoldersWithTheirExpandersAndCollapsingKeepsThem) {
  const fs::path root = folder_ / "root";
  // The mixed case makes the order telling: by bytes "Bravo" would come before "alpha", because
  // 'B' is 66 and 'a' is 97.
  for (const char* dir : {"Bravo/sub", "alpha", ".hidden", "onlyhidden/.inner"}) fs::create_directories(root / dir);
  std::ofstream(root / "file.txt") << "f";
  TwBrowserWindow* window = open();
  BrowserWindow& browser = BrowserWindow::of(window);
  const std::string address = uri_of(root);

  toggle_folder(browser, address);
  EXPECT_TRUE(folders(window).is_expanded(address));
  // Has to be an ASSERT: the lines below dereference children_of, which is null until the listing
  // is in.
  ASSERT_TRUE(settled(window, address));
  // Hidden folders stay out, and a folder whose only subfolder is hidden shows no expander.
  EXPECT_EQ(rows_of(*folders(window).children_of(address)),
            (std::vector<std::pair<std::string, int>>{{"alpha", 0}, {"Bravo", 1}, {"onlyhidden", 0}}));
  EXPECT_FALSE(folders(window).children_of(address)->more);

  toggle_folder(browser, address);
  EXPECT_FALSE(folders(window).is_expanded(address));
  EXPECT_NE(folders(window).children_of(address), nullptr) << "collapsing keeps the child list";
  // This call names the wanted state, so repeating it changes nothing, where another toggle_folder
  // would expand the folder again.
  set_folder_expanded(browser, address, false);  // already collapsed: nothing
  EXPECT_TRUE(folders(window).expanded_folders.empty());
}

TEST_F(NavigationFolderExpansion, AFolderWithManySubfoldersKeepsTheFirstThousandInNameOrder) {
  const fs::path big = folder_ / "big";
  // Created from d11500 down to d10001, against the expected order. Adding 10000 gives every
  // number five digits, so name order equals number order.
  for (int i = 1500; i > 0; --i) fs::create_directories(big / ("d" + std::to_string(10000 + i)));
  TwBrowserWindow* window = open();
  set_folder_expanded(BrowserWindow::of(window), uri_of(big), true);
  // Waits for the record alone, with a longer limit; the subfolder checks of the thousand rows
  // don't matter here.
  ASSERT_TRUE(wait_until([&] { return folders(window).children_of(uri_of(big)) != nullptr; }, 20000));
  const FolderChildren& record = *folders(window).children_of(uri_of(big));
  ASSERT_EQ(record.children.size(), kMaxChildRows);
  EXPECT_TRUE(record.more);
  EXPECT_EQ(record.children.front().name, "d10001");
  // A thousand names from d10001 end at d11000, so the cap must apply to the sorted names and not
  // to the first ones found.
  EXPECT_EQ(record.children.back().name, "d11000");
}

TEST_F(NavigationFolderExpansion, AFolderThatCannotBeListedCollapsesAgain) {
  TwBrowserWindow* window = open();
  const std::string missing = uri_of(folder_ / "missing");
  set_folder_expanded(BrowserWindow::of(window), missing, true);
  // The folder counts as expanded before its listing has answered; the failure takes that back
  // later.
  EXPECT_TRUE(folders(window).is_expanded(missing));
  ASSERT_TRUE(wait_until([&] { return !folders(window).is_expanded(missing) && folders(window).listing_jobs.empty(); }));
  EXPECT_EQ(folders(window).children_of(missing), nullptr);
}

TEST_F(NavigationFolderExpansion, AManualToggleStopsTheRevealAndTheActionRefusesStrangers) {
  fs::create_directories(folder_ / "one/two");
  TwBrowserWindow* window = open();
  BrowserWindow& browser = BrowserWindow::of(window);
  set_folder_expanded(browser, uri_of(folder_ / "one"), true);  // a listing runs
  // The test sets reveal_target by hand, and the reference keeps showing what the calls below do
  // to it.
  NavigationFolders& state = const_cast<NavigationFolders&>(folders(window));
  state.reveal_target = uri_of(folder_ / "one/two");
  continue_reveal(browser);
  EXPECT_TRUE(state.reveal_target.has_value()) << "the reveal waits for the running listing";
  // "one" is already expanded, so this toggle collapses it as well as dropping the target.
  toggle_folder(browser, uri_of(folder_ / "one"));
  EXPECT_FALSE(state.reveal_target.has_value());

  // The action's parameter may come from another program: only folders of the pane are toggled.
  g_action_group_activate_action(G_ACTION_GROUP(window), "toggle-folder",
                                 g_variant_new_string(uri_of(folder_ / "one/two").c_str()));
  // (The reveal of the shown folder may have expanded its ancestors in the sidebar.)
  EXPECT_FALSE(state.is_expanded(uri_of(folder_ / "one/two")));
  // Still collapsed from the toggle above; the refused action has not opened it as a parent of
  // "one/two" either.
  EXPECT_FALSE(state.is_expanded(uri_of(folder_ / "one")));
}

TEST_F(NavigationFolderExpansion, RecentLocationsListTheRememberedFolders) {
  fs::create_directories(folder_ / "visited");
  TwBrowserWindow* window = open();
  add_recent_location(uri_of(folder_ / "visited"));
  // The new location shows up in the snapshot only after a while; expanding before that could list
  // the row without it.
  ASSERT_TRUE(wait_until([&] {
    return std::ranges::any_of(recent_items_snapshot(),
                               [&](const RecentLocation& l) { return l.address == uri_of(folder_ / "visited"); });
  }));
  set_folder_expanded(BrowserWindow::of(window), "tw:recent-locations", true);
  ASSERT_TRUE(wait_until([&] { return folders(window).children_of("tw:recent-locations") != nullptr; }));
  const auto& children = folders(window).children_of("tw:recent-locations")->children;
  // Looks for the one address, as other remembered folders may be listed beside it.
  EXPECT_TRUE(std::ranges::any_of(children, [&](const ChildRow& row) { return row.address == uri_of(folder_ / "visited"); }));
}

TEST(NavigationFolderReveal, TheWalkExpandsTheFirstLocalAncestorNotYetExpanded) {
  const std::vector<std::string> rows{"smb://srv/share/", "file:///a/", "file:///a/b/", "file:///other/"};
  struct Case {
    const char* target;
    std::vector<std::string> expanded;
    std::optional<std::string> next;
  };
  const Case cases[] = {
      {"file:///a/b/c", {}, "file:///a/"},
      {"file:///a/b/c", {"file:///a/"}, "file:///a/b/"},
      {"file:///a/b/c", {"file:///a/", "file:///a/b/"}, std::nullopt},
      {"file:///a/b", {"file:///a/"}, std::nullopt},  // the row itself, one "/" ignored
      {"smb://srv/share/x", {}, std::nullopt},         // never over the network
      {"file:///elsewhere", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(next_reveal_row(rows, c.target, c.expanded), c.next) << c.target;

  EXPECT_TRUE(wants_reveal("file:///home/u/docs", true));
  EXPECT_FALSE(wants_reveal("file:///home/u/docs", false));
  // The flag is true here, so it is the address alone that rules these out.
  for (const char* address : {"trash:///", "recent:///", "network:///", "tw:home"})
    EXPECT_FALSE(wants_reveal(address, true)) << address;
}

}  // namespace
}  // namespace tw
