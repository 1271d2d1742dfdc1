// The New tab button under real pointer input: the primary button opens a tab, a middle click
// duplicates the active tab only when the preference asks for it and only when it is released
// on the button. A double click on a tab duplicates that tab when the preference asks for it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {
namespace {

using testing::screen_centre;
using testing::wait_for;
using testing::xdotool;

class NewTabButton : public WindowFixture {
 protected:
  TwBrowserWindow* open(bool duplicates) {
    return open_two_tabs([duplicates](Preferences& p) { p.middle_click_duplicates_tab = duplicates; });
  }
  // A window on t/a with a second tab on t/b, shown with its New tab button laid out.
  TwBrowserWindow* open_two_tabs(const std::function<void(Preferences&)>& prefs) {
    std::filesystem::create_directories(folder_ / "t" / "a");
    std::filesystem::create_directories(folder_ / "t" / "b");
    AppContext& context = build(prefs);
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

class TabDoubleClick : public NewTabButton {
 protected:
  TwBrowserWindow* open_tabs(bool duplicates) {
    TwBrowserWindow* window = open_two_tabs([duplicates](Preferences& p) { p.double_click_duplicates_tab = duplicates; });
    EXPECT_TRUE(wait_for([&] { return tab(window, 0) != nullptr && gtk_widget_get_width(tab(window, 0)) > 0; }, 5000));
    settle();
    return window;
  }
  static GtkWidget* tab(TwBrowserWindow* window, int index) {
    GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(TabStrip::tabs(of(window).parts().tab_strip)));
    for (int i = 0; c != nullptr && i < index; ++i) c = gtk_widget_get_next_sibling(c);
    return c != nullptr && gtk_widget_get_mapped(c) ? c : nullptr;
  }
};

// Two presses close in time and place on a tab duplicate it, also right after a click on another
// tab, and when the first press selects the tab; presses further apart in time than a double
// click do not. The buttons go down and up while the window's main loop runs, as a person's do.
TEST_F(TabDoubleClick, TwoQuickPressesOnATabDuplicateIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TwBrowserWindow* window = open_tabs(true);
  const std::string a = uri_of(folder_ / "t" / "a");
  const std::string b = uri_of(folder_ / "t" / "b");
  ASSERT_EQ(addresses(window), (std::vector<std::string>{a, b}));
  const auto press_and_release = [](int pause) {
    for (const char* step : {"mousedown 1", "mouseup 1"}) {
      if (!xdotool(step)) return false;
      wait_for([] { return false; }, pause);
    }
    return true;
  };
  // A click on the active tab, then a double click on the other one, which its first press selects.
  ASSERT_TRUE(xdotool("mousemove " + screen_centre(tab(window, 1))));
  ASSERT_TRUE(press_and_release(60));
  ASSERT_TRUE(xdotool("mousemove " + screen_centre(tab(window, 0))));
  ASSERT_TRUE(press_and_release(60) && press_and_release(60));
  ASSERT_TRUE(wait_for([&] { return of(window).tabs().size() == 3; }, 5000)) << "no duplicate";
  EXPECT_EQ(addresses(window), (std::vector<std::string>{a, a, b}));

  // Two presses further apart than a double click: nothing more.
  wait_for([] { return false; }, 800);
  ASSERT_TRUE(xdotool("mousemove " + screen_centre(tab(window, 2))));
  ASSERT_TRUE(press_and_release(700) && press_and_release(60));
  settle();
  EXPECT_EQ(of(window).tabs().size(), 3u);
}

TEST_F(TabDoubleClick, ADoubleClickOnATabDoesNothingWithThePreferenceOff) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TwBrowserWindow* window = open_tabs(false);
  ASSERT_TRUE(xdotool("mousemove " + screen_centre(tab(window, 0))));
  ASSERT_TRUE(testing::xdotool_while_looping("click --repeat 2 --delay 120 1"));
  settle();
  EXPECT_EQ(of(window).tabs().size(), 2u);
  EXPECT_EQ(of(window).tabs().active(), of(window).tabs().tabs().front()->id) << "the press selects the tab";
}

}  // namespace
}  // namespace tw
