// The chevron's list of root places: the fixed order, one known folder per kind, the home
// folder's row, mounted drives and network places, the Desktop's folders unless the Desktop is
// the home folder, and a real window's popover.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/root_places.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"

namespace tw {
namespace {

using RootPlaces = WindowFixture;
using testing::uri_of;

std::vector<std::string> labels(const std::vector<RootPlace>& places) {
  std::vector<std::string> out;
  for (const RootPlace& p : places) out.push_back(p.label);
  return out;
}

SidebarDrive drive_named(const char* name, const char* address) {
  SidebarDrive drive;
  drive.name = name;
  drive.address = address;
  if (drive.address.empty()) drive.volume_id = std::string("uuid:") + name;
  return drive;
}

TEST(RootPlaceList, FixedOrderOnePerKindMountedDrivesAndNetworkPlaces) {
  const std::vector<KnownFolder> known = {{"Desktop", "/home/ann/Desktop", 0},
                                          {"Downloads", "/home/ann/Downloads", 1},
                                          {"Documents", "/home/ann/Documents", 2},
                                          {"Other docs", "/home/ann/Other", 2},
                                          {"Templates", "/home/ann/Templates", 6}};
  // Every mounted drive, whatever its kind; one that is not mounted is left out.
  const std::vector<SidebarDrive> drives = {drive_named("USB", "file:///media/usb"), drive_named("Spare", ""),
                                            drive_named("Data", "file:///mnt/data"),
                                            drive_named("Pixel", "mtp://Pixel_1/")};
  const std::vector<RootPlace> network = {{"Office", "smb://nas/office"}, {"Office", "smb://nas/office"}};
  const auto list = root_places("tw:home", known, "/home/ann", drives, network);
  EXPECT_EQ(labels(list), (std::vector<std::string>{"Home", "Gallery", "Desktop", "Documents", "Downloads", "ann",
                                                    "This PC", "USB", "Data", "Pixel", "Network", "Recycle Bin",
                                                    "Office", "Office"}));
  EXPECT_EQ(list[0].address, "tw:home");
  EXPECT_EQ(list[3].address, "file:///home/ann/Documents");
  EXPECT_EQ(list[5].address, "file:///home/ann");
  EXPECT_EQ(list[8].address, "file:///mnt/data");
  EXPECT_EQ(list[12].address, "smb://nas/office");
}

TEST(RootPlaceList, TheHomeFolderRowNamesItsLastComponent) {
  struct Case {
    const char* path;
    std::optional<RootPlace> row;
  };
  const Case cases[] = {
      {"/", std::nullopt},
      {"/home/..", std::nullopt},
      {"/home/ann", RootPlace{"ann", "file:///home/ann"}},
      // Blanks, non-ASCII letters and every other byte outside "-._~/" and ASCII letters and
      // digits are encoded; the title shows the name itself.
      {"/home/ann l\u00e9", RootPlace{"ann l\u00e9", "file:///home/ann%20l%C3%A9"}},
      {"/srv/a!b@c+d~e_f-g.h", RootPlace{"a!b@c+d~e_f-g.h", "file:///srv/a%21b%40c%2Bd~e_f-g.h"}},
      {"/home/bad\xff", RootPlace{"bad\ufffd", "file:///home/bad%FF"}},
  };
  for (const Case& c : cases) {
    const auto list = root_places("tw:home", {}, c.path, {}, {});
    ASSERT_EQ(list.size(), c.row ? 6u : 5u) << c.path;
    if (c.row) { EXPECT_EQ(list[2], *c.row) << c.path; }
  }
}

TEST(RootPlaceList, OnlyMountedDrivesHaveARootPlace) {
  EXPECT_EQ(drive_root_place(drive_named("USB", "file:///media/usb")), (RootPlace{"USB", "file:///media/usb"}));
  EXPECT_EQ(drive_root_place(drive_named("USB", "")), std::nullopt);
}

TEST(RootPlaceList, TheDesktopIsListedOnlyWhenItIsNotHome) {
  struct Case {
    std::vector<KnownFolder> known;
    std::optional<std::string> listed;
  };
  const Case cases[] = {
      {{{"Desktop", "/home/ann/Desktop", 0}}, "file:///home/ann/Desktop"},
      {{{"Desktop", "/home/ann", 0}}, std::nullopt},
      {{{"Desktop", "/home/ann/", 0}}, std::nullopt},
      {{{"Documents", "/home/ann/Documents", 2}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_to_list(c.known, "/home/ann"), c.listed);
}

TEST_F(RootPlaces, ThePopoverSelectsHomeAndAPickedRowGoesThere) {
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWidget* anchor = GTK_WIDGET(browser.parts().address_bar);
  GtkPopover* popover = show_root_places_popover(browser, anchor, {{"Home", "tw:home"}, {"Root", "file:///"}});
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }, 5000));
  GtkWidget* list = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(gtk_popover_get_child(popover)));
  if (GTK_IS_VIEWPORT(list)) list = gtk_viewport_get_child(GTK_VIEWPORT(list));
  ASSERT_TRUE(GTK_IS_LIST_BOX(list));
  GtkListBoxRow* first = gtk_list_box_get_selected_row(GTK_LIST_BOX(list));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(gtk_list_box_row_get_index(first), 0);
  g_object_ref(popover);
  g_signal_emit_by_name(list, "row-activated", gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 1));
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == "file:///"; }, 5000));
  // Closed, then unparented after the signal.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_parent(GTK_WIDGET(popover)) == nullptr; }, 5000));
  g_object_unref(popover);
}

// The chevron's road in a real window: the context's known folders, a network place of this
// run after the Recycle Bin, then the Desktop's own folders.
TEST_F(RootPlaces, TheChevronListsNetworkPlacesThenTheDesktopsFolders) {
  AppContext& context = build();
  std::filesystem::create_directories(folder_ / "Desktop" / "Work");
  std::filesystem::create_directories(folder_ / "Desktop" / ".secret");
  context.known_folders = {{"Desktop", (folder_ / "Desktop").string(), 0}};
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  context.remember_network_location("smb://nas/office/reports");
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWidget* bar = GTK_WIDGET(browser.parts().address_bar);
  show_root_places(browser, bar);
  GtkWidget* popover = nullptr;
  ASSERT_TRUE(testing::wait_for([&] {
    for (GtkWidget* c = gtk_widget_get_first_child(bar); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_POPOVER(c) && gtk_widget_has_css_class(c, "root-places") && gtk_widget_get_mapped(c)) popover = c;
    return popover != nullptr;
  }, 5000));
  GtkWidget* list = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(gtk_popover_get_child(GTK_POPOVER(popover))));
  if (GTK_IS_VIEWPORT(list)) list = gtk_viewport_get_child(GTK_VIEWPORT(list));
  std::vector<std::string> shown;
  for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr; row = gtk_widget_get_next_sibling(row))
    shown.push_back(gtk_label_get_text(GTK_LABEL(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row)))));
  ASSERT_GE(shown.size(), 4u);
  // Hidden folders stay out while hidden items are not shown.
  EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end()),
            (std::vector<std::string>{"Network", "Recycle Bin", "office", "Work"}));
  gtk_popover_popdown(GTK_POPOVER(popover));
}

}  // namespace
}  // namespace tw
