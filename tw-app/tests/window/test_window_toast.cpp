// The window's reports through its toast: refusals always, confirmations only while
// confirmFinishedActions is on, and the guard of file-changing actions.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>

#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/toast.hpp"

namespace tw {
namespace {

using WindowToast = WindowFixture;

std::string shown(BrowserWindow& browser) {
  TwToast* toast = browser.parts().toast;
  if (!gtk_widget_get_visible(GTK_WIDGET(toast))) return "";
  return gtk_label_get_text(Toast::of(toast).label());
}

TEST_F(WindowToast, ConfirmationsFollowThePreferenceRefusalsAlwaysShow) {
  AppContext& context = build([](Preferences& p) { p.confirm_finished_actions = false; });
  BrowserWindow& browser = BrowserWindow::of(context.new_window(app_, std::nullopt));
  browser.toast("Address copied.");
  EXPECT_EQ(shown(browser), "");
  browser.show_toast("Select only one item for this command.");
  EXPECT_EQ(shown(browser), "Select only one item for this command.");
}

TEST_F(WindowToast, ConfirmationsShowWhileOn) {
  AppContext& context = build([](Preferences& p) { p.confirm_finished_actions = true; });
  BrowserWindow& browser = BrowserWindow::of(context.new_window(app_, std::nullopt));
  browser.toast("Address copied.");
  EXPECT_EQ(shown(browser), "Address copied.");
  Toast::of(browser.parts().toast).dismiss();
  EXPECT_FALSE(browser.show_pending_toast());
  EXPECT_EQ(shown(browser), "");
}

// A start location that cannot be opened is said in the toast of the Home it falls back to: the
// load of Home, which clears the toast, comes first.
TEST_F(WindowToast, AStartLocationThatCannotOpenIsSaidOverTheHomeOpenedInstead) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  Toast::of(browser.parts().toast).dismiss();
  context.open_start_location(window, std::string("sftp://ann:secret@host/srv"));
  ASSERT_FALSE(browser.last_toast().empty());
  EXPECT_EQ(shown(browser), browser.last_toast());
}

// A change in the shown folder lists it again as a refresh does, which takes away a message
// about the place as it was.
TEST_F(WindowToast, AFolderListedAgainAfterAChangeClearsTheToast) {
  AppContext& context = build();
  BrowserWindow& browser = BrowserWindow::of(context.new_window(app_, std::nullopt));
  std::ofstream(folder_ / "first.txt") << "x";
  ASSERT_EQ(browser.navigate_to(uri_of(folder_)), std::nullopt);
  FolderPane& pane = FolderPane::of(active_pane(browser));
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 1; }, 10000));
  browser.show_toast("Select only one item for this command.");
  // Held, as while the pointer rests on it: only the new listing can take it away.
  Toast::of(browser.parts().toast).stop_hide_timer();
  std::ofstream(folder_ / "second.txt") << "x";
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 2; }, 10000));
  EXPECT_EQ(shown(browser), "");
}

}  // namespace
}  // namespace tw
