// The chevron's list of root places: the fixed order, one known folder per kind, the home
// folder's row, the removable drives, the Desktop's folders unless the Desktop is the home
// folder, and a real window's popover.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "tw-app/tests/window/root_places_probe.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/root_places.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"

namespace tw {
namespace {

using RootPlaces = WindowFixture;
using testing::uri_of;

// Checks the list of root places in two stages. The table tests call root_places,
// removable_drive_places and desktop_to_list with written-out input and compare names and
// addresses, needing no window. The last two tests use a browser window: one picks a row in a
// popover filled by the test and follows the navigation, the other reads what the chevron itself
// lists for a prepared home folder. Navigation and popovers finish later in the main loop, so
// their results are waited for.
std::vector<std::string> labels(const std::vector<RootPlace>& places) {
  std::vector<std::string> out;
  for (const RootPlace& p : places) out.push_back(p.label);
  return out;
}

// An empty address stands for a drive that is not mounted. Such a drive gets a volume id instead,
// so "Spare" becomes "uuid:Spare".
SidebarDrive drive_named(const char* name, const char* address) {
  SidebarDrive drive;
  drive.name = name;
  drive.address = address;
  if (drive.address.empty()) drive.volume_id = std::string("uuid:") + name;
  return drive;
}

TEST(RootPlaceList, FixedOrderOnePerKindAndTheRemovableDrives) {
  // The last field is the folder's kind. The input puts Downloads before Documents, repeats kind 2
  // and adds kind 6, so the result shows that order comes from the list itself, that the first
  // folder of a kind wins and that Templates is left out.
  const std::vector<KnownFolder> known = {{"Desktop", "/home/ann/Desktop", 0},
                                          {"Downloads", "/home/ann/Downloads", 1},
                                          {"Documents", "/home/ann/Documents", 2},
                                          {"Other docs", "/home/ann/Other", 2},
                                          {"Templates", "/home/ann/Templates", 6}};
  const std::vector<RootPlace> drives = {{"USB", "file:///media/usb"}};
  const auto list = root_places("tw:home", known, "/home/ann", drives);
  EXPECT_EQ(labels(list), (std::vector<std::string>{"Home", "Gallery", "Desktop", "Documents", "Downloads", "ann",
                                                    "This PC", "USB", "Network", "Recycle Bin"}));
  EXPECT_EQ(list[0].address, "tw:home");
  // Folder paths are turned into file URIs, while the drive's address below is passed on as it was
  // given.
  EXPECT_EQ(list[3].address, "file:///home/ann/Documents");
  EXPECT_EQ(list[5].address, "file:///home/ann");
  EXPECT_EQ(list[7].address, "file:///media/usb");
}

// Only mounted drives one takes out: ejectable, stoppable or a disc, and no phone or cloud.
TEST(RootPlaceList, RemovableDrivesAreThoseThatEjectStopOrAreDiscs) {
  struct Case {
    const char* name;
    const char* address;
    bool eject, stop, optical;
    std::uint8_t kind;
    bool listed;
  };
  // The first three rows set one flag each, so any single one is enough. Internal has an address
  // but no flag, Spare has flags but no address, and Pixel and Cloud can be ejected yet stay out
  // with kinds 1 and 2.
  const Case cases[] = {
      {"Stick", "file:///media/stick", true, false, false, 0, true},
      {"Disk", "file:///media/disk", false, true, false, 0, true},
      {"DVD", "file:///media/dvd", false, false, true, 0, true},
      {"Internal", "file:///mnt/data", false, false, false, 0, false},
      {"Spare", "", true, true, false, 0, false},
      {"Pixel", "mtp://Pixel_1/", true, false, false, 1, false},
      {"Cloud", "google-drive://ann/", true, false, false, 2, false},
  };
  for (const Case& c : cases) {
    SidebarDrive drive = drive_named(c.name, c.address);
    drive.can_eject = c.eject;
    drive.can_stop = c.stop;
    drive.optical = c.optical;
    drive.kind = c.kind;
    // Each drive is passed alone, so a wrong result points to one case and can't be hidden by its
    // neighbours.
    const auto places = removable_drive_places(std::vector<SidebarDrive>{drive});
    const std::vector<RootPlace> expected = c.listed ? std::vector<RootPlace>{{c.name, c.address}} : std::vector<RootPlace>{};
    EXPECT_EQ(places, expected) << c.name;
  }
}

TEST(RootPlaceList, TheHomeFolderRowNamesItsLastComponent) {
  struct Case {
    const char* path;
    std::optional<RootPlace> row;
  };
  // "/" has no last component and "/home/.." comes down to the same folder, so neither gets a row.
  // In the last case the invalid byte is kept as %FF in the address, while the title shows the
  // replacement character.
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
    const auto list = root_places("tw:home", {}, c.path, {});
    // With no known folders and no drives, Home, Gallery, This PC, Network and Recycle Bin remain,
    // which makes 5. The home folder's row is the sixth and comes right after Gallery, at index 2.
    ASSERT_EQ(list.size(), c.row ? 6u : 5u) << c.path;
    if (c.row) { EXPECT_EQ(list[2], *c.row) << c.path; }
  }
}

TEST(RootPlaceList, TheDesktopIsListedOnlyWhenItIsNotHome) {
  struct Case {
    std::vector<KnownFolder> known;
    std::optional<std::string> listed;
  };
  // The third case differs from the second only by a trailing slash, which must not make the
  // Desktop look like another folder. The last has no folder of the Desktop's kind, and that also
  // gives no address.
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
  // The popover can only be mapped once the window it is attached to is on screen.
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWidget* anchor = GTK_WIDGET(browser.parts().address_bar);
  GtkPopover* popover = show_root_places_popover(browser, anchor, {{"Home", "tw:home"}, {"Root", "file:///"}});
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }, 5000));
  GtkWidget* list = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(gtk_popover_get_child(popover)));
  // A list box does not scroll by itself, so the scrolled window puts a viewport around it. The
  // list is then one level further down.
  if (GTK_IS_VIEWPORT(list)) list = gtk_viewport_get_child(GTK_VIEWPORT(list));
  ASSERT_TRUE(GTK_IS_LIST_BOX(list));
  GtkListBoxRow* first = gtk_list_box_get_selected_row(GTK_LIST_BOX(list));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(gtk_list_box_row_get_index(first), 0);
  // Unparenting drops the parent's reference. This extra one keeps the popover valid while the
  // wait below asks for its parent, and it is given back at the end.
  g_object_ref(popover);
  // Emitting the signal runs the same handlers as a click on the row, without needing a pointer.
  // Index 1 is the "Root" row.
  g_signal_emit_by_name(list, "row-activated", gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 1));
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == "file:///"; }, 5000));
  // Closed, then unparented after the signal.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_parent(GTK_WIDGET(popover)) == nullptr; }, 5000));
  g_object_unref(popover);
}

// The chevron pressed in a real window: the context's known folders, nothing after the Recycle
// Bin but the Desktop's own folders, not even a network place of this run.
TEST_F(RootPlaces, TheChevronEndsWithTheRecycleBinAndTheDesktopsFolders) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppContext& context = build();
  std::filesystem::create_directories(folder_ / "Desktop" / "Work");
  std::filesystem::create_directories(folder_ / "Desktop" / ".secret");
  // The known folders are set before the window is created and hold only the Desktop, inside the
  // test's own folder, so the user's real folders play no part.
  context.known_folders = {{"Desktop", (folder_ / "Desktop").string(), 0}};
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  // Remembered before the list is opened, so this place would have its chance to show up after the
  // Recycle Bin.
  context.remember_network_location("smb://nas/office/reports");
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(browser.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == uri_of(folder_); }, 5000));
  const std::vector<std::string> shown = testing::chevron_root_places(browser);
  // Taking end() - 3 below is only valid with at least three labels.
  ASSERT_GE(shown.size(), 3u);
  // Hidden folders stay out while hidden items are not shown.
  EXPECT_EQ(std::vector<std::string>(shown.end() - 3, shown.end()),
            (std::vector<std::string>{"Network", "Recycle Bin", "Work"}));
}

}  // namespace
}  // namespace tw
