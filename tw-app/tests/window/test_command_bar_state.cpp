// What a real window tells its command bar for the shown location: network drives, disk
// usage, and the Filter and Sort buttons on the home page.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/search_box/search_box.hpp"

namespace tw {
namespace {

using CommandBarState = WindowFixture;

// Three spellings of one SMB share, differing in letter case, trailing slashes and the explicit
// port 445, must collapse into one entry that keeps the label and address of the first. An address
// that names only a server, a local file address and an empty address yield no entry.
TEST(NetworkDriveCommands, OneEntryPerShareAndNoServersAlone) {
  const std::vector<DriveName> drives = {
      {"smb://nas/Share/", "Share"},     {"smb://nas:445/share", "Same share"},
      {"smb://nas/SHARE//", "Again"},    {"smb://nas/", "Server only"},
      {"sftp://a@one/srv", "First ssh"}, {"sftp://two/srv", "Second ssh"},
      {"sftp://two/srv/", "Second again"}, {"file:///media/usb", "USB"},
      {"", "No address"},                {"smb://nas/other", "Other"},
      {"google-drive://me@example.org/", "Cloud drive"},
  };
  // Every other server drive by its own address: the second SFTP drive can be disconnected too;
  // a cloud drive is not a network drive.
  const std::vector<MappedDrive> expected = {{"Share", "smb://nas/Share/"},
                                             {"First ssh", "sftp://a@one/srv"},
                                             {"Second ssh", "sftp://two/srv"},
                                             {"Other", "smb://nas/other"}};
  EXPECT_EQ(network_drive_commands_from(drives), expected);
}

TEST(NetworkDriveCommands, DiskUsageByKindOfAddress) {
  struct Case {
    const char* address;
    bool offered;
  };
  // The answer comes from the address text alone. The two SMB cases differ only in the share name:
  // without one there is no folder to measure. Text that is no address gives false, not an error.
  for (const Case& c : {Case{"file:///home/u", true}, Case{"mtp://phone/", true}, Case{"sftp://h/srv", true},
                        Case{"smb://nas/share", true}, Case{"smb://nas/", false}, Case{"https://example.org/", false},
                        Case{"not an address", false}})
    EXPECT_EQ(supports_disk_usage(c.address), c.offered) << c.address;
}

TEST_F(CommandBarState, FilterOnHomeWithQuickAccessLocksSortUntilASearch) {
  AppContext& context = build([](Preferences& prefs) { prefs.home_quick_access = true; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  TwCommandBar* bar = browser.parts().command_bar;
  // navigate_to returns an empty optional on success, so ASSERT_FALSE here means that the
  // navigation worked.
  ASSERT_FALSE(browser.navigate_to("tw:home"));
  GtkWidget* filter = CommandBar::command(bar, "filter-command");
  GtkWidget* sort = CommandBar::command(bar, "sort-command");
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(sort, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(filter));
  // The two buttons are held back in different ways: Sort stays in the bar but is insensitive,
  // while Filter is hidden outright when it does not apply.
  EXPECT_FALSE(gtk_widget_get_sensitive(sort));

  GtkEditable* search = GTK_EDITABLE(SearchBox::entry(browser.parts().search_box));
  // The checks follow without a wait, so the bar must be updated by the time the text setter
  // returns.
  gtk_editable_set_text(search, "report");
  EXPECT_FALSE(gtk_widget_get_visible(filter));
  EXPECT_TRUE(gtk_widget_get_sensitive(sort));
  EXPECT_TRUE(search_without_filter_bar(browser));
  // Text made only of spaces counts as no search, so the home page gets its Filter button back
  // although the entry is not empty.
  gtk_editable_set_text(search, "  ");
  EXPECT_FALSE(search_without_filter_bar(browser));
  EXPECT_TRUE(gtk_widget_get_visible(filter));

  ASSERT_FALSE(browser.navigate_to("file:///"));
  EXPECT_FALSE(gtk_widget_get_visible(filter));
  EXPECT_TRUE(gtk_widget_get_sensitive(sort));
}

// The gallery keeps its own order and has no view modes: Sort is locked and the View button,
// opened with the pointer, offers only the pane entries; a folder gets both back.
TEST_F(CommandBarState, TheGalleryLocksSortAndViewKeepsThePaneEntries) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwCommandBar* bar = browser.parts().command_bar;
  GtkWidget* sort = CommandBar::command(bar, "sort-command");
  GtkMenuButton* view = GTK_MENU_BUTTON(CommandBar::command(bar, "view-command"));
  // The popover is fetched and read on each call, because its entries change with the location.
  // Separators are skipped so that only labelled entries are compared.
  auto view_labels = [&] {
    std::vector<std::string> out;
    GtkPopover* popover = gtk_menu_button_get_popover(view);
    for (const MenuItem& item : MenuPopover::of(TW_MENU_POPOVER(popover)).items())
      if (!item.separator) out.push_back(item.label);
    return out;
  };
  // The press goes through the window system, so the button must be mapped first and the popover
  // appears some time later. The lambda has to return void, since the ASSERT macros leave it with
  // a bare return.
  auto open_view = [&] {
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); }, 5000));
    ASSERT_TRUE(testing::press(GTK_WIDGET(view)));
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(gtk_menu_button_get_popover(view))); }, 3000));
  };
  const std::vector<std::string> panes = {"Details pane", "Preview pane", "Show"};

  ASSERT_EQ(browser.navigate_to("tw:gallery"), std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_sensitive(sort); }, 3000));
  open_view();
  EXPECT_EQ(view_labels(), panes);
  // Pressing a menu button whose popover is open closes it, so it is popped down before the next
  // open_view.
  gtk_menu_button_popdown(view);

  ASSERT_EQ(browser.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_sensitive(sort); }, 3000));
  open_view();
  EXPECT_NE(view_labels(), panes);
  // The folder's entries are not spelled out: there must simply be more than the three pane
  // entries.
  EXPECT_GT(view_labels().size(), panes.size());
  gtk_menu_button_popdown(view);
}

}  // namespace
}  // namespace tw
