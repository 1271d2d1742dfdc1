// Pinning from a real window: one pin at a time, places already listed left alone, dropped
// folders checked first, and labels made from names cleaned rather than refused.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/window/toast.hpp"

namespace tw {
namespace {

using QuickAccessPins = WindowFixture;
namespace fs = std::filesystem;

using testing::uri_of;

bool pinned(AppContext& context, const std::string& address) {
  for (const Bookmark& pin : context.settings()->copy_data().pins)
    if (pin.uri == address) return true;
  return false;
}

TEST(DerivedPinLabel, CleansAndShortensInsteadOfRefusing) {
  EXPECT_EQ(derived_pin_label("Plain"), "Plain");
  EXPECT_EQ(derived_pin_label("a\tb\x7f" "c\n"), "abc");
  EXPECT_EQ(derived_pin_label(std::string(300, 'x')), std::string(120, 'x'));
  std::string wide;
  for (int i = 0; i < 130; ++i) wide += "é";
  std::string expected;
  for (int i = 0; i < 120; ++i) expected += "é";
  EXPECT_EQ(derived_pin_label(wide), expected);
}

TEST_F(QuickAccessPins, OneAtATimeAndNothingTwice) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "pin-a");
  fs::create_directories(home / "pin-b");
  auto [context, window, browser] = open_browser();
  int announced = 0;
  context.connect_places_changed([&] { ++announced; });

  pin_location(browser, uri_of(home / "pin-a"));
  EXPECT_TRUE(pin_in_progress(browser));
  pin_location(browser, uri_of(home / "pin-b"));  // dropped: the first is still in flight
  const char* busy = "Another folder is being pinned. Try again in a moment.";
  EXPECT_STREQ(gtk_label_get_text(Toast::of(browser.parts().toast).label()), busy);
  gtk_label_set_text(Toast::of(browser.parts().toast).label(), "");
  pin_dropped(browser, {uri_of(home / "pin-b")}, std::nullopt);
  EXPECT_STREQ(gtk_label_get_text(Toast::of(browser.parts().toast).label()), busy);
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser); }, 10000));
  EXPECT_TRUE(pinned(context, uri_of(home / "pin-a")));
  EXPECT_FALSE(pinned(context, uri_of(home / "pin-b")));
  EXPECT_EQ(announced, 1);

  // Already in Quick access, with or without a trailing slash: nothing starts.
  pin_location(browser, uri_of(home / "pin-a") + "/");
  EXPECT_FALSE(pin_in_progress(browser));
  // Pages are not pinned by the command.
  ASSERT_FALSE(browser.navigate_to("tw:pc"));
  pin_current_folder(browser);
  EXPECT_FALSE(pin_in_progress(browser));
}

// "pin-selected" pins the listed folder by what the listing says, under its name, without asking
// the disk again: a share that has gone away (here: removed after it was listed) is still pinned.
TEST_F(QuickAccessPins, PinningTheSelectedFolderTakesItsListedNameWithoutAQuery) {
  const fs::path home = g_get_home_dir();
  const fs::path parent = home / "pin-parent", share = parent / "Team share";
  fs::create_directories(share);
  std::ofstream(parent / "notes.txt") << "x";
  auto [context, window, browser] = open_browser();
  ASSERT_FALSE(browser.navigate_to(uri_of(parent)));
  FolderPane& pane = FolderPane::of(active_pane(browser));
  ASSERT_TRUE(testing::wait_for([&] { return pane.listed_address() == uri_of(parent) && pane.item_count() == 2; }, 10000));

  pane.select_uris({uri_of(parent / "notes.txt")});
  g_action_group_activate_action(G_ACTION_GROUP(window), "pin-selected", nullptr);
  EXPECT_STREQ(gtk_label_get_text(Toast::of(browser.parts().toast).label()),
               "Only folders and network shares can be pinned. Select folders only.");

  pane.select_uris({uri_of(share)});
  fs::remove(share);
  g_action_group_activate_action(G_ACTION_GROUP(window), "pin-selected", nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return pinned(context, uri_of(share)); }, 10000))
      << gtk_label_get_text(Toast::of(browser.parts().toast).label());
  for (const Bookmark& pin : context.settings()->copy_data().pins)
    if (pin.uri == uri_of(share)) {
      EXPECT_EQ(pin.label, "Team share");
    }
}

TEST_F(QuickAccessPins, ADroppedFileFailsTheWholeBatch) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "drop-1");
  fs::create_directories(home / "drop-2");
  std::ofstream(home / "drop-file.txt") << "x";
  auto [context, window, browser] = open_browser();

  pin_dropped(browser, {uri_of(home / "drop-1"), uri_of(home / "drop-2"), uri_of(home / "drop-file.txt")}, std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser); }, 10000));
  EXPECT_STREQ(gtk_label_get_text(Toast::of(browser.parts().toast).label()),
               "Could not pin: Only folders and network shares can be pinned to Quick access.");
  EXPECT_FALSE(pinned(context, uri_of(home / "drop-1")));

  pin_dropped(browser, {uri_of(home / "drop-1"), uri_of(home / "drop-2")}, std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser) && pinned(context, uri_of(home / "drop-2")); }, 10000));
  EXPECT_TRUE(pinned(context, uri_of(home / "drop-1")));
  const TextList order = context.settings()->copy_data().quick_order;
  const auto one = std::ranges::find(order, uri_of(home / "drop-1"));
  const auto two = std::ranges::find(order, uri_of(home / "drop-2"));
  ASSERT_NE(one, order.end());
  EXPECT_EQ(two, one + 1);
}

}  // namespace
}  // namespace tw
