// Folder rows under the sidebar's expandable places: which rows get a folder expander, the
// rows listed under expanded ones level by level, and the row standing for folders past 1,000.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/sidebar/folder_rows.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"

namespace tw {
namespace {

SidebarEntry row(SidebarSection section, std::uint8_t kind, std::string name, std::string address) {
  SidebarEntry entry;
  entry.section = section;
  entry.kind = kind;
  entry.name = std::move(name);
  entry.target = sidebar_target::Address{std::move(address)};
  return entry;
}

// (name, kind, depth, expander: -1 none, 0 collapsed, 1 expanded)
using Shape = std::tuple<std::string, int, int, int>;
std::vector<Shape> shapes(const std::vector<SidebarEntry>& rows) {
  std::vector<Shape> out;
  for (const SidebarEntry& r : rows)
    out.emplace_back(r.name, r.kind, r.depth, !r.expander_key ? -1 : int(r.expanded));
  return out;
}

TEST(SidebarFolderRows, ExpandedPlacesListTheirFoldersLevelByLevel) {
  const std::string usb = "file:///media/usb";
  NavigationFolders folders;
  folders.expanded_folders = {usb, usb + "/a"};
  folders.folder_children = {
      {usb, {{"a", usb + "/a", 1}, {"b", usb + "/b", 0}, {"c", usb + "/c", 2}}, true},
      {usb + "/a", {{"x", usb + "/a/x", 0}}, false},
      {"sftp://host/", {{"srv", "sftp://host/srv", 1}}, false},  // listed but collapsed
  };
  std::vector<SidebarEntry> rows = {
      row(SidebarSection::QuickAccess, 0, "Documents", "file:///home/u/Documents"),
      row(SidebarSection::ThisPc, 1, "This PC", "tw:pc"),
      row(SidebarSection::ThisPc, 2, "USB", usb),
      row(SidebarSection::ThisPc, 2, "Bin", "trash:///"),
      row(SidebarSection::Network, 1, "Network", "network:///"),
      row(SidebarSection::Network, 2, "host", "sftp://host/"),
  };
  const std::vector<SidebarEntry> out = with_folder_rows(std::move(rows), Environment{}, folders);
  EXPECT_EQ(shapes(out), (std::vector<Shape>{{"Documents", 0, 0, -1},
                                             {"This PC", 1, 0, -1},
                                             {"USB", 2, 0, 1},
                                             {"a", 3, 2, 1},
                                             {"x", 4, 3, -1},
                                             {"b", 3, 2, -1},
                                             {"c", 3, 2, 0},
                                             {"More folders in USB\u2026", 3, 2, -1},
                                             {"Bin", 2, 0, -1},
                                             {"Network", 1, 0, -1},
                                             {"host", 2, 0, 0}}));
  for (const SidebarEntry& r : out)
    if (r.expander_key) {
      EXPECT_TRUE(r.expander_is_folder) << r.name;
      EXPECT_EQ(*r.expander_key, *r.address()) << r.name;
    }
  EXPECT_EQ(out[7].section, SidebarSection::ThisPc);
  EXPECT_EQ(*out[7].address(), usb) << "the more row opens the parent";
  EXPECT_EQ(out[4].section, SidebarSection::ThisPc);
}

TEST(SidebarFolderRows, TheMoreRowStandsForFoldersPastAThousand) {
  for (std::size_t count : {std::size_t(1000), std::size_t(1001)}) {
    NavigationFolders folders;
    folders.expanded_folders = {"file:///big"};
    FolderChildren record{"file:///big", {}, false};
    for (std::size_t i = 0; i < count; ++i) record.children.push_back({"d" + std::to_string(i), "file:///big/d" + std::to_string(i), 0});
    folders.folder_children.push_back(std::move(record));
    std::vector<SidebarEntry> out;
    folder_child_rows(out, Environment{}, SidebarSection::ThisPc, 2, "file:///big", "big", folders);
    EXPECT_EQ(out.size(), count == 1000 ? 1000u : 1001u) << count;
    EXPECT_EQ(out.back().name == "More folders in big\u2026", count == 1001) << count;
  }
}

using SidebarFolderRowsInAWindow = WindowFixture;

const SidebarEntry* entry_at(TwSidebar* sidebar, const std::string& address) {
  for (const SidebarEntry& e : Sidebar::entries(sidebar))
    if (e.address() && *e.address() == address) return &e;
  return nullptr;
}

// With "expand to current folder", the shown folder is revealed under Local Disk: its ancestors expand one after another and it
// becomes a folder row; collapsing Local Disk takes the rows away again.
TEST_F(SidebarFolderRowsInAWindow, TheShownFolderIsRevealedUnderLocalDisk) {
  std::filesystem::create_directories(folder_ / "shown" / "inner");
  AppContext& context = build([](Preferences& prefs) { prefs.folder_tree.expand_to_current = true; });
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_ / "shown"));
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;
  const std::string shown = uri_of(folder_ / "shown");
  ASSERT_TRUE(testing::wait_for([&] { return entry_at(sidebar, shown) != nullptr; }, 20000));
  const SidebarEntry* local = entry_at(sidebar, "file:///");
  ASSERT_NE(local, nullptr);
  EXPECT_TRUE(local->expander_is_folder);
  EXPECT_TRUE(local->expanded);
  const SidebarEntry* row = entry_at(sidebar, shown);
  EXPECT_EQ(row->section, SidebarSection::ThisPc);
  EXPECT_TRUE(row->expander_key) << "it has a subfolder";
  EXPECT_FALSE(row->expanded) << "the reveal stops at the shown folder";
  EXPECT_EQ(entry_at(sidebar, uri_of(folder_ / "shown" / "inner")), nullptr);

  g_action_group_activate_action(G_ACTION_GROUP(window), "toggle-folder", g_variant_new_string("file:///"));
  EXPECT_EQ(entry_at(sidebar, shown), nullptr);
  ASSERT_NE(entry_at(sidebar, "file:///"), nullptr);
  EXPECT_FALSE(entry_at(sidebar, "file:///")->expanded);
}

}  // namespace
}  // namespace tw
