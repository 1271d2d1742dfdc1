// The breadcrumbs' subfolder menus: order, the 1,000-row limit, hidden folders and a real
// window's menu under the crumb of the listed folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/crumb_menus.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/entry/sort_key.hpp"

namespace tw {
namespace {

using CrumbMenus = WindowFixture;
namespace fs = std::filesystem;

using testing::uri_of;

// Tests the subfolder menu at three levels: sorting and row building on plain vectors,
// list_subfolders on real folders and archives, and the finished menu in a window. Listings arrive
// later through a callback, so those tests turn the main loop until the answer is there and keep
// the returned handle until then, since a dropped handle hands nothing on. The window tests start
// a request by action, direct call or key press and read the rows of one popover once it is
// visible. This helper strips the addresses so that a whole order can be compared at once.
std::vector<std::string> names(const std::vector<Subfolder>& folders) {
  std::vector<std::string> out;
  for (const Subfolder& f : folders) out.push_back(f.name);
  return out;
}

// Digits count by value, so file2 precedes file10, and the accent is ignored, so Éclair falls
// between echo and file2. Alpha comes ahead of alpha although it was added later, so names
// differing only in case do not simply keep their input order.
TEST(CrumbMenuItems, NaturalCaseAndAccentFreeOrder) {
  std::vector<Subfolder> folders;
  for (const char* name : {"zeta", "file10", "Éclair", "alpha", "file2", "Alpha", "echo"})
    folders.push_back({name, std::string("file:///f/") + name});
  sort_subfolders(folders);
  EXPECT_EQ(names(folders), (std::vector<std::string>{"Alpha", "alpha", "echo", "Éclair", "file2", "file10", "zeta"}));
}

// Plain ASCII names take a faster road: its order must equal one made with compare_names.
TEST(CrumbMenuItems, PlainNamesSortAsTheNaturalOrder) {
  std::vector<Subfolder> folders;
  // The list mixes names equal but for case, a number with a leading zero, numbers too large for
  // 32 bits and names with punctuation, where a shortcut for plain names could most easily part
  // from compare_names.
  for (const char* name : {"file 10", "File 2", "a01b", "a1b", "FILE 2", "x99999999999", "x100000000000", "a-1", "a 1", "#"})
    folders.push_back({name, std::string("file:///f/") + name});
  // Copied before sorting, because sort_subfolders works in place and both sorts have to start
  // from the same order.
  std::vector<Subfolder> expected = folders;
  std::ranges::stable_sort(expected, [](const Subfolder& a, const Subfolder& b) {
    return compare_names(fold_for_sort(a.name), a.name, fold_for_sort(b.name), b.name) < 0;
  });
  sort_subfolders(folders);
  EXPECT_EQ(names(folders), names(expected));
}

// The two counts sit on either side of the limit: 1000 folders give 1000 rows and nothing more,
// while 1001 give 1000 rows, a separator and the "Show all" row, 1002 in all.
TEST(CrumbMenuItems, AtMostAThousandRowsThenShowAll) {
  for (std::size_t count : {std::size_t(1000), std::size_t(1001)}) {
    std::vector<Subfolder> folders;
    for (std::size_t i = 0; i < count; ++i) folders.push_back({"f" + std::to_string(i), "file:///p/f" + std::to_string(i)});
    // The folder to mark is given with a trailing slash while the row's address has none; row 7
    // must still be recognised as the same folder.
    const std::vector<MenuItem> items = crumb_subfolder_items(folders, "file:///p", "file:///p/f7/");
    EXPECT_TRUE(items[7].bold);
    EXPECT_FALSE(items[8].bold);
    if (count == 1000) {
      EXPECT_EQ(items.size(), 1000u);
    } else {
      // An assertion that ends the test, since the next lines index rows 1000 and 1001.
      ASSERT_EQ(items.size(), 1002u);
      EXPECT_TRUE(items[1000].separator);
      EXPECT_EQ(items[1001].label, "Show all 1001 folders");
      // The last row carries the address of the listed folder itself, not that of one of its
      // subfolders.
      EXPECT_STREQ(g_variant_get_string(items[1001].target.get(), nullptr), "file:///p");
    }
  }
  // With no subfolders there are no rows at all, not even a separator or a "Show all" row.
  EXPECT_TRUE(crumb_subfolder_items({}, "file:///p", "").empty());
}

TEST_F(CrumbMenus, ADividerListsTheFolderWithTheNextOneInBold) {
  const fs::path home = g_get_home_dir();
  const fs::path base = home / "crumbs";
  // Creating "inner" creates its parents too, and it must not turn up in the menu of base, which
  // lists one level only. Here ".hidden" is a folder, hidden by its dot name.
  for (const char* name : {"Projects", "Archive", ".hidden"}) fs::create_directories(base / name / "inner");
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_FALSE(browser.navigate_to(uri_of(base / "Projects" / "inner")));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  // The same popover serves both requests below, so it can be fetched once, before either has been
  // answered.
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(browser.parts().address_bar), "crumb-menu");

  // An older request is dropped by a newer one.
  start_crumb_subfolders(browser, uri_of(base / "Archive"), "", false);
  // No main loop turn lies between the Archive request and this one, so both are under way
  // together. If the older answer won, the menu would show "inner" instead of base's two visible
  // folders.
  g_action_group_activate_action(G_ACTION_GROUP(window), "crumb-subfolders",
                                 g_variant_new("(ss)", uri_of(base).c_str(), uri_of(base / "Projects").c_str()));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); }, 10000));
  const auto& items = MenuPopover::of(menu).items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].label, "Archive");
  EXPECT_FALSE(items[0].bold);
  EXPECT_EQ(items[1].label, "Projects");
  EXPECT_TRUE(items[1].bold);
  // Closed before the next request; otherwise the wait below would succeed at once on the old
  // rows.
  gtk_popover_popdown(GTK_POPOVER(menu));

  // With hidden items shown the dot-folder is listed too.
  start_crumb_subfolders(browser, uri_of(base), "", true);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); }, 10000));
  EXPECT_EQ(MenuPopover::of(menu).items().size(), 3u);
  gtk_popover_popdown(GTK_POPOVER(menu));
  // Not an address: refused.
  const std::uint64_t generation = crumb_menu_generation(browser);
  // A refused request gives no event to wait for, so the unchanged generation is the sign that
  // none was started.
  g_action_group_activate_action(G_ACTION_GROUP(window), "crumb-subfolders", g_variant_new("(ss)", "", ""));
  EXPECT_EQ(crumb_menu_generation(browser), generation);
}

// Real keys on the crumbs: Down lists the crumb's subfolders without going there, Left and
// Right walk the shown buttons and stop at either end.
TEST_F(CrumbMenus, CrumbKeysOpenTheMenuAndWalkTheStrip) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  const fs::path base = fs::path(g_get_home_dir()) / "keys";
  for (const char* name : {"one", "two"}) fs::create_directories(base / name);
  auto [context, window, browser] = open_browser();
  gtk_window_present(GTK_WINDOW(window));
  // xdotool sends real key presses, which reach this window only once it is the active one.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5000));
  const std::string shown = uri_of(base / "two");
  ASSERT_FALSE(browser.navigate_to(shown));
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_width(GTK_WIDGET(bar)) > 0; }, 5000));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  const std::vector<GtkWidget*> crumbs = AddressBar::crumb_buttons(bar);
  // Guards the index below: with fewer than two buttons, size() - 2 would wrap around to a huge
  // unsigned number.
  ASSERT_GE(crumbs.size(), 2u);
  GtkWidget* parent = crumbs[crumbs.size() - 2];
  GtkWidget* last = crumbs.back();
  auto focused = [&] { return gtk_root_get_focus(GTK_ROOT(window)); };

  gtk_widget_grab_focus(last);
  ASSERT_TRUE(testing::xdotool("key Right"));
  // The condition is never true, so this just lets 200 ms pass for the key to arrive. There is no
  // change to wait for, as the focus must stay where it is.
  testing::wait_for([] { return false; }, 200);
  EXPECT_EQ(focused(), last);  // the last button keeps the focus
  ASSERT_TRUE(testing::xdotool("key Left"));
  // Also shows that keys reach the strip; the check after Right would pass just as well if the key
  // had been lost.
  EXPECT_TRUE(testing::wait_for([&] { return focused() == parent; }, 3000));

  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(bar), "crumb-menu");
  // The focus is now on the parent crumb, so Down lists the "keys" folder, with "two" marked as
  // the next folder on the path.
  ASSERT_TRUE(testing::xdotool("key Down"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); }, 10000));
  const auto& items = MenuPopover::of(menu).items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].label, "one");
  EXPECT_EQ(items[1].label, "two");
  EXPECT_TRUE(items[1].bold);
  // Down must only open the menu; the window still shows the folder it was in.
  EXPECT_EQ(browser.current_location(), shown);
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// A local folder's hidden folders are its dot names and those its ".hidden" file lists; the
// addresses are escaped as GIO escapes them.
TEST(CrumbMenuItems, LocalHiddenFoldersAndEscapedAddresses) {
  gchar* dir = g_dir_make_tmp("tw-crumb-hidden-XXXXXX", nullptr);
  // The path takes its own copy, so the string from GLib can be freed on the next line.
  const fs::path base = dir;
  g_free(dir);
  // The last name holds a space, a hash and a percent sign, each of which has to be escaped in an
  // address.
  for (const char* name : {"a", "b", ".c", "x #1%"}) fs::create_directories(base / name);
  // Here ".hidden" is a file that hides "b", a name without a dot. The length -1 tells GLib to
  // measure the text up to its end.
  ASSERT_TRUE(g_file_set_contents((base / ".hidden").c_str(), "b\n", -1, nullptr));
  ASSERT_TRUE(g_file_set_contents((base / "file.txt").c_str(), "", -1, nullptr));
  // A link to a folder is one of its folders; a dangling link and a link to a file are not.
  fs::create_directory_symlink(base / "a", base / "link");
  fs::create_symlink(base / "gone", base / "dangling");
  fs::create_symlink(base / "file.txt", base / "file link");
  for (const bool hidden : {false, true}) {
    // The optional tells "not answered yet" from "answered with no folders".
    std::optional<std::vector<Subfolder>> got;
    auto listing = list_subfolders(uri_of(base), hidden, [&](std::vector<Subfolder> found) { got = std::move(found); });
    ASSERT_TRUE(testing::wait_for([&] { return got.has_value(); }, 10000));
    EXPECT_EQ(names(*got), hidden ? (std::vector<std::string>{".c", "a", "b", "link", "x #1%"})
                                  : (std::vector<std::string>{"a", "link", "x #1%"}));
    // Checked for each folder, so "x #1%" proves the escaping and "link" keeps its own address
    // rather than that of its target.
    for (const Subfolder& f : *got) EXPECT_EQ(f.address, uri_of(base / f.name));
  }
  // Completion reads every child with its type and hidden mark, without addresses; a name
  // that is not UTF-8 shows with its bad byte replaced.
  fs::create_directory(base / "bad\xff");
  // The badly encoded folder was made only after both listings, so it does not appear in their
  // expected names.
  std::optional<std::vector<SlimChild>> all = read_children_slim(base.string(), false, nullptr, false);
  ASSERT_TRUE(all.has_value());
  std::vector<std::tuple<std::string, bool, bool, std::string>> seen;
  for (const SlimChild& child : *all) seen.emplace_back(child.name, child.is_folder, child.hidden, child.address);
  // The order on disk is not fixed, so the children are sorted by name before comparing. The bad
  // byte 0xff comes back as the three UTF-8 bytes of U+FFFD.
  std::ranges::sort(seen);
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, bool, bool, std::string>>{
                      {".c", true, true, ""},
                      {".hidden", false, true, ""},
                      {"a", true, false, ""},
                      {"b", true, true, ""},
                      {"bad\xef\xbf\xbd", true, false, ""},
                      {"dangling", false, false, ""},
                      {"file link", false, false, ""},
                      {"file.txt", false, false, ""},
                      {"link", true, false, ""},
                      {"x #1%", true, false, ""},
                  }));
  // A path that is a file, or that does not exist, gives no value, which differs from the empty
  // vector of an empty folder.
  EXPECT_FALSE(read_children_slim((base / "file.txt").string(), false, nullptr).has_value());
  EXPECT_FALSE(read_children_slim((base / "gone").string(), true, nullptr).has_value());
  fs::remove_all(base);
}

// Inside an archive the menu lists the member folders; a file member lists its folder's.
TEST(CrumbMenuItems, ArchiveFoldersListTheirMemberFolders) {
  gchar* dir = g_dir_make_tmp("tw-zip-crumbs-XXXXXX", nullptr);
  const fs::path zip = fs::path(dir) / "box.zip";
  g_free(dir);
  std::vector<std::uint8_t> bytes;
  // The writer hands its output to this callback piece by piece; the whole archive is gathered in
  // memory first.
  ArchiveWriter writer(ArchiveFormat::Zip, [&](std::span<const std::uint8_t> b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return true;
  });
  for (const char* folder : {"docs/", "docs/inner/", ".git/", "b/"}) ASSERT_TRUE(writer.add_folder({folder}));
  const std::string text = "x";
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (const char* file : {"a.txt", "docs/x.txt"}) ASSERT_TRUE(writer.add_bytes({file}, data));
  // A ZIP's directory of members comes at its end, so the bytes are complete only after finish and
  // must not be saved earlier.
  ASSERT_TRUE(writer.finish());
  ASSERT_TRUE(g_file_set_contents(zip.c_str(), reinterpret_cast<const char*>(bytes.data()), gssize(bytes.size()), nullptr));
  const std::string archive = uri_of(zip);
  // Builds the address of a member inside the archive; an empty member stands for the archive's
  // top level.
  const auto at = [&](const char* member) { return collapse_slashes(ZipLocation{archive, member}); };

  struct Case {
    std::string folder;
    bool hidden;
    std::vector<std::string> names;
    std::string first_address;
  };
  // The folder "nowhere/" is not in the archive, yet its listing must still answer, with an empty
  // vector, or the wait below would time out.
  const Case cases[] = {
      {at(""), false, {"b", "docs"}, at("b/")},
      {at(""), true, {".git", "b", "docs"}, at(".git/")},
      {at("docs/"), false, {"inner"}, at("docs/inner/")},
      {at("docs/x.txt"), false, {"inner"}, at("docs/inner/")},  // a file: its folder
      {at("nowhere/"), false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::optional<std::vector<Subfolder>> got;
    auto listing = list_subfolders(c.folder, c.hidden, [&](std::vector<Subfolder> found) { got = std::move(found); });
    ASSERT_TRUE(testing::wait_for([&] { return got.has_value(); }, 10000));
    EXPECT_EQ(names(*got), c.names);
    // A wrong set of names has only been recorded by the check above and the test goes on, so
    // front() needs this guard against an empty result.
    if (!c.first_address.empty() && !got->empty()) {
      EXPECT_EQ(got->front().address, c.first_address);
    }
  }
  // A dropped listing hands nothing on.
  bool handed = false;
  auto dropped = list_subfolders(at(""), false, [&](std::vector<Subfolder>) { handed = true; });
  // Dropped before the main loop has turned once, so the callback cannot have run yet.
  dropped.reset();
  // At least 200 ms of turns and short sleeps give a callback that was not stopped the time to
  // show itself.
  for (int i = 0; i < 200; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  EXPECT_FALSE(handed);
  fs::remove_all(zip.parent_path());
}

}  // namespace
}  // namespace tw
