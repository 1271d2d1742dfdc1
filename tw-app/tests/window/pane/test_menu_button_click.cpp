// A real pointer click on a command-bar menu button, as soon as the window shows and once it is
// laid out: the window stays open, listed among the toplevels, with its references as they were.
#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"

namespace tw {
namespace {

class MenuButtonClick : public PaneWindowTest {
 protected:
  void SetUp() override {
    PaneWindowTest::SetUp();
    if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
    place_ = folder_ / "place";
    fs::create_directories(place_ / "inner");
    std::ofstream(place_ / "one.txt") << "1";
    std::ofstream(place_ / "inner" / "two.txt") << "2";
  }
  // A presented window listing `place_`, watched by a toggle reference of the test's own.
  TwBrowserWindow* open_presented() {
    TwBrowserWindow* window = open();
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 800);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
    EXPECT_EQ(BrowserWindow::of(window).navigate_to(uri_of(place_)), std::nullopt);
    EXPECT_TRUE(listed(window, place_, 2));
    g_object_add_toggle_ref(G_OBJECT(window), toggled, nullptr);
    watched_ = window;
    return window;
  }
  void TearDown() override {
    if (watched_ != nullptr) g_object_remove_toggle_ref(G_OBJECT(watched_), toggled, nullptr);
    PaneWindowTest::TearDown();
  }
  static void toggled(gpointer, GObject*, gboolean) {}
  static bool in_toplevels(TwBrowserWindow* window) {
    GListModel* toplevels = gtk_window_get_toplevels();
    bool found = false;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
      gpointer item = g_list_model_get_item(toplevels, i);
      found = item == window;
      g_object_unref(item);
    }
    return found;
  }
  static GtkWidget* sort_button(TwBrowserWindow* window) {
    return CommandBar::command(BrowserWindow::of(window).parts().command_bar, "sort-command");
  }
  // The window is still open and in use: listed, GTK's reference and ours, and it goes on.
  void expect_window_in_use(TwBrowserWindow* window) {
    EXPECT_TRUE(in_toplevels(window));
    EXPECT_FALSE(gtk_widget_in_destruction(GTK_WIDGET(window)));
    EXPECT_EQ(G_OBJECT(window)->ref_count, 2u);
    EXPECT_EQ(BrowserWindow::of(window).navigate_to(uri_of(place_ / "inner")), std::nullopt);
    EXPECT_TRUE(listed(window, place_ / "inner", 1));
  }
  fs::path place_;
  TwBrowserWindow* watched_ = nullptr;
};

// The window shows before its first layout: a press that arrives then, where the menu button
// will be, once reached the caption's Close, which sat at the window's origin with everything else.
TEST_F(MenuButtonClick, PressBeforeTheFirstLayoutLeavesTheWindowOpen) {
  TwBrowserWindow* window = open_presented();
  GtkWidget* sort = sort_button(window);
  ASSERT_NE(sort, nullptr);
  if (gtk_widget_get_width(GTK_WIDGET(window)) > 0) GTEST_SKIP() << "the window was laid out before the press";
  EXPECT_EQ(G_OBJECT(window)->ref_count, 2u);
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(sort) + " click 1"));
  testing::wait_for([] { return false; }, 1000);
  expect_window_in_use(window);
}

TEST_F(MenuButtonClick, ClickOpensTheMenuAndTheWindowGoesOn) {
  TwBrowserWindow* window = open_presented();
  GtkWidget* sort = sort_button(window);
  ASSERT_NE(sort, nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(sort) && gtk_widget_get_width(sort) > 0; }, 5000));
  testing::wait_for([] { return false; }, 300);
  TwCommandBar* bar = BrowserWindow::of(window).parts().command_bar;
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(sort) + " click 1"));
  EXPECT_TRUE(testing::wait_for([&] { return CommandBar::open_button(bar) == GTK_MENU_BUTTON(sort); }, 3000));
  testing::wait_for([] { return false; }, 1000);
  EXPECT_TRUE(in_toplevels(window));
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(sort) + " click 1"));
  EXPECT_TRUE(testing::wait_for([&] { return CommandBar::open_button(bar) == nullptr; }, 3000));
  testing::wait_for([] { return false; }, 500);
  expect_window_in_use(window);
}

}  // namespace
}  // namespace tw
