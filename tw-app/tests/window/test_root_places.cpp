// The chevron's list of root places: the fixed order, one known folder per kind, the Desktop's
// folders unless the Desktop is the home folder, and a real window's popover.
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

TEST(RootPlaceList, FixedOrderOnePerKindAndTheHomeFolder) {
  const std::vector<KnownFolder> known = {{"Desktop", "/home/ann/Desktop", 0},
                                          {"Downloads", "/home/ann/Downloads", 1},
                                          {"Documents", "/home/ann/Documents", 2},
                                          {"Other docs", "/home/ann/Other", 2}};
  const std::vector<RootPlace> drives = {{"USB", "file:///media/usb"}};
  const std::vector<RootPlace> desktop = {{"Work", "file:///home/ann/Desktop/Work"}};
  const auto list = root_place_list("tw:home", known, "/home/ann", drives, desktop);
  EXPECT_EQ(labels(list), (std::vector<std::string>{"Home", "Gallery", "Desktop", "Documents", "Downloads", "ann",
                                                    "This PC", "USB", "Network", "Recycle Bin", "Work"}));
  EXPECT_EQ(list[0].address, "tw:home");
  EXPECT_EQ(list[3].address, "file:///home/ann/Documents");
  EXPECT_EQ(list[5].address, "file:///home/ann");
  // No home name for "/" or a path ending in "..".
  EXPECT_EQ(root_place_list("tw:home", {}, "/", {}, {}).size(), 5u);
  EXPECT_EQ(root_place_list("tw:home", {}, "/home/..", {}, {}).size(), 5u);
  // The title is the name itself, the address has its blank and non-ASCII bytes encoded.
  const auto odd = root_place_list("tw:home", {}, "/home/ann lé", {}, {});
  ASSERT_EQ(odd.size(), 6u);
  EXPECT_EQ(odd[2], (RootPlace{"ann lé", "file:///home/ann%20l%C3%A9"}));
}

TEST(RootPlaceList, OnlyMountedDrivesHaveARootPlace) {
  SidebarDrive mounted;
  mounted.name = "USB";
  mounted.address = "file:///media/usb";
  mounted.can_eject = true;
  SidebarDrive unmounted = mounted;
  unmounted.address.clear();
  unmounted.volume_id = "uuid:1";
  EXPECT_EQ(drive_root_place(mounted), (RootPlace{"USB", "file:///media/usb"}));
  EXPECT_EQ(drive_root_place(unmounted), std::nullopt);
  const SidebarDrive drives[] = {unmounted, mounted};
  EXPECT_EQ(removable_drive_places(drives), (std::vector<RootPlace>{{"USB", "file:///media/usb"}}));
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
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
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

}  // namespace
}  // namespace tw
