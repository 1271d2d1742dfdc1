// The New tab button under real pointer input: the primary button opens a tab, a middle click
// duplicates the active tab only when the preference asks for it and only when it is released
// on the button.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {
namespace {

using testing::screen_centre;
using testing::wait_for;
using testing::xdotool;

class NewTabButton : public WindowFixture {
 protected:
  TwBrowserWindow* open(bool duplicates) {
    std::filesystem::create_directories(folder_ / "t" / "a");
    std::filesystem::create_directories(folder_ / "t" / "b");
    AppContext& context = build([duplicates](Preferences& p) { p.middle_click_duplicates_tab = duplicates; });
    TwBrowserWindow* window = context.new_window(app_, uri_of(folder_ / "t" / "a"));
    EXPECT_EQ(open_in_new_tab(of(window), uri_of(folder_ / "t" / "b"), false, true), std::nullopt);
    of(window).present_restored();
    EXPECT_TRUE(wait_for([&] { return gtk_widget_get_mapped(button(window)) && gtk_widget_get_width(button(window)) > 0; }, 5000));
    return window;
  }
  static BrowserWindow& of(TwBrowserWindow* window) { return BrowserWindow::of(window); }
  static GtkWidget* button(TwBrowserWindow* window) { return GTK_WIDGET(of(window).parts().new_tab_button); }
  static std::vector<std::string> addresses(TwBrowserWindow* window) {
    std::vector<std::string> out;
    for (const auto& tab : of(window).tabs().tabs()) out.push_back(tab->history.current().address);
    return out;
  }
  // Lets a click that would do something have its effect before the check.
  static void settle() { wait_for([] { return false; }, 300); }
};

TEST_F(NewTabButton, AMiddleClickDuplicatesTheActiveTabWhenAsked) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TwBrowserWindow* window = open(true);
  const std::string a = uri_of(folder_ / "t" / "a");
  const std::string b = uri_of(folder_ / "t" / "b");
  ASSERT_EQ(addresses(window), (std::vector<std::string>{a, b}));
  ASSERT_TRUE(xdotool("mousemove " + screen_centre(button(window)) + " click 2"));
  ASSERT_TRUE(wait_for([&] { return of(window).tabs().size() == 3; }, 5000));
  EXPECT_EQ(addresses(window), (std::vector<std::string>{a, b, b}));
  EXPECT_EQ(of(window).tabs().active(), of(window).tabs().tabs().back()->id);

  // Pressed on the button and released elsewhere: nothing.
  ASSERT_TRUE(xdotool("mousemove " + screen_centre(button(window)) + " mousedown 2 mousemove_relative 0 200 mouseup 2"));
  settle();
  EXPECT_EQ(of(window).tabs().size(), 3u);

  // The primary button still opens a new tab.
  ASSERT_TRUE(xdotool("mousemove " + screen_centre(button(window)) + " click 1"));
  EXPECT_TRUE(wait_for([&] { return of(window).tabs().size() == 4; }, 5000));
}

TEST_F(NewTabButton, AMiddleClickDoesNothingWithThePreferenceOff) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TwBrowserWindow* window = open(false);
  ASSERT_TRUE(xdotool("mousemove " + screen_centre(button(window)) + " click 2"));
  settle();
  EXPECT_EQ(of(window).tabs().size(), 2u);
}

}  // namespace
}  // namespace tw
