// The window's layout, tab and refresh actions reached as a person reaches them: their keys in
// the real window, and the settings file as another program edits it.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/search_box/search_box.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// F9 and the View menu's entry hide and show the navigation pane in the open window, with the
// Places button standing in while it is hidden; the choice is stored.
TEST_F(ActionHandlers, F9HidesAndShowsTheNavigationPaneInTheOpenWindow) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-f9-sidebar");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 640);
  gtk_window_present(GTK_WINDOW(window));
  GtkWidget* sidebar = GTK_WIDGET(w.parts().sidebar);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(sidebar); }));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-f9-sidebar$' windowfocus --sync"));
  FolderPane::of(w.parts().folder_pane).focus_items();
  auto places_shown = [&] {
    GtkMenuButton* places = w.built().places_button;
    return places != nullptr && gtk_widget_get_mapped(GTK_WIDGET(places));
  };

  ASSERT_TRUE(testing::xdotool("key F9"));
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_mapped(sidebar); })) << "F9 left the navigation pane shown";
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(w.parts().sidebar_resizer)));
  EXPECT_TRUE(wait_until(places_shown)) << "no Places button while the pane is hidden";
  EXPECT_EQ(state(window, "sidebar"), "false");
  EXPECT_TRUE(stored("hideSidebar", true));

  ASSERT_TRUE(testing::xdotool("key F9"));
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_mapped(sidebar); })) << "F9 did not bring the pane back";
  EXPECT_TRUE(wait_until([&] { return !places_shown(); }));
  EXPECT_EQ(state(window, "sidebar"), "true");
}

// F5 picks up what another program wrote into settings.json, with a search shown as on a
// place: the window follows the edit, and a search stays shown.
TEST_F(ActionHandlers, RefreshPicksUpSettingsEditedOutside) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // Written once by the program first, so that each edit below is one value in a whole file.
  store_preferences(window, [] {
    PreferencesPatch patch;
    patch.compact_density = true;
    return patch;
  }());
  ASSERT_TRUE(stored("compactView", true));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  GtkEditable* search = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));

  for (const bool searching : {true, false}) {
    SCOPED_TRACE(searching ? "a search shown" : "a place shown");
    const bool before = w.preferences_snapshot().show_hidden;
    nlohmann::json json = settings_file();
    json["preferences"]["showHidden"] = !before;
    {
      std::ofstream out(folder_ / "settings.json.edit");
      out << json.dump(2);
    }
    fs::rename(folder_ / "settings.json.edit", folder_ / "settings.json");
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    ASSERT_EQ(w.preferences_snapshot().show_hidden, before) << "read before the refresh";

    if (searching) {
      gtk_widget_grab_focus(GTK_WIDGET(search));
      ASSERT_TRUE(testing::xdotool("type --delay 30 nothing-matches-this"));
      ASSERT_TRUE(wait_until([&] { return SearchBox::has_search_text(w.parts().search_box); }));
    } else {
      // The search typed away, as a person clears it.
      ASSERT_TRUE(testing::xdotool("key ctrl+a BackSpace"));
      ASSERT_TRUE(wait_until([&] { return !SearchBox::has_search_text(w.parts().search_box); }));
      FolderPane::of(w.parts().folder_pane).focus_items();
    }
    ASSERT_TRUE(testing::xdotool("key F5"));
    EXPECT_TRUE(wait_until([&] { return w.preferences_snapshot().show_hidden == !before; })) << "F5 did not read the file";
    EXPECT_TRUE(wait_until([&] { return state(window, "hidden") == (before ? "false" : "true"); }));
    if (searching) {
      EXPECT_STREQ(gtk_editable_get_text(search), "nothing-matches-this") << "the refresh ended the search";
    }
  }
}

// A new tab goes to the end of the strip; an opened address goes there too when the
// preference asks for it, else beside the tab it was opened from. The last tab closes like
// the window, so an update being installed keeps it.
TEST_F(ActionHandlers, NewTabsGoToTheEndAndTheLastTabClosesLikeTheWindow) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"a", "b", "c"}) fs::create_directories(folder_ / name);
  for (const bool at_end : {false, true}) {
    SCOPED_TRACE(at_end ? "openTabsAtEnd on" : "openTabsAtEnd off");
    TwBrowserWindow* window = open([&](Preferences& p) { p.open_tabs_at_end = at_end; });
    BrowserWindow& w = BrowserWindow::of(window);
    ASSERT_EQ(w.navigate_to(uri_of(folder_ / "a")), std::nullopt);
    activate_text(window, "open-tab", uri_of(folder_ / "b"));
    activate_text(window, "open-tab", uri_of(folder_ / "c"));
    ASSERT_EQ(w.tabs().size(), 3u);
    // Back to the first tab, then open from it.
    activate(window, "select-tab", g_variant_new_uint64(w.tabs().tabs().front()->id));
    activate_text(window, "open-tab-background", uri_of(folder_ / "b"));
    ASSERT_EQ(w.tabs().size(), 4u);
    const std::size_t placed = at_end ? 3 : 1;
    EXPECT_EQ(w.tabs().tabs()[placed]->history.current().address, uri_of(folder_ / "b"));

    // Ctrl+T from the first tab: at the end whatever the preference.
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
    FolderPane::of(w.parts().folder_pane).focus_items();
    activate(window, "select-tab", g_variant_new_uint64(w.tabs().tabs().front()->id));
    ASSERT_TRUE(testing::xdotool("key ctrl+t"));
    ASSERT_TRUE(wait_until([&] { return w.tabs().size() == 5; }));
    EXPECT_EQ(w.tabs().active_tab(), w.tabs().tabs().back().get()) << "the new tab is not the last one";
    gtk_window_destroy(GTK_WINDOW(window));
  }

  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.tabs().size(), 1u);
  Updates::of(AppContext::of(w.context()).updates()).put_service_state(ServiceState::Running);
  activate(window, "close-tab");
  EXPECT_EQ(w.last_toast(), "Wait for the update to finish before closing Tidewell.");
  EXPECT_EQ(g_list_length(gtk_application_get_windows(app_)), 1u);
  Updates::of(AppContext::of(w.context()).updates()).put_service_state(ServiceState::Idle);
}

}  // namespace
}  // namespace tw
