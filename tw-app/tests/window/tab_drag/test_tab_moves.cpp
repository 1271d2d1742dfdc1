// Tabs moving between real windows: dragged with the pointer (xdotool under Xvfb) within a
// strip, onto another window's strip, and out onto the root window; and through the window
// actions that move a tab, with their refusals.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tw-app/tests/support/window_manager.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/search/info_strip.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/session/restore_tabs.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/tab_move/dragged_tab.hpp"
#include "tw-app/window/tab_move/moving_tab.hpp"
#include "tw-app/window/tab_strip/tab_menu.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"

// From GDK's X11 backend; its header brings X11 macros that clash with ordinary names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tw {
namespace {

namespace fs = std::filesystem;

class TabMoves : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    for (const char* name : {"a", "b", "c", "d"}) fs::create_directories(folder_ / "t" / name);
  }
  std::string at(const char* name) { return uri_of(folder_ / "t" / name); }
  TwBrowserWindow* open(AppContext& context, const std::vector<const char*>& names) {
    TwBrowserWindow* window = context.new_window(app_, at(names.front()));
    for (std::size_t i = 1; i < names.size(); ++i)
      EXPECT_EQ(open_in_new_tab(of(window), at(names[i]), false, true), std::nullopt);
    return window;
  }
  static BrowserWindow& of(TwBrowserWindow* window) { return BrowserWindow::of(window); }
  // The tabs' folder names in order.
  std::vector<std::string> names(TwBrowserWindow* window) {
    std::vector<std::string> out;
    for (const auto& tab : of(window).tabs().tabs()) out.push_back(fs::path(g_filename_from_uri(tab->history.current().address.c_str(), nullptr, nullptr)).filename());
    return out;
  }
  int browser_windows() {
    int n = 0;
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next)
      if (BrowserWindow::from(GTK_WINDOW(l->data)) != nullptr && gtk_widget_get_visible(GTK_WIDGET(l->data))) ++n;
    return n;
  }
  TwBrowserWindow* newest_other(std::initializer_list<TwBrowserWindow*> known) {
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next) {
      TwBrowserWindow* w = BrowserWindow::from(GTK_WINDOW(l->data));
      if (w != nullptr && std::find(known.begin(), known.end(), w) == known.end()) return w;
    }
    return nullptr;
  }
  // Without a window manager every window maps at 0,0: place them apart.
  void place(TwBrowserWindow* window, int x, int y) {
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 480);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    const auto xid = gdk_x11_surface_get_xid(surface);
    ASSERT_TRUE(testing::xdotool("windowmove " + std::to_string(xid) + " " + std::to_string(x) + " " + std::to_string(y)));
    origins_[window] = {x, y};
    xids_[window] = xid;
    settle(200);
  }
  static void settle(int ms) { testing::wait_for([] { return false; }, ms); }
  // A point of a widget on the screen.
  std::pair<int, int> screen(GtkWidget* widget, double fx, double fy) {
    GtkNative* native = gtk_widget_get_native(widget);
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    graphene_point_t in = GRAPHENE_POINT_INIT(float(gtk_widget_get_width(widget) * fx), float(gtk_widget_get_height(widget) * fy));
    graphene_point_t out{};
    EXPECT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out));
    const auto origin = origins_[TW_BROWSER_WINDOW(native)];
    return {int(out.x + dx) + origin.first, int(out.y + dy) + origin.second};
  }
  GtkWidget* tab(TwBrowserWindow* window, std::size_t position) {
    return TabStrip::tab_widget(of(window).parts().tab_strip, of(window).tabs().tabs().at(position)->id);
  }
  // Press, move in small steps through the points (the windows see every motion), release.
  void drag_through(const std::vector<std::pair<int, int>>& points) {
    auto move = [](int x, int y) {
      ASSERT_TRUE(testing::xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)));
      settle(40);
    };
    move(points.front().first, points.front().second);
    ASSERT_TRUE(testing::xdotool("mousedown 1"));
    settle(60);
    const int steps = 16;
    for (std::size_t k = 1; k < points.size(); ++k) {
      const auto [fx, fy] = points[k - 1];
      const auto [tx, ty] = points[k];
      for (int i = 1; i <= steps; ++i) move(fx + (tx - fx) * i / steps, fy + (ty - fy) * i / steps);
      settle(300);
    }
    ASSERT_TRUE(testing::xdotool("mouseup 1"));
    settle(300);
  }
  void drag(std::pair<int, int> from, std::pair<int, int> to) { drag_through({from, to}); }
  // Presses the window's first tab and pulls it 200 px down in small steps, the button held;
  // gives where the press was.
  std::pair<int, int> pull_out_first_tab(TwBrowserWindow* window) {
    const auto from = screen(tab(window, 0), 0.5, 0.5);
    EXPECT_TRUE(testing::xdotool("mousemove " + std::to_string(from.first) + " " + std::to_string(from.second) + " mousedown 1"));
    settle(60);
    for (int dy = 10; dy <= 200; dy += 10) {
      EXPECT_TRUE(testing::xdotool("mousemove " + std::to_string(from.first) + " " + std::to_string(from.second + dy)));
      settle(30);
    }
    return from;
  }
  // A copy's question opens the progress window, which maps at 0,0 like the others: put it
  // below the browser windows, where it covers no strip.
  void hold_copy(TwBrowserWindow* window, const char* name) {
    ASSERT_FALSE(of(window).file_operations_running());
    ASSERT_TRUE(testing::start_held_copy(of(window), folder_ / name));
    TwProgressWindow* progress = ProgressWindow::for_browser_window(GTK_WINDOW(window));
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(progress)); }));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(progress));
    ASSERT_TRUE(testing::xdotool("windowmove " + std::to_string(gdk_x11_surface_get_xid(surface)) + " 0 600"));
    settle(200);
  }
  void release_copy(TwBrowserWindow* window) { ASSERT_TRUE(testing::release_held_copy(of(window))); }
  // The toast's text while a person can see it.
  static std::string shown_toast(TwBrowserWindow* window) {
    TwToast* toast = of(window).parts().toast;
    return gtk_widget_get_mapped(GTK_WIDGET(toast)) ? gtk_label_get_text(Toast::of(toast).label()) : "";
  }
  // A window action's text state, as its menus show it.
  static std::string state(TwBrowserWindow* window, const char* action) {
    GVariant* value = g_action_group_get_action_state(G_ACTION_GROUP(window), action);
    std::string out = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
    if (value != nullptr) g_variant_unref(value);
    return out;
  }
  std::map<TwBrowserWindow*, std::pair<int, int>> origins_;
  std::map<TwBrowserWindow*, unsigned long> xids_;
};

TEST_F(TabMoves, ThePointerReordersTabsAndCarriesThemToAnotherWindowOrOutToANewOne) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  AppContext& context = build();
  TwBrowserWindow* first = open(context, {"a", "b", "c"});
  TwBrowserWindow* second = open(context, {"d"});
  place(first, 0, 0);
  place(second, 1000, 0);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(tab(first, 2)) > 0 && gtk_widget_get_width(tab(second, 0)) > 0; }));

  // Along the strip: a past b's middle.
  const int width = gtk_widget_get_width(tab(first, 0));
  auto start = screen(tab(first, 0), 0.3, 0.5);
  drag(start, {start.first + width + 20, start.second});
  ASSERT_TRUE(wait_until([&] { return names(first) == std::vector<std::string>{"b", "a", "c"}; }))
      << names(first).at(0) << names(first).at(1);
  EXPECT_FALSE(TabStrip::live_drag_active(of(first).parts().tab_strip));

  // Out of the strip and back onto it: the tab comes home, after b, and is active again.
  {
    const auto from = screen(tab(first, 1), 0.5, 0.5);
    const auto past_c = screen(tab(first, 2), 0.8, 0.5);
    drag_through({from, {from.first, from.second + 150}, past_c});
  }
  ASSERT_TRUE(wait_until([&] { return names(first) == std::vector<std::string>{"b", "c", "a"}; }))
      << names(first).at(0) << names(first).at(1) << names(first).at(2);
  EXPECT_EQ(browser_windows(), 2);
  EXPECT_EQ(of(first).current_location(), at("a"));

  // Onto the other window's strip, before its tab.
  drag(screen(tab(first, 1), 0.5, 0.5), screen(tab(second, 0), 0.2, 0.5));
  ASSERT_TRUE(wait_until([&] { return of(second).tabs().size() == 2; }));
  EXPECT_EQ(names(second), (std::vector<std::string>{"c", "d"}));
  ASSERT_TRUE(wait_until([&] { return of(first).tabs().size() == 2; }));
  EXPECT_EQ(names(first), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(of(second).current_location(), at("c"));

  // Out onto the root window, below both windows: a new window takes it.
  drag(screen(tab(first, 0), 0.5, 0.5), {450, 900});
  ASSERT_TRUE(wait_until([&] { return of(first).tabs().size() == 1; }));
  TwBrowserWindow* fresh = newest_other({first, second});
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(names(fresh), std::vector<std::string>{"b"});
  EXPECT_EQ(names(first), std::vector<std::string>{"a"});
  EXPECT_EQ(browser_windows(), 3);
}

// The only tab of the only window, dragged out of the strip, takes the window along: the
// window manager moves it so that the point of the strip where the tab was held, half-way down
// the strip, stays under the pointer (the window's shadow around its surface counted in).
TEST_F(TabMoves, DraggingTheOnlyTabMovesTheWindowWithThePointer) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TW_NEED_WINDOW_MANAGER(wm);
  AppContext& context = build();
  TwBrowserWindow* window = open(context, {"a"});
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 480);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
  ASSERT_TRUE(testing::xdotool("windowmove --sync " + xid + " 100 100"));
  settle(300);
  GtkWidget* only = tab(window, 0);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(only) > 0; }));
  TwTabStrip* strip = of(window).parts().tab_strip;
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
  // Held at a third of the tab, away from its close button.
  graphene_point_t held{};
  const graphene_point_t in_tab = GRAPHENE_POINT_INIT(float(gtk_widget_get_width(only) / 3.0), float(gtk_widget_get_height(only) / 2.0));
  ASSERT_TRUE(gtk_widget_compute_point(only, GTK_WIDGET(strip), &in_tab, &held));
  ASSERT_TRUE(testing::pointer_to(only, in_tab.x, in_tab.y));
  settle(100);
  ASSERT_TRUE(testing::xdotool("mousedown 1"));
  settle(60);
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(testing::xdotool("mousemove_relative -- 4 10"));
    settle(40);
  }
  settle(300);
  ASSERT_TRUE(testing::xdotool("mouseup 1"));
  settle(300);
  EXPECT_EQ(of(window).tabs().size(), 1u);
  EXPECT_EQ(browser_windows(), 1);
  // Where the pointer is now, in the strip's own coordinates.
  double px = 0, py = 0;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  ASSERT_NE(gdk_surface_get_device_position(surface, pointer, &px, &py, nullptr), FALSE);
  graphene_point_t at{};
  const graphene_point_t in_window = GRAPHENE_POINT_INIT(float(px - sx), float(py - sy));
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(window), GTK_WIDGET(strip), &in_window, &at));
  EXPECT_NEAR(at.x, held.x, 2.0) << "shadow " << sx << "," << sy;
  EXPECT_NEAR(at.y, gtk_widget_get_height(GTK_WIDGET(strip)) / 2.0, 2.0) << "shadow " << sx << "," << sy;
}

// A Settings tab dropped on another window's strip opens Settings there at the place it showed,
// at the drop position, and a window that already shows Settings keeps its one tab.
TEST_F(TabMoves, ADroppedSettingsTabOpensSettingsAtItsPlaceOncePerWindow) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  AppContext& context = build();
  TwBrowserWindow* first = open(context, {"a", "b"});
  TwBrowserWindow* second = open(context, {"c", "d"});
  place(first, 0, 0);
  place(second, 1000, 0);
  of(first).show_settings(SettingsTarget{SettingsSubpage::IndexedFolders});
  ASSERT_TRUE(wait_until([&] { return of(first).tabs().size() == 3u && gtk_widget_get_width(tab(first, 2)) > 0; }));
  const auto settings_tabs = [&](TwBrowserWindow* w) {
    const std::vector<std::string> locations = of(w).tab_locations();
    return std::ranges::count(locations, std::string("tw:settings"));
  };
  drag(screen(tab(first, 2), 0.5, 0.5), screen(tab(second, 0), 0.2, 0.5));
  ASSERT_TRUE(wait_until([&] { return of(first).tabs().size() == 2u; }));
  EXPECT_EQ(settings_tabs(second), 1);
  EXPECT_EQ(of(second).tab_locations().front(), "tw:settings") << "the tab goes where it was dropped";
  EXPECT_TRUE(of(second).settings_shown());
  EXPECT_EQ(SettingsPage::target(settings_page_of(of(second))), SettingsTarget{SettingsSubpage::IndexedFolders});

  // Moved back into a window that shows Settings already: still one there.
  of(first).show_settings();
  ASSERT_TRUE(wait_until([&] { return of(first).tabs().size() == 3u && gtk_widget_get_width(tab(second, 0)) > 0; }));
  drag(screen(tab(second, 0), 0.5, 0.5), screen(tab(first, 0), 0.2, 0.5));
  ASSERT_TRUE(wait_until([&] { return of(second).tabs().size() == 2u; }));
  EXPECT_EQ(settings_tabs(first), 1);
  EXPECT_EQ(of(first).tabs().size(), 3u);
  EXPECT_EQ(SettingsPage::target(settings_page_of(of(first))), SettingsTarget{SettingsSubpage::IndexedFolders});
}

TEST_F(TabMoves, EscapeABusyWindowAndTheContentAreaDecideWhereADraggedTabGoes) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  AppContext& context = build();
  TwBrowserWindow* first = open(context, {"a", "b", "c"});
  TwBrowserWindow* second = open(context, {"d"});
  place(first, 0, 0);
  place(second, 1000, 0);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(tab(first, 2)) > 0 && gtk_widget_get_width(tab(second, 0)) > 0; }));

  // Escape during a drag along the strip puts the old order back and ignores the rest.
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + std::to_string(xids_[first])));
  settle(100);
  const int width = gtk_widget_get_width(tab(first, 0));
  auto start = screen(tab(first, 0), 0.3, 0.5);
  ASSERT_TRUE(testing::xdotool("mousemove " + std::to_string(start.first) + " " + std::to_string(start.second) + " mousedown 1"));
  settle(60);
  for (int dx = 10; dx <= width + 20; dx += 10) {
    ASSERT_TRUE(testing::xdotool("mousemove " + std::to_string(start.first + dx) + " " + std::to_string(start.second)));
    settle(30);
  }
  ASSERT_TRUE(TabStrip::live_drag_active(of(first).parts().tab_strip));
  // A saved session does not take the window's tabs while one is held under the pointer.
  {
    TabRecord record;
    record.uri = at("d");
    record.history = {record.uri};
    WindowSession session;
    session.tabs.push_back(SavedTab{{record}, 0});
    EXPECT_FALSE(replace_tabs_with_session(of(first), session));
    EXPECT_EQ(of(first).tabs().size(), 3u);
    EXPECT_EQ(shown_toast(first), "Wait for this tab to finish moving.");
  }
  ASSERT_TRUE(testing::xdotool("key Escape"));
  settle(100);
  ASSERT_TRUE(testing::xdotool("mousemove " + std::to_string(start.first + 2 * width) + " " + std::to_string(start.second)));
  settle(60);
  ASSERT_TRUE(testing::xdotool("mouseup 1"));
  settle(300);
  EXPECT_EQ(names(first), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(TabStrip::live_drag_active(of(first).parts().tab_strip));

  // Escape during a drag between windows: the tab stays where it was and is active again.
  {
    const auto from = pull_out_first_tab(first);
    settle(400);  // long enough for the tab to leave its strip
    EXPECT_EQ(of(first).current_location(), at("b"));  // its neighbour shows meanwhile
    const TabDrag* record = tab_drag_of(of(first));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->detached);
    EXPECT_EQ(record->applied_y, record->wanted_y);
    // Over the other window's strip a placeholder shows and the drag icon hides.
    auto over = [&](std::pair<int, int> to) {
      ASSERT_TRUE(testing::xdotool("mousemove " + std::to_string(to.first) + " " + std::to_string(to.second)));
      settle(150);
    };
    const auto strip = screen(tab(second, 0), 0.6, 0.5);
    over({strip.first - 20, strip.second + 60});
    over(strip);
    over({strip.first + 5, strip.second});
    EXPECT_TRUE(TabStrip::has_drop_placeholder(of(second).parts().tab_strip));
    EXPECT_EQ(record->applied_y, record->wanted_y + 100000);
    over({strip.first, strip.second + 200});  // back over its folder area
    EXPECT_FALSE(TabStrip::has_drop_placeholder(of(second).parts().tab_strip));
    EXPECT_EQ(record->applied_y, record->wanted_y);
    over({from.first, from.second + 200});
    ASSERT_TRUE(testing::xdotool("key Escape"));
    settle(200);
    ASSERT_TRUE(testing::xdotool("mouseup 1"));
    settle(400);
  }
  EXPECT_EQ(names(first), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(of(first).current_location(), at("a"));
  EXPECT_EQ(browser_windows(), 2);

  // A window with a copy running gives no tab away, along its strip or out of it.
  hold_copy(first, "copy-1");
  drag(screen(tab(first, 0), 0.5, 0.5), screen(tab(first, 2), 0.9, 0.5));
  EXPECT_EQ(names(first), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(shown_toast(first), "Close this tab’s dialog and finish file operations before moving it.");
  EXPECT_FALSE(TabStrip::live_drag_active(of(first).parts().tab_strip));
  release_copy(first);

  // A window with a copy running refuses the tab: it stays, and the source says why.
  hold_copy(second, "copy-2");
  drag(screen(tab(first, 1), 0.5, 0.5), screen(tab(second, 0), 0.5, 0.5));
  settle(300);
  EXPECT_EQ(of(second).tabs().size(), 1u);
  EXPECT_EQ(names(first), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(browser_windows(), 2);
  EXPECT_EQ(shown_toast(first), "The destination was busy or closed. The original tab was kept.");
  EXPECT_EQ(of(first).current_location(), at("b"));  // the pressed tab is active again
  // Escape while the tab hovers the busy window says so too.
  Toast::of(of(first).parts().toast).dismiss();
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + std::to_string(xids_[first])));
  settle(100);
  {
    pull_out_first_tab(first);
    settle(400);
    const auto strip = screen(tab(second, 0), 0.6, 0.5);
    ASSERT_TRUE(testing::xdotool("mousemove " + std::to_string(strip.first) + " " + std::to_string(strip.second)));
    settle(150);
    ASSERT_TRUE(testing::xdotool("mousemove " + std::to_string(strip.first + 5) + " " + std::to_string(strip.second)));
    settle(150);
    ASSERT_TRUE(testing::xdotool("key Escape"));
    settle(200);
    ASSERT_TRUE(testing::xdotool("mouseup 1"));
    settle(400);
  }
  EXPECT_EQ(names(first), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(of(second).tabs().size(), 1u);
  EXPECT_EQ(shown_toast(first), "The destination was busy or closed. The original tab was kept.");
  release_copy(second);

  // Dropped on another window's folder area: into a new window of its own.
  drag(screen(tab(first, 1), 0.5, 0.5), screen(GTK_WIDGET(second), 0.5, 0.7));
  ASSERT_TRUE(wait_until([&] { return of(first).tabs().size() == 2; }));
  TwBrowserWindow* fresh = newest_other({first, second});
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(names(fresh), std::vector<std::string>{"b"});
  EXPECT_EQ(of(second).tabs().size(), 1u);
}

TEST_F(TabMoves, TheMoveActionsKeepTheTabUntilADestinationTakesIt) {
  AppContext& context = build();
  TwBrowserWindow* first = open(context, {"a", "b"});
  TwBrowserWindow* second = open(context, {"c"});
  place(first, 0, 0);
  place(second, 1000, 0);
  const guint64 b = of(first).tabs().tabs().at(1)->id;
  const guint second_id = gtk_application_window_get_id(GTK_APPLICATION_WINDOW(second));
  const guint first_id = gtk_application_window_get_id(GTK_APPLICATION_WINDOW(first));
  struct Refusal {
    guint64 tab;
    guint window;
    const char* toast;
  };
  const Refusal refusals[] = {
      {b, 9999, "The destination was busy or closed. The original tab was kept."},
      {b, first_id, "Choose a different, ready Tidewell window."},
      {4242, second_id, "Choose a different, ready Tidewell window."},
  };
  for (const Refusal& r : refusals) {
    g_action_group_activate_action(G_ACTION_GROUP(first), "move-tab-into-window", g_variant_new("(tu)", r.tab, r.window));
    EXPECT_EQ(of(first).last_toast(), r.toast);
    EXPECT_EQ(of(first).tabs().size(), 2u);
  }
  // A destination with a copy running keeps nothing and the tab stays.
  hold_copy(second, "copy-2");
  g_action_group_activate_action(G_ACTION_GROUP(first), "move-tab-into-window", g_variant_new("(tu)", b, second_id));
  EXPECT_EQ(shown_toast(first), "The destination was busy or closed. The original tab was kept.");
  EXPECT_EQ(of(second).tabs().size(), 1u);
  release_copy(second);
  // A source with a copy running gives nothing away, by any road.
  hold_copy(first, "copy-1");
  const guint windows = g_list_length(gtk_application_get_windows(app_));
  for (const char* action : {"move-tab-to-new-window", "move-tab-to-window"}) {
    g_action_group_activate_action(G_ACTION_GROUP(first), action, g_variant_new_uint64(b));
    EXPECT_EQ(of(first).last_toast(), "Close this tab’s dialog and finish file operations before moving it.") << action;
  }
  g_action_group_activate_action(G_ACTION_GROUP(first), "move-tab-into-window", g_variant_new("(tu)", b, second_id));
  EXPECT_EQ(of(first).last_toast(), "Close this tab’s dialog and finish file operations before moving it.");
  EXPECT_EQ(g_list_length(gtk_application_get_windows(app_)), windows);
  EXPECT_EQ(of(first).tabs().size(), 2u);
  release_copy(first);

  // The history travels with the tab; the source shows its neighbour.
  ASSERT_EQ(of(first).navigate_to(at("d")), std::nullopt);
  const guint64 moved = of(first).tabs().tabs().at(1)->id;
  g_action_group_activate_action(G_ACTION_GROUP(first), "move-tab-into-window", g_variant_new("(tu)", moved, second_id));
  ASSERT_EQ(of(second).tabs().size(), 2u);
  const TabState* arrived = of(second).tabs().active_tab();
  ASSERT_NE(arrived, nullptr);
  EXPECT_EQ(arrived->history.current().address, at("d"));
  EXPECT_TRUE(arrived->history.can_go_back());
  EXPECT_EQ(names(first), std::vector<std::string>{"a"});

  // An unknown tab opens no window; the last tab moved out closes its window.
  const int before = int(g_list_length(gtk_application_get_windows(app_)));
  g_action_group_activate_action(G_ACTION_GROUP(first), "move-tab-to-new-window", g_variant_new_uint64(4242));
  EXPECT_EQ(of(first).last_toast(), "Choose a different, ready Tidewell window.");
  EXPECT_EQ(int(g_list_length(gtk_application_get_windows(app_))), before);
  // Its item windows (as Properties) are destroyed with it unless the new window takes them.
  GtkWindow* item_window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_transient_for(item_window, GTK_WINDOW(first));
  gtk_window_set_destroy_with_parent(item_window, TRUE);
  g_object_ref(item_window);
  g_object_ref(first);
  g_action_group_activate_action(G_ACTION_GROUP(first), "move-tab-to-new-window",
                                 g_variant_new_uint64(of(first).tabs().tabs().at(0)->id));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(first)));
  TwBrowserWindow* fresh = newest_other({first, second});
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(names(fresh), std::vector<std::string>{"a"});
  EXPECT_EQ(gtk_window_get_transient_for(item_window), GTK_WINDOW(fresh));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(item_window))) << "presented for the window that took it";
  gtk_window_destroy(GTK_WINDOW(first));
  bool still_open = false;
  for (guint i = 0; i < g_list_model_get_n_items(gtk_window_get_toplevels()); ++i) {
    auto* w = g_list_model_get_item(gtk_window_get_toplevels(), i);
    still_open = still_open || w == item_window;
    g_object_unref(w);
  }
  EXPECT_TRUE(still_open);
  gtk_window_destroy(item_window);
  g_object_unref(item_window);
  g_object_unref(first);
}

// The last tab moved out closes its window the way the window's own Close does: while an
// update is being installed the window stays, says why, and the tab has gone on all the same.
TEST_F(TabMoves, TheLastTabMovedOutClosesItsWindowAsItsCloseCommandDoes) {
  AppContext& context = build();
  TwBrowserWindow* first = open(context, {"a"});
  TwBrowserWindow* second = open(context, {"c"});
  place(first, 0, 0);
  place(second, 1000, 0);
  const guint second_id = gtk_application_window_get_id(GTK_APPLICATION_WINDOW(second));
  Updates::of(context.updates()).put_service_state(ServiceState::Running);
  g_action_group_activate_action(G_ACTION_GROUP(first), "move-tab-into-window",
                                 g_variant_new("(tu)", of(first).tabs().tabs().at(0)->id, second_id));
  EXPECT_EQ((names(second)), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(of(first).last_toast(), "Wait for the update to finish before closing Tidewell.");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(first)));

  Updates::of(context.updates()).put_service_state(ServiceState::Idle);
  g_object_ref(first);
  g_action_group_activate_action(G_ACTION_GROUP(first), "move-tab-into-window",
                                 g_variant_new("(tu)", of(first).tabs().tabs().at(0)->id, second_id));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(first)));
  EXPECT_EQ(of(second).tabs().size(), 3u);
  g_object_unref(first);
}

TEST(TabDestinations, TheMenuListsTheOtherWindowsThenANewOne) {
  auto printed = [](const MenuItem& item) {
    if (!item.target) return std::string();
    gchar* text = g_variant_print(item.target.get(), FALSE);
    std::string out(text);
    g_free(text);
    return out;
  };
  const auto none = tab_destination_menu(7, {});
  ASSERT_EQ(none.size(), 3u);
  EXPECT_EQ(none[0].label, "No other Tidewell windows");
  EXPECT_EQ(none[0].availability, MenuAvailability::Refused);
  EXPECT_TRUE(none[1].separator);
  EXPECT_EQ(none[2].label, "Move tab to new window");
  EXPECT_EQ(none[2].action, "win.move-tab-to-new-window");
  EXPECT_EQ(printed(none[2]), "7");
  const auto two = tab_destination_menu(7, {{"Pictures", 3, true}, {"", 4, false}});
  ASSERT_EQ(two.size(), 4u);
  EXPECT_EQ(two[0].label, "Pictures");
  EXPECT_EQ(two[0].action, "win.move-tab-into-window");
  EXPECT_EQ(printed(two[0]), "(7, 3)");
  EXPECT_TRUE(g_variant_is_of_type(two[0].target.get(), G_VARIANT_TYPE("(tu)")));
  EXPECT_EQ(two[0].availability, MenuAvailability::FollowsAction);
  EXPECT_EQ(two[1].label, "Tidewell window");  // a window without a title
  EXPECT_EQ(two[1].availability, MenuAvailability::Refused);  // busy
  EXPECT_TRUE(two[2].separator);
}

TEST_F(TabMoves, CommandsWaitForATabThatIsBeingCarried) {
  AppContext& context = build([](Preferences& p) { p.offer_split_view = true; });
  TwBrowserWindow* window = open(context, {"a", "b"});
  ASSERT_EQ(of(window).navigate_to(at("c")), std::nullopt);  // something to go back to
  const TabId carried = *of(window).tabs().active();
  GdkContentProvider* content = prepare_tab_drag(of(window), carried);
  ASSERT_NE(content, nullptr);
  g_object_unref(content);
  const char* wait = "Wait for this tab to finish moving.";
  struct Command {
    const char* action;
    GVariant* parameter;
  };
  const Command commands[] = {
      {"close-tab-by-id", g_variant_new_uint64(carried)},
      {"duplicate-tab", g_variant_new_uint64(of(window).tabs().tabs().at(0)->id)},
      {"move-tab-to-new-window", g_variant_new_uint64(carried)},
      {"split-view", nullptr},
      {"back", nullptr},
  };
  for (const Command& c : commands) {
    of(window).show_toast("");
    g_action_group_activate_action(G_ACTION_GROUP(window), c.action, c.parameter);
    EXPECT_EQ(of(window).last_toast(), wait) << c.action;
  }
  EXPECT_EQ(of(window).navigate_to(at("d")), std::nullopt);
  EXPECT_EQ(of(window).last_toast(), wait);
  // Going from tab to tab is no change to the carried tab: it goes on meanwhile.
  const TabId first = of(window).tabs().tabs().at(0)->id;
  of(window).show_toast("");
  g_action_group_activate_action(G_ACTION_GROUP(window), "next-tab", nullptr);
  EXPECT_EQ(of(window).tabs().active(), first);
  g_action_group_activate_action(G_ACTION_GROUP(window), "select-tab", g_variant_new_uint64(carried));
  EXPECT_EQ(of(window).tabs().active(), carried);
  g_action_group_activate_action(G_ACTION_GROUP(window), "show-tab-number", g_variant_new_uint32(1));
  EXPECT_EQ(of(window).tabs().active(), first);
  g_action_group_activate_action(G_ACTION_GROUP(window), "previous-tab", nullptr);
  EXPECT_EQ(of(window).tabs().active(), carried);
  EXPECT_EQ(of(window).last_toast(), "");
  EXPECT_EQ(names(window), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(of(window).tabs().active_tab()->other_side);
  // Once the drag is over (here: cancelled) the tab is free again.
  tab_drag_of(of(window))->outcome = TabDragOutcome::Cancelled;
  tab_drag_ended(of(window));
  EXPECT_EQ(of(window).navigate_to(at("d")), std::nullopt);
  EXPECT_EQ(names(window), (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(int(g_list_length(gtk_application_get_windows(app_))), 1);
}

// Keys moved into the inactive column of a split tab while a tab is carried: the side stays as it
// was, and the keys go back to the active side's items.
TEST_F(TabMoves, TheFocusGoesBackToTheActiveSideWhileATabIsCarried) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppContext& context = build([](Preferences& p) { p.offer_split_view = true; });
  TwBrowserWindow* window = open(context, {"a", "b"});
  BrowserWindow& w = of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  ASSERT_EQ(split_active_tab(w, at("c")), std::nullopt);
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  FolderPane::of(active_pane(w)).focus_items();
  FolderPane& inactive = FolderPane::of(other_side_pane(w));
  ASSERT_TRUE(wait_until([&] { return inactive.listed_address() == at("c") && inactive.items_view() != nullptr &&
                                      gtk_widget_get_mapped(inactive.items_view()); }));
  GdkContentProvider* content = prepare_tab_drag(w, w.tabs().tabs().at(0)->id);
  ASSERT_NE(content, nullptr);
  g_object_unref(content);
  testing::wait_for([] { return false; }, 1000);  // the split's own focus steps are over
  w.show_toast("");
  ASSERT_TRUE(gtk_widget_grab_focus(inactive.items_view()));
  EXPECT_EQ(w.last_toast(), "Wait for this tab to finish moving.");
  EXPECT_EQ(w.tabs().active_tab()->side, PaneSide::Start);
  GtkWidget* start = GTK_WIDGET(w.parts().start_pane_column);
  EXPECT_TRUE(wait_until([&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    return focus != nullptr && gtk_widget_is_ancestor(focus, start);
  })) << "the keys stay in the inactive column";
  EXPECT_EQ(w.tabs().active_tab()->side, PaneSide::Start);
  tab_drag_of(w)->outcome = TabDragOutcome::Cancelled;
  tab_drag_ended(w);
}

// A tab goes on with what it was doing: the place it still headed for is opened in the window
// that took it, and a tab carried out and back gets its search text back.
TEST_F(TabMoves, AMovedTabGoesOnWithWhatItWasDoing) {
  AppContext& context = build();
  TwBrowserWindow* window = open(context, {"a", "b"});
  const TabId heading = *of(window).tabs().active();
  Ref<GCancellable> check = adopt(g_cancellable_new());
  register_pending_opening(of(window), heading, at("d"), OpeningOrigin::Command, check.get());
  g_action_group_activate_action(G_ACTION_GROUP(window), "move-tab-to-new-window", g_variant_new_uint64(heading));
  TwBrowserWindow* fresh = newest_other({window});
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(wait_until([&] { return of(fresh).current_location() == at("d"); }));
  EXPECT_EQ(names(window), std::vector<std::string>{"a"});

  ASSERT_EQ(open_in_new_tab(of(window), at("c"), false, true), std::nullopt);
  const TabId carried = *of(window).tabs().active();
  GtkEditable* search = GTK_EDITABLE(SearchBox::entry(of(window).parts().search_box));
  gtk_editable_set_text(search, "report");
  GdkContentProvider* content = prepare_tab_drag(of(window), carried);
  ASSERT_NE(content, nullptr);
  g_object_unref(content);
  detach_dragged_tab(of(window), carried);
  EXPECT_NE(*of(window).tabs().active(), carried);
  EXPECT_STREQ(gtk_editable_get_text(search), "") << "the tab in front has no search";
  tab_drag_of(of(window))->outcome = TabDragOutcome::Cancelled;
  tab_drag_ended(of(window));
  EXPECT_EQ(*of(window).tabs().active(), carried);
  EXPECT_STREQ(gtk_editable_get_text(search), "report");
}

// A tab carried out of its strip and back with the pointer comes home with the window's whole
// search: its text and the filters chosen in the strip, the results still filtered by them.
TEST_F(TabMoves, ATabDraggedOutAndBackBringsItsSearchWithItsFilters) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  fs::create_directories(folder_ / "t" / "a" / "report-drafts");
  std::ofstream(folder_ / "t" / "a" / "report.txt") << "x";
  AppContext& context = build();
  TwBrowserWindow* window = open(context, {"b", "a", "c"});
  place(window, 0, 0);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(tab(window, 2)) > 0; }));
  BrowserWindow& w = of(window);
  select_tab(w, w.tabs().tabs().at(1)->id);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == at("a"); }));
  const auto shown = [&] {
    std::vector<std::string> out;
    if (TwFolderPane* pane = active_pane(w))
      for (guint i = 0; i < FolderPane::of(pane).item_count(); ++i) out.push_back(FolderPane::of(pane).entry_at(i)->name);
    std::ranges::sort(out);
    return out;
  };
  GtkEditable* search = GTK_EDITABLE(SearchBox::entry(w.parts().search_box));
  gtk_editable_set_text(search, "report");
  ASSERT_TRUE(wait_until([&] { return !search_busy(w) && shown() == std::vector<std::string>{"report-drafts", "report.txt"}; },
                         30000));
  TwSearchInfoStrip* strip = w.parts().search_strip;
  ASSERT_TRUE(SearchInfoStrip::choose_label(SearchInfoStrip::option_button(strip, "Kind"), "Folder"));
  ASSERT_EQ(shown(), std::vector<std::string>{"report-drafts"});

  const auto from = screen(tab(window, 1), 0.5, 0.5);
  drag_through({from, {from.first, from.second + 150}, from});
  ASSERT_TRUE(wait_until([&] { return tab_drag_of(w) == nullptr && w.current_location() == at("a"); }));
  EXPECT_EQ(names(window), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_STREQ(gtk_editable_get_text(search), "report");
  EXPECT_EQ(SearchInfoStrip::options(strip).kind, KindFacet::Folders);
  EXPECT_TRUE(wait_until([&] { return !search_busy(w) && shown() == std::vector<std::string>{"report-drafts"}; }, 10000))
      << shown().size();
}

// A tab carried onto another window's strip brings the view mode and sort it was shown with:
// the window that takes it shows them in its pane, its View and Sort states and its view buttons.
TEST_F(TabMoves, ATabCarriedToAnotherWindowKeepsItsViewAndSortThere) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  for (const char* name : {"small.txt", "large.txt"}) std::ofstream(folder_ / "t" / "a" / name) << name;
  AppContext& context = build();
  TwBrowserWindow* first = open(context, {"b", "a"});
  TwBrowserWindow* second = open(context, {"c"});
  place(first, 0, 0);
  place(second, 1000, 0);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(tab(first, 1)) > 0 && gtk_widget_get_width(tab(second, 0)) > 0; }));
  activate(first, "view", g_variant_new_string("details"));
  activate(first, "sort", g_variant_new_string("size"));
  activate(first, "direction", g_variant_new_string("descending"));
  activate(second, "view", g_variant_new_string("tiles"));
  settle(200);
  ASSERT_EQ(state(first, "view"), "details");
  ASSERT_EQ(state(first, "sort"), "size");
  ASSERT_EQ(state(second, "view"), "tiles");

  drag(screen(tab(first, 1), 0.5, 0.5), screen(tab(second, 0), 0.8, 0.5));
  ASSERT_TRUE(wait_until([&] { return of(second).tabs().size() == 2 && of(second).current_location() == at("a"); }));
  settle(300);
  TwFolderPane* pane = active_pane(of(second));
  ASSERT_NE(pane, nullptr);
  const auto mode = FolderPane::of(pane).grid_mode();
  EXPECT_FALSE(mode.has_value()) << "a grid of kind " << int(mode ? int(mode->kind) : -1);
  EXPECT_EQ(state(second, "view"), "details");
  EXPECT_EQ(state(second, "sort"), "size");
  EXPECT_EQ(state(second, "direction"), "descending");
}

// The window that takes a tab shows the tab with its own view; the tabs it already had keep theirs.
TEST_F(TabMoves, AMovedTabLeavesTheViewOfTheTabsAlreadyThere) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  AppContext& context = build();
  TwBrowserWindow* first = open(context, {"b", "a"});
  TwBrowserWindow* second = open(context, {"c"});
  place(first, 0, 0);
  place(second, 1000, 0);
  activate(first, "view", g_variant_new_string("details"));
  activate(second, "view", g_variant_new_string("tiles"));
  settle(200);
  ASSERT_EQ(state(first, "view"), "details");
  ASSERT_EQ(state(second, "view"), "tiles");
  const guint64 c = of(second).tabs().tabs().at(0)->id;
  const guint64 a = *of(first).tabs().active();
  activate(first, "move-tab-into-window",
           g_variant_new("(tu)", a, gtk_application_window_get_id(GTK_APPLICATION_WINDOW(second))));
  ASSERT_TRUE(wait_until([&] { return of(second).tabs().size() == 2 && of(second).current_location() == at("a"); }));
  settle(300);
  EXPECT_EQ(state(second, "view"), "details");

  activate(second, "select-tab", g_variant_new_uint64(c));
  ASSERT_TRUE(wait_until([&] { return of(second).current_location() == at("c"); }));
  settle(300);
  EXPECT_EQ(state(second, "view"), "tiles");
  TwFolderPane* pane = active_pane(of(second));
  ASSERT_NE(pane, nullptr);
  const auto mode = FolderPane::of(pane).grid_mode();
  EXPECT_TRUE(mode && mode->kind == GridMode::Kind::Tiles) << "a grid of kind " << (mode ? int(mode->kind) : -1);
}

TEST_F(TabMoves, ASplitTabMovesWithBothPanesTheirSidesAndTheFocusedPane) {
  AppContext& context = build([](Preferences& p) { p.offer_split_view = true; });
  TwBrowserWindow* first = open(context, {"a", "b"});
  TwBrowserWindow* second = open(context, {"c"});
  g_action_group_activate_action(G_ACTION_GROUP(first), "split-view", nullptr);
  const TabState* split = of(first).tabs().active_tab();
  ASSERT_NE(split, nullptr);
  ASSERT_TRUE(split->other_side);
  // The focused pane is the end side; navigate it so the two panes differ.
  ASSERT_EQ(of(first).navigate_to(at("d")), std::nullopt);
  activate(first, "view", g_variant_new_string("tiles"));
  const PaneSide focused_side = of(first).tabs().active_tab()->side;
  const TabId moved = of(first).tabs().tabs().at(1)->id;
  g_action_group_activate_action(G_ACTION_GROUP(first), "move-tab-into-window",
                                 g_variant_new("(tu)", guint64(moved), gtk_application_window_get_id(GTK_APPLICATION_WINDOW(second))));
  ASSERT_EQ(of(second).tabs().size(), 2u);
  const TabState* arrived = of(second).tabs().active_tab();
  ASSERT_NE(arrived, nullptr);
  ASSERT_TRUE(arrived->other_side);
  EXPECT_EQ(arrived->history.current().address, at("d"));
  EXPECT_EQ(arrived->side, focused_side);
  EXPECT_EQ(arrived->other_side->history.current().address, at("b"));
  EXPECT_NE(arrived->other_side->side, focused_side);
  EXPECT_EQ(names(first), std::vector<std::string>{"a"});
  // Both sides show the view the focused pane had.
  for (TwFolderPane* pane : {active_pane(of(second)), other_side_pane(of(second))}) {
    ASSERT_NE(pane, nullptr);
    const auto mode = FolderPane::of(pane).grid_mode();
    EXPECT_TRUE(mode && mode->kind == GridMode::Kind::Tiles) << "a grid of kind " << (mode ? int(mode->kind) : -1);
  }
}

}  // namespace
}  // namespace tw
