// The Back and Forward lists of a real window's tab, the navigation buttons' tooltips and
// opening a listed place in a new tab.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include <fstream>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/history_menu.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {
namespace {

using HistoryMenu = WindowFixture;
namespace fs = std::filesystem;

using testing::uri_of;

TEST(HistoryMenuTargets, NearestFirstAtMostTwelve) {
  History history("file:///0");
  for (int i = 1; i <= 20; ++i) history.push({"file:///" + std::to_string(i), std::nullopt});
  history.go_to(17);
  const auto back = history_menu_targets(history, false);
  ASSERT_EQ(back.size(), 12u);
  EXPECT_EQ(back.front().offset, -1);
  EXPECT_EQ(back.front().address, "file:///16");
  EXPECT_EQ(back.back().offset, -12);
  const auto forward = history_menu_targets(history, true);
  ASSERT_EQ(forward.size(), 3u);
  EXPECT_EQ(forward.front().address, "file:///18");
  EXPECT_EQ(forward.back().offset, 3);
  history.go_to(0);
  EXPECT_TRUE(history_menu_targets(history, false).empty());
}

GtkWidget* nav_button(BrowserWindow& window, const char* action) {
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window.parts().navigation_buttons)); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_ACTIONABLE(c) && g_strcmp0(gtk_actionable_get_action_name(GTK_ACTIONABLE(c)), action) == 0) return c;
  return nullptr;
}

std::string tooltip(BrowserWindow& window, const char* action) {
  GtkWidget* button = nav_button(window, action);
  if (button == nullptr) return "<no button>";
  const char* text = gtk_widget_get_tooltip_text(button);
  return text != nullptr ? text : "";
}

TEST_F(HistoryMenu, ListsTooltipsAndNewTabs) {
  const fs::path home = g_get_home_dir();
  for (const char* name : {"a", "b", "c"}) fs::create_directories(home / "walk" / name);
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "walk")));
  // On the first step Back names nothing; Up names the parent.
  TabState* tab = browser.tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  tab->history = History(uri_of(home / "walk"));
  // Refresh stands in for Stop while the folder loads.
  ASSERT_TRUE(testing::wait_for([&] { return nav_button(browser, "win.refresh") != nullptr; }, 10000));
  update_navigation_tooltips(browser);
  EXPECT_EQ(tooltip(browser, "win.back"), "Back");
  EXPECT_EQ(tooltip(browser, "win.up"), "Up to \"Home\"");
  EXPECT_EQ(tooltip(browser, "win.refresh"), "Refresh \"walk\"");

  for (const char* name : {"a", "b", "c"}) ASSERT_FALSE(browser.navigate_to(uri_of(home / "walk" / name)));
  EXPECT_EQ(tooltip(browser, "win.back"), "Back to b");
  EXPECT_EQ(tooltip(browser, "win.forward"), "Forward");
  EXPECT_FALSE(history_menu(browser, nav_button(browser, "win.forward"), true));

  TwMenuPopover* menu = history_menu(browser, nav_button(browser, "win.back"), false);
  ASSERT_NE(menu, nullptr);
  const auto& items = MenuPopover::of(menu).items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].label, "b");
  EXPECT_EQ(items[0].glyph, "Folder");
  EXPECT_EQ(items[2].label, "walk");
  EXPECT_EQ(g_variant_get_int32(items[2].target.get()), -3);

  // A listed place opens in a background tab; the active tab stays.
  const std::size_t tabs_before = browser.tabs().size();
  open_history_target_in_tab(browser, {uri_of(home / "walk" / "a"), std::nullopt}, std::nullopt, GdkModifierType(0));
  EXPECT_EQ(browser.tabs().size(), tabs_before + 1);
  EXPECT_EQ(browser.current_location(), uri_of(home / "walk" / "c"));

  // Choosing the third row goes three steps back.
  MenuPopover::of(menu).activate_row(2);
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == uri_of(home / "walk"); }, 5000));
  EXPECT_EQ(tooltip(browser, "win.forward"), "Forward to a");
  EXPECT_EQ(navigation_target(browser, WindowAction::Forward)->address, uri_of(home / "walk" / "a"));
  EXPECT_FALSE(navigation_target(browser, WindowAction::Refresh));

  // A search step reads as its results.
  tab = browser.tabs().active_tab();
  tab->history.push({uri_of(home / "walk"), SearchStep{"q", uri_of(home / "walk"), ""}});
  tab->history.push({uri_of(home / "walk" / "c"), std::nullopt});
  menu = history_menu(browser, nav_button(browser, "win.back"), false);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(MenuPopover::of(menu).items()[0].label, "Search Results in walk");
  EXPECT_EQ(MenuPopover::of(menu).items()[0].glyph, "Search");
  ASSERT_TRUE(stored_history_targets(browser)[0].search_step);
}

using testing::screen_centre;

// The history list shown on the navigation buttons' box, or null.
TwMenuPopover* shown_history_menu(BrowserWindow& window) {
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window.parts().navigation_buttons)); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (TW_IS_MENU_POPOVER(c) && gtk_widget_get_visible(c)) return TW_MENU_POPOVER(c);
  return nullptr;
}

TEST_F(HistoryMenu, RightClickAndLongPressListAndAPlainClickGoes) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  for (const char* name : {"a", "b", "c"}) fs::create_directories(home / "hold" / name);
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(home / "hold"));
  BrowserWindow& browser = BrowserWindow::of(window);
  for (const char* name : {"a", "b", "c"}) ASSERT_FALSE(browser.navigate_to(uri_of(home / "hold" / name)));
  browser.present_restored();
  GtkWidget* back = nav_button(browser, "win.back");
  GtkWidget* forward = nav_button(browser, "win.forward");
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(back) && gtk_widget_get_width(back) > 0; }, 10000));
  testing::wait_for([] { return false; }, 300);
  auto labels = [&] {
    std::vector<std::string> out;
    if (TwMenuPopover* menu = shown_history_menu(browser))
      for (const MenuItem& item : MenuPopover::of(menu).items()) out.push_back(item.label);
    return out;
  };
  auto close_menu = [&] {
    if (TwMenuPopover* menu = shown_history_menu(browser)) gtk_popover_popdown(GTK_POPOVER(menu));
    ASSERT_TRUE(testing::wait_for([&] { return shown_history_menu(browser) == nullptr; }, 3000));
  };

  // Held down, Back lists the places behind; letting go does not go back.
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(back) + " mousedown 1"));
  const bool held_open = testing::wait_for([&] { return shown_history_menu(browser) != nullptr; }, 3000);
  ASSERT_TRUE(testing::xdotool("mouseup 1"));
  ASSERT_TRUE(held_open);
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(labels(), (std::vector<std::string>{"b", "a", "hold"}));
  EXPECT_EQ(browser.current_location(), uri_of(home / "hold" / "c"));
  close_menu();

  // A plain click still goes back.
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(back) + " click 1"));
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == uri_of(home / "hold" / "b"); }, 5000));
  EXPECT_EQ(shown_history_menu(browser), nullptr);

  // Forward lists the places ahead, on a right click and on a long press alike.
  testing::wait_for([&] { return gtk_widget_get_sensitive(forward) != FALSE; }, 3000);
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(forward) + " click 3"));
  ASSERT_TRUE(testing::wait_for([&] { return shown_history_menu(browser) != nullptr; }, 3000));
  EXPECT_EQ(labels(), std::vector<std::string>{"c"});
  close_menu();
  testing::wait_for([] { return false; }, 600);  // longer than a double click, as a user's hold
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(forward) + " mousedown 1"));
  const bool forward_held = testing::wait_for([&] { return shown_history_menu(browser) != nullptr; }, 3000);
  ASSERT_TRUE(testing::xdotool("mouseup 1"));
  ASSERT_TRUE(forward_held);
  EXPECT_EQ(labels(), std::vector<std::string>{"c"});
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(browser.current_location(), uri_of(home / "hold" / "b"));
}

// Shows the window and middle-clicks its Back button with the real pointer, once a person could.
bool middle_click_back(BrowserWindow& browser) {
  browser.present_restored();
  GtkWidget* back = nav_button(browser, "win.back");
  if (!testing::wait_for([&] { return gtk_widget_get_mapped(back) && gtk_widget_get_sensitive(back); }, 10000))
    return false;
  testing::wait_for([] { return false; }, 300);
  return testing::xdotool("mousemove " + screen_centre(back) + " click 2");
}

// A middle click on Back opens the place behind in a new tab with its search step: the new tab
// shows the search results, as going back would.
TEST_F(HistoryMenu, AMiddleClickOnBackOpensTheSearchBehindInANewTab) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "walk" / "c");
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(home));
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "walk")));
  browser.tabs().active_tab()->history.replace_current({uri_of(home / "walk"), SearchStep{"q", uri_of(home / "walk"), ""}});
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "walk" / "c")));
  const TabId first = browser.tabs().active().value_or(0);
  ASSERT_TRUE(middle_click_back(browser));
  ASSERT_TRUE(testing::wait_for([&] { return browser.tabs().tabs().size() == 2; }, 5000)) << "no new tab";
  const TabState* opened = nullptr;
  for (const auto& tab : browser.tabs().tabs())
    if (tab->id != first) opened = tab.get();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->history.current().address, uri_of(home / "walk"));
  ASSERT_TRUE(opened->history.current().search_step.has_value()) << "the new tab lost the search";
  EXPECT_EQ(opened->history.current().search_step->query, "q");
  // The tab clicked in stays where it was.
  EXPECT_EQ(browser.tabs().active(), first);
  EXPECT_EQ(browser.current_location(), uri_of(home / "walk" / "c"));
}

// A middle click on Back opens the place behind as going back would show it: with the items
// that were selected there, and at the end of the strip when new tabs open there.
TEST_F(HistoryMenu, AMiddleClickOnBackOpensThePlaceBehindWithItsSelectionAtTheEnd) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  const fs::path walk = home / "pick";
  fs::create_directories(walk / "inner");
  for (const char* name : {"one.txt", "two.txt"}) std::ofstream(walk / name) << name;
  AppContext& context = build([](Preferences& p) { p.open_tabs_at_end = true; });
  TwBrowserWindow* window = context.new_window(app_, uri_of(home));
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_EQ(open_in_new_tab(browser, uri_of(home), true, true), std::nullopt);  // a second tab, behind
  ASSERT_FALSE(browser.navigate_to(uri_of(walk)));
  FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
  ASSERT_TRUE(testing::wait_for([&] { return pane.listed_address() == uri_of(walk) && pane.item_count() == 3; }, 10000));
  guint two = 0;
  for (guint i = 0; i < pane.item_count(); ++i)
    if (pane.entry_at(i)->name == "two.txt") two = i;
  pane.scroll_to_position(two, kScrollFocus | kScrollSelect);
  ASSERT_FALSE(browser.navigate_to(uri_of(walk / "inner")));
  const TabId first = browser.tabs().active().value_or(0);
  ASSERT_TRUE(middle_click_back(browser));
  ASSERT_TRUE(testing::wait_for([&] { return browser.tabs().tabs().size() == 3; }, 5000)) << "no new tab";
  const TabState& opened = *browser.tabs().tabs().back();
  EXPECT_EQ(opened.history.current().address, uri_of(walk)) << "the new tab is the last one";
  EXPECT_EQ(opened.selection, std::vector<std::string>{uri_of(walk / "two.txt")});
  EXPECT_EQ(browser.tabs().active(), first);
}

// The mouse's back button goes back on its release, after the window let go of what the pointer
// left behind: the control under it is no longer shown hovered, and the focus stays where it was.
TEST_F(HistoryMenu, TheMouseBackButtonResetsThePointerStateAndGoesBack) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  for (const char* name : {"a", "b", "c"}) fs::create_directories(home / "side" / name);
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(home / "side" / "a"));
  BrowserWindow& browser = BrowserWindow::of(window);
  for (const char* name : {"b", "c"}) ASSERT_FALSE(browser.navigate_to(uri_of(home / "side" / name)));
  browser.present_restored();
  GtkWidget* back = nav_button(browser, "win.back");
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(back) && gtk_widget_get_width(back) > 0; }, 10000));
  testing::wait_for([] { return false; }, 300);
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  ASSERT_NE(focus, nullptr);
  const auto hovered = [&] { return (gtk_widget_get_state_flags(back) & GTK_STATE_FLAG_PRELIGHT) != 0; };
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(back)));
  ASSERT_TRUE(testing::wait_for(hovered, 3000));
  ASSERT_TRUE(testing::xdotool("click 8"));
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == uri_of(home / "side" / "b"); }, 5000))
      << browser.current_location();
  testing::wait_for([] { return false; }, 200);
  EXPECT_FALSE(hovered()) << "the hover of the Back button was left behind";
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window)), focus);
  // Button 8 pressed and 9 released does nothing, and a plain pointer move shows the hover again.
  ASSERT_TRUE(testing::xdotool("mousedown 8 mouseup 9"));
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("mouseup 8"));  // the X server holds it down otherwise
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(browser.current_location(), uri_of(home / "side" / "b"));
  ASSERT_TRUE(testing::xdotool("mousemove_relative 1 1"));
  EXPECT_TRUE(testing::wait_for(hovered, 3000));
}

}  // namespace
}  // namespace tw
