// The popover under an empty address entry: protocols, recent servers from GTK's file, and a
// row that fills the entry without opening anything.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_bar/protocol_popover.hpp"
#include "tw-app/window/location_view.hpp"

namespace tw {
namespace {

using ProtocolPopover = WindowFixture;
namespace fs = std::filesystem;

GtkWidget* row_with_text(GtkWidget* widget, const std::string& text) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    const char* inserted = static_cast<const char*>(g_object_get_data(G_OBJECT(c), "tw-inserted-text"));
    if (inserted != nullptr && text == inserted) return c;
    if (GtkWidget* found = row_with_text(c, text)) return found;
  }
  return nullptr;
}

TEST_F(ProtocolPopover, AnEmptyEntryOffersProtocolsAndServersAndARowOnlyFillsIt) {
  // The server list is written before the window opens, so it is in place however early the
  // popover makes its rows.
  const fs::path servers = fs::path(g_get_user_data_dir()) / "gtk-4.0";
  fs::create_directories(servers);
  GBookmarkFile* file = g_bookmark_file_new();
  // Setting a title on an address the new bookmark file does not hold yet also creates its entry.
  g_bookmark_file_set_title(file, "smb://nas/media", "media");
  g_bookmark_file_add_application(file, "smb://nas/media", "chooser", "true");
  ASSERT_TRUE(g_bookmark_file_to_file(file, (servers / "servers").c_str(), nullptr));
  g_bookmark_file_free(file);

  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  edit_address(browser);
  GtkPopover* popover = AddressBar::protocol_popover(bar);
  GtkEditable* entry = GTK_EDITABLE(AddressBar::entry(bar));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(entry)); }, 5000));
  // Starting to edit is not enough to open the popover; emptying the entry below is.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(popover)));

  gtk_editable_set_text(entry, "");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(popover)));
  // Seven protocols and the one server written above make 8. The popover is visible at once, but
  // its rows are given time to arrive.
  ASSERT_TRUE(testing::wait_for([&] { return protocol_popover_texts(popover).size() == 8; }, 5000));
  const auto texts = protocol_popover_texts(popover);
  EXPECT_EQ(texts.front(), "smb://");
  EXPECT_EQ(texts[6], "nfs://");
  // rfind from position 0 only tests the beginning, so the row may carry more text after the
  // address.
  EXPECT_EQ(texts[7].rfind("smb://nas/media", 0), 0u) << texts[7];

  gtk_editable_set_text(entry, "x");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(popover)));
  gtk_editable_set_text(entry, "");
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(popover)));

  // Kept to show at the end that pressing a row did not navigate.
  const std::string before = browser.current_location();
  GtkWidget* sftp = row_with_text(gtk_popover_get_child(popover), "sftp://");
  ASSERT_NE(sftp, nullptr);
  ASSERT_TRUE(testing::press(sftp));
  EXPECT_STREQ(gtk_editable_get_text(entry), "sftp://");
  EXPECT_EQ(gtk_editable_get_position(entry), 7);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(popover)));
  EXPECT_EQ(browser.current_location(), before);
  fs::remove(servers / "servers");
}

// The rows are made when the popover is first needed: a query before that sees them, and later
// openings reuse them.
TEST_F(ProtocolPopover, ItsRowsAreThereWhenFirstAskedForAndMadeOnce) {
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkPopover* popover = AddressBar::protocol_popover(bar);
  // Asked before the entry has been edited or the popover shown.
  const std::vector<std::string> asked = protocol_popover_texts(popover);
  const std::vector<std::string> protocols{"smb://", "sftp://", "ftp://", "ftps://", "dav://", "davs://", "nfs://"};
  // Servers may follow the protocols, hence "at least". The check must also come before
  // std::equal, which would otherwise read past the end of a shorter list.
  ASSERT_GE(asked.size(), protocols.size());
  EXPECT_TRUE(std::equal(protocols.begin(), protocols.end(), asked.begin()));

  edit_address(browser);
  GtkEditable* entry = GTK_EDITABLE(AddressBar::entry(bar));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(entry)); }, 5000));
  for (int opening = 0; opening < 2; ++opening) {
    // The second round starts with an empty entry, so text goes in first to make clearing it a
    // real change.
    gtk_editable_set_text(entry, "x");
    gtk_editable_set_text(entry, "");
    ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(popover))) << opening;
    const std::vector<std::string> shown = protocol_popover_texts(popover);
    // Rows added afresh at each opening would give a count of 2 in the second round.
    for (const std::string& scheme : protocols)
      EXPECT_EQ(std::count(shown.begin(), shown.end(), scheme), 1) << scheme << " at opening " << opening;
  }
  GtkWidget* davs = row_with_text(gtk_popover_get_child(popover), "davs://");
  ASSERT_NE(davs, nullptr);
  ASSERT_TRUE(testing::press(davs));
  EXPECT_STREQ(gtk_editable_get_text(entry), "davs://");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(popover)));
}

}  // namespace
}  // namespace tw
