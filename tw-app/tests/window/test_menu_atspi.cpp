// Menu rows as assistive technologies read them, through the real AT-SPI bus: roles, names,
// check marks, submenu openers and the refusal sentence of an unusable entry, also of a window
// command greyed in a real browser window's context menu.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/tests/window/atspi_reader.hpp"
#include "tw-app/tests/window/item_cells.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {
namespace {

// Fills in only the label and action and leaves the other fields at their defaults. Each test then
// adds a check, submenu or refusal to the entry that needs one.
MenuItem entry(const char* label, const char* action) {
  MenuItem item;
  item.label = label;
  item.action = action;
  return item;
}

// Must run while the menu is on screen, since it reads the rows as the bus presents them at that
// moment. The text goes to rows_by_name() and is also printed when an expected row is missing.
std::string read_rows() { return testing::read_through_atspi("tw-app/tests/window/atspi_menu_rows.py"); }

// The rows read, by name: role, name, description, states.
std::map<std::string, std::vector<std::string>> rows_by_name(const std::string& rows) {
  // Rows are keyed by name alone, so of two rows with the same name the later one replaces the
  // earlier.
  std::map<std::string, std::vector<std::string>> by_name;
  std::istringstream lines(rows);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, '\t');) fields.push_back(f);
    // getline yields no field after a final tab, so a row with empty states gives three fields.
    // Padding to four keeps the indexes [0] to [3] valid, and a blank line lands under the empty
    // name.
    fields.resize(4);
    by_name[fields[1]] = fields;
  }
  return by_name;
}

TEST(MenuAccessibility, RowsShowTheirRoleChecksPopupsAndRefusals) {
  GtkWindow* window = GTK_WINDOW(g_object_new(GTK_TYPE_WINDOW, "title", "tw-menu-atspi", "default-width", 400,
                                              "default-height", 300, nullptr));
  GtkWidget* anchor = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_window_set_child(window, anchor);
  MenuItem tag = entry("Blue", "win.toggle-colour-tag");
  // The check is set on the entry itself, because the test gives this plain window no
  // win.toggle-colour-tag action.
  tag.set_fixed_check(true);
  MenuItem more = entry("Sort by", "win.show-sort-menu");
  more.submenu = {entry("Name", "win.sort")};
  MenuItem refused = entry("Open in new window", "win.open-window");
  refused.refuse("Select only one item for this command.");
  // The braced list copies the named entries, so their check, submenu and refusal have to be set
  // before this line.
  TwMenuPopover* menu = MenuPopover::create({entry("Open", "win.open"), tag, more, refused});
  // A popover needs a parent before it can pop up, and the parent has to be mapped first, hence
  // the wait on the anchor below.
  gtk_widget_set_parent(GTK_WIDGET(menu), anchor);
  gtk_window_present(window);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(anchor); }, 3000));
  MenuPopover::of(menu).popup_at_rect(GdkRectangle{20, 20, 1, 1}, false);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000));
  // The condition never holds, so this uses up its whole time limit and lets the mapped menu
  // settle before it is read.
  testing::wait_for([] { return false; }, 300);

  const std::string rows = read_rows();
  std::map<std::string, std::vector<std::string>> by_name = rows_by_name(rows);
  // Looking up a missing name with [] would insert an empty vector, and reading [0] from it would
  // be out of bounds. Each lookup is therefore guarded by an ASSERT that also prints the rows.
  ASSERT_TRUE(by_name.contains("Open")) << rows;
  EXPECT_EQ(by_name["Open"][0], "menu-item");
  ASSERT_TRUE(by_name.contains("Blue")) << rows;
  EXPECT_EQ(by_name["Blue"][0], "check-menu-item");
  EXPECT_NE(by_name["Blue"][3].find("checked"), std::string::npos);
  ASSERT_TRUE(by_name.contains("Sort by")) << rows;
  EXPECT_NE(by_name["Sort by"][3].find("expandable"), std::string::npos) << "a submenu opener has a popup";
  // "expandable" does not contain "expanded", so a closed opener passes both this check and the
  // one above.
  EXPECT_EQ(by_name["Sort by"][3].find("expanded"), std::string::npos);
  ASSERT_TRUE(by_name.contains("Open in new window")) << rows;
  EXPECT_EQ(by_name["Open in new window"][2], "Select only one item for this command.");
  EXPECT_EQ(by_name["Open in new window"][3].find("sensitive"), std::string::npos);
  gtk_popover_popdown(GTK_POPOVER(menu));
  gtk_window_destroy(window);
}

// Adds nothing to WindowFixture; it gives the window test a suite name of its own.
class WindowMenuAccessibility : public WindowFixture {};

// A file of a previous version, right-clicked in the real window: its folder takes no new
// files, so "Compress to…" is greyed, and the reader hears the archive commands' own reason.
TEST_F(WindowMenuAccessibility, AGreyedWindowCommandSaysWhyThroughItsWindow) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  namespace fs = std::filesystem;
  const fs::path shots = folder_ / "shots";
  // The numbered folder "1" stands for one previous version under the root "shots".
  fs::create_directories(shots / "1");
  std::ofstream(shots / "1" / "notes.txt") << "x";
  TwBrowserWindow* widget = open_window([](Preferences& p) { p.own_menu_commands = true; });
  gtk_window_set_default_size(GTK_WINDOW(widget), 900, 600);
  gtk_window_present(GTK_WINDOW(widget));
  BrowserWindow& window = BrowserWindow::of(widget);
  // The root is registered before navigating, so the folder already lies under a known versions
  // root when the window opens it.
  AppContext::of(window.context()).versions->remember_root(uri_of(shots));
  ASSERT_EQ(window.navigate_to(uri_of(shots / "1")), std::nullopt);
  TwFolderPane* pane = active_pane(window);
  // The folder holds only notes.txt, so a count of one means its listing has arrived.
  ASSERT_TRUE(testing::wait_for([&] { return FolderPane::of(pane).item_count() == 1; }, 10000));
  GtkWidget* view = FolderPane::of(pane).items_view();
  GtkWidget* name = nullptr;
  // The label is stored from inside the condition, because it exists only once the row is mapped;
  // the pointer is aimed at it below.
  ASSERT_TRUE(testing::wait_for([&] { return (name = testing::mapped_name_label(pane, 0)) != nullptr; }, 5000));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(widget))));
  testing::wait_for([] { return false; }, 300);
  // Aims just inside the label's left edge at half its height, so the click lands on the file and
  // not on the empty background.
  ASSERT_TRUE(testing::pointer_to(name, 8.0, gtk_widget_get_height(name) / 2.0));
  // Button 3 is the right mouse button in X11.
  ASSERT_TRUE(testing::xdotool("click 3"));
  TwMenuPopover* menu = context_menu_of(view);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000));
  testing::wait_for([] { return false; }, 300);

  const std::string rows = read_rows();
  std::map<std::string, std::vector<std::string>> by_name = rows_by_name(rows);
  // The key ends in the single ellipsis character, so three dots would not match.
  ASSERT_TRUE(by_name.contains("Compress to\u2026")) << rows;
  EXPECT_EQ(by_name["Compress to\u2026"][2], "This folder is read-only.") << rows;
  EXPECT_EQ(by_name["Compress to\u2026"][3].find("sensitive"), std::string::npos);
  gtk_popover_popdown(GTK_POPOVER(menu));
}

}  // namespace
}  // namespace tw

// This program reads its own menus through the accessibility bus.
int main(int argc, char** argv) { return tw::testing::run_tests_read_through_atspi(argc, argv); }
