// Focus regions of a real browser window driven by real keys: the Tab order over the window's
// parts, F6, the Alt tap into the command bar and Escape back, and the keyboard-in mark.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/focus_regions/focus_regions.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input_state.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/home_page/home_sections.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {
namespace {

using FocusWindow = WindowFixture;

// The keys enter a home page section through its first flow box that shows; a folded section
// has none, whatever it still holds.
TEST(HomeSections, TheKeysEnterASectionThroughItsFirstShownFlowBox) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* home = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_window_set_child(GTK_WINDOW(window), home);
  GtkWidget* quick = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(quick, "home-quick-body");
  // A hidden wrapper first: its flow box is neither drawable nor in a visible parent.
  GtkWidget* hidden_wrap = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_visible(hidden_wrap, FALSE);
  GtkWidget* hidden_tiles = gtk_flow_box_new();
  gtk_box_append(GTK_BOX(hidden_wrap), hidden_tiles);
  GtkWidget* nested = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* tiles = gtk_flow_box_new();
  gtk_box_append(GTK_BOX(nested), tiles);
  gtk_box_append(GTK_BOX(quick), hidden_wrap);
  gtk_box_append(GTK_BOX(quick), nested);
  gtk_box_append(GTK_BOX(home), quick);

  EXPECT_EQ(home_page_section(home, HomeSection::QuickAccess), quick);
  EXPECT_EQ(home_section_flow_box(home, HomeSection::QuickAccess), GTK_FLOW_BOX(tiles));
  EXPECT_EQ(home_page_section(home, HomeSection::Files), nullptr);
  EXPECT_EQ(home_section_flow_box(home, HomeSection::Files), nullptr);
  gtk_widget_add_css_class(home, "home-quick-folded");
  EXPECT_EQ(home_section_flow_box(home, HomeSection::QuickAccess), nullptr);
  gtk_widget_remove_css_class(home, "home-quick-folded");

  GtkWidget* files = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(files, "home-files-body");
  GtkWidget* recent = gtk_flow_box_new();
  gtk_box_append(GTK_BOX(files), recent);
  gtk_box_append(GTK_BOX(home), files);
  EXPECT_EQ(home_section_flow_box(home, HomeSection::Files), GTK_FLOW_BOX(recent));
  gtk_widget_add_css_class(home, "home-files-folded");
  EXPECT_EQ(home_section_flow_box(home, HomeSection::Files), nullptr);
  EXPECT_EQ(home_section_flow_box(home, HomeSection::QuickAccess), GTK_FLOW_BOX(tiles));
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST(FocusOrder, CyclicPositionsEndAtTheCurrentOne) {
  EXPECT_EQ(cyclic_positions(2, 5, true), (std::vector<std::size_t>{3, 4, 0, 1, 2}));
  EXPECT_EQ(cyclic_positions(2, 5, false), (std::vector<std::size_t>{1, 0, 4, 3, 2}));
  EXPECT_EQ(cyclic_positions(std::nullopt, 3, true), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(cyclic_positions(std::nullopt, 3, false), (std::vector<std::size_t>{2, 1, 0}));
  EXPECT_TRUE(cyclic_positions(std::nullopt, 0, true).empty());
}

class FocusKeys : public FocusWindow {
 protected:
  BrowserWindow& open_window() {
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(std::filesystem::path(folder_) / name) << "x";
    AppContext& context = build();
    TwBrowserWindow* window = context.new_window(app_, "file://" + folder_.string());
    gtk_window_set_title(GTK_WINDOW(window), "tw-focus-regions");
    gtk_window_present(GTK_WINDOW(window));
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
    EXPECT_TRUE(testing::xdotool("search --sync --name tw-focus-regions windowfocus --sync"));
    EXPECT_TRUE(testing::wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5000));
    EXPECT_TRUE(testing::wait_for(
        [&] {
          GtkWidget* pane = focus_region_widget(w, FocusRegion::StartPane);
          return FolderPane::of(TW_FOLDER_PANE(pane)).item_count() == 2;
        },
        5000));
    // Whatever the settled listing does with the focus is done before a test moves it.
    EXPECT_TRUE(testing::wait_for(
        [&] {
          const PaneLoading* loading = FolderPane::of(active_pane(w)).loading();
          return loading != nullptr && loading->state() == LoadState::Settled;
        },
        5000));
    testing::wait_for([] { return false; }, 100);
    return w;
  }
  static void key(const char* keys) {
    ASSERT_TRUE(testing::xdotool(std::string("key --clearmodifiers ") + keys));
    testing::wait_for([] { return false; }, 120);  // let the events arrive
  }
};

// A new window hands the keys to its items once its folder is listed: the arrows move in the
// list straight away. On a landing page (This PC) nothing keeps the focus.
TEST_F(FocusKeys, ANewWindowGivesTheKeysToItsListedItems) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  FolderPane& pane = FolderPane::of(TW_FOLDER_PANE(focus_region_widget(w, FocusRegion::StartPane)));
  GtkWidget* view = pane.items_view();
  const auto focus_in_view = [&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(w.widget()));
    return focus != nullptr && (focus == view || gtk_widget_is_ancestor(focus, view));
  };
  EXPECT_TRUE(testing::wait_for(focus_in_view, 3000)) << "the focus is elsewhere";
  EXPECT_TRUE(pane.selected_uris().empty());
  key("Down");
  EXPECT_EQ(pane.selected_uris().size(), 1U) << "Down moved in the list";

  TwBrowserWindow* home = AppContext::of(w.context()).new_window(app_, std::string("tw:pc"));
  gtk_window_present(GTK_WINDOW(home));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(home)); }, 5000));
  ASSERT_TRUE(testing::wait_for([&] {
    TwFolderPane* home_pane = active_pane(BrowserWindow::of(home));
    return home_pane != nullptr && FolderPane::of(home_pane).state() == PaneState::Landing;
  }, 5000)) << BrowserWindow::of(home).current_location() << " "
            << int(FolderPane::of(active_pane(BrowserWindow::of(home))).state());
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(home)), nullptr) << G_OBJECT_TYPE_NAME(gtk_root_get_focus(GTK_ROOT(home)));
}

// A new tab opened with Ctrl+T while the keys are in the tab strip hands them to its items, as
// from anywhere else that is no text field.
TEST_F(FocusKeys, ANewTabOpenedFromTheTabStripTakesTheKeys) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  ASSERT_TRUE(focus_region(w, FocusRegion::TabStrip));
  ASSERT_EQ(focused_region(w), FocusRegion::TabStrip);
  const std::size_t tabs = w.tabs().tabs().size();
  key("ctrl+t");
  ASSERT_TRUE(testing::wait_for([&] { return w.tabs().tabs().size() == tabs + 1; }, 5000));
  EXPECT_TRUE(testing::wait_for([&] { return FolderPane::of(active_pane(w)).view_has_focus(); }, 3000))
      << "the keys stayed in " << int(focused_region(w).value_or(FocusRegion::StatusBar));
}

TEST_F(FocusKeys, TabVisitsShownStopsInOrderAndWraps) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  gtk_window_set_focus(GTK_WINDOW(w.widget()), nullptr);
  key("shift+Tab");
  EXPECT_EQ(focused_tab_stop(w), TabStop::NavigationButtons);

  ASSERT_TRUE(focus_region(w, FocusRegion::AddressBar));
  std::vector<TabStop> visited;
  for (int i = 0; i < 60 && visited.size() < 40; ++i) {
    key("Tab");
    const std::optional<TabStop> stop = focused_tab_stop(w);
    ASSERT_TRUE(stop.has_value()) << "Tab left the window's stops";
    if (visited.empty() || visited.back() != *stop) visited.push_back(*stop);
    if (*stop == TabStop::AddressBar && visited.size() > 1) break;
  }
  ASSERT_GE(visited.size(), 3U);
  std::string seen;
  for (TabStop stop : visited) seen += std::to_string(int(stop)) + " ";
  EXPECT_EQ(visited.back(), TabStop::AddressBar) << "Tab wraps from the last stop to the address bar: " << seen;
  for (std::size_t i = 1; i + 1 < visited.size(); ++i) EXPECT_LT(visited[i - 1], visited[i]);
  for (TabStop stop : visited) EXPECT_TRUE(gtk_widget_get_mapped(region_widget(w, stop)));
  EXPECT_EQ(std::ranges::count(visited, TabStop::EndPane), 0) << "an unsplit end pane is skipped";
  EXPECT_NE(std::ranges::count(visited, TabStop::StartPane), 0);
}

TEST_F(FocusKeys, AltTapGoesToTheCommandBarAndEscapeComesBack) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  GtkWidget* before = gtk_root_get_focus(GTK_ROOT(w.widget()));
  gtk_window_set_focus_visible(GTK_WINDOW(w.widget()), FALSE);

  key("alt+d");  // Alt with another key is no tap
  EXPECT_NE(focused_region(w), FocusRegion::CommandBar);
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));

  key("Alt_L");
  EXPECT_EQ(focused_region(w), FocusRegion::CommandBar);
  EXPECT_TRUE(gtk_window_get_focus_visible(GTK_WINDOW(w.widget())));
  key("Escape");
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(w.widget())), before);
}

// Escape gives the focus back only from the command bar, only without modifiers and only to a
// widget still shown; a plain Escape empties the stored widget whatever it does, and a focus
// move elsewhere forgets it.
TEST_F(FocusKeys, EscapeReturnsFromTheCommandBarOnlyToAShownWidget) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  GtkWidget* pane_view = nullptr;
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  pane_view = gtk_root_get_focus(GTK_ROOT(w.widget()));
  GtkWidget* hidden = gtk_label_new("not shown");  // never placed in the window

  struct Case {
    const char* what;
    GtkWidget* stored;
    FocusRegion focus;
    GdkModifierType mods;
    bool handled;
    bool kept;
  };
  const Case cases[] = {
      {"from the command bar", pane_view, FocusRegion::CommandBar, GdkModifierType(0), true, false},
      {"with Shift nothing happens", pane_view, FocusRegion::CommandBar, GDK_SHIFT_MASK, false, true},
      {"with Control nothing happens", pane_view, FocusRegion::CommandBar, GDK_CONTROL_MASK, false, true},
      {"outside the command bar", pane_view, FocusRegion::AddressBar, GdkModifierType(0), false, false},
      {"to a widget not shown", hidden, FocusRegion::CommandBar, GdkModifierType(0), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(focus_region(w, c.focus));
    (void)swap_focus_return(w, c.stored);
    EXPECT_EQ(escape_from_command_bar(w, GDK_KEY_Escape, c.mods), c.handled);
    if (c.handled) { EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(w.widget())), c.stored); }
    Ref<GtkWidget> left = swap_focus_return(w, nullptr);
    EXPECT_EQ(left.get() == c.stored, c.kept);
  }

  // The Alt tap stores the widget; moving the focus elsewhere first makes Escape do nothing.
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  key("Alt_L");
  ASSERT_EQ(focused_region(w), FocusRegion::CommandBar);
  ASSERT_TRUE(focus_region(w, FocusRegion::AddressBar));
  testing::wait_for([] { return false; }, 120);
  EXPECT_EQ(swap_focus_return(w, nullptr).get(), nullptr) << "the focus left the command bar";
  g_object_ref_sink(hidden);
  g_object_unref(hidden);
}

// The details pane closed while it had the keys gives them to the active pane's items.
TEST_F(FocusKeys, AClosedDetailsPaneGivesTheKeysToTheItems) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  gtk_window_set_default_size(GTK_WINDOW(w.widget()), 1200, 700);
  GActionGroup* actions = G_ACTION_GROUP(w.widget());
  g_action_group_activate_action(actions, "details-pane", nullptr);
  GtkWidget* pane = GTK_WIDGET(w.parts().details_pane);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(pane); }, 5000));
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  key("Down");
  ASSERT_TRUE(testing::wait_for([&] { return focus_region(w, FocusRegion::DetailsPane); }, 5000));
  ASSERT_EQ(focused_region(w), FocusRegion::DetailsPane);
  g_action_group_activate_action(actions, "details-pane", nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(pane));
  EXPECT_EQ(focused_region(w), FocusRegion::StartPane);
  EXPECT_TRUE(FolderPane::of(active_pane(w)).view_has_focus());
}

TEST_F(FocusKeys, F6MovesBetweenRegionsAndTheFocusedRowIsMarked) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  GtkWidget* row = keyboard_in_row(w);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(gtk_widget_has_css_class(row, "keyboard-in"));

  std::vector<FocusRegion> regions;
  for (int i = 0; i < 8; ++i) {
    key("F6");
    const std::optional<FocusRegion> region = focused_region(w);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(w.widget()));
    ASSERT_TRUE(region.has_value()) << i << " " << (focus ? G_OBJECT_TYPE_NAME(focus) : "none") << " "
                                    << (focus && gtk_widget_get_parent(focus) ? G_OBJECT_TYPE_NAME(gtk_widget_get_parent(focus)) : "");
    regions.push_back(*region);
  }
  EXPECT_NE(std::ranges::count(regions, FocusRegion::AddressBar), 0);
  EXPECT_NE(std::ranges::count(regions, FocusRegion::StartPane), 0);
  EXPECT_EQ(std::ranges::count(regions, FocusRegion::EndPane), 0);
  EXPECT_FALSE(gtk_widget_has_css_class(row, "keyboard-in") && focused_region(w) != FocusRegion::StartPane)
      << "the mark leaves the row with the focus";
}

// With no place row selected, the place list is
// entered at its first row from either side, and F6 never stops in the folder tree.
TEST_F(FocusKeys, TheSidebarListIsEnteredAtItsFirstRowAndF6SkipsTheTree) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  GtkListBox* list = GTK_LIST_BOX(region_widget(w, TabStop::SidebarList));
  ASSERT_NE(list, nullptr);
  // The folder lies below Local Disk, whose row is selected: a place outside every row selects none.
  gtk_list_box_unselect_all(list);
  GtkWidget* first = nullptr;
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, i); ++i)
    if (gtk_widget_get_mapped(GTK_WIDGET(row)) && gtk_widget_get_focusable(GTK_WIDGET(row)) &&
        gtk_widget_is_sensitive(GTK_WIDGET(row))) {
      first = GTK_WIDGET(row);
      break;
    }
  ASSERT_NE(first, nullptr);
  const auto focused_row = [&]() -> GtkWidget* {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(w.widget()));
    while (focus != nullptr && !GTK_IS_LIST_BOX_ROW(focus)) focus = gtk_widget_get_parent(focus);
    return focus;
  };

  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  for (int i = 0; i < 8 && focused_tab_stop(w) != TabStop::SidebarList; ++i) key("shift+Tab");
  ASSERT_EQ(focused_tab_stop(w), std::optional<TabStop>(TabStop::SidebarList));
  EXPECT_EQ(focused_row(), first) << "Shift+Tab entered the list at row "
                                  << (focused_row() ? gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(focused_row())) : -1);

  ASSERT_TRUE(focus_region(w, FocusRegion::CommandBar));
  for (int i = 0; i < 40 && focused_tab_stop(w) != TabStop::SidebarList; ++i) key("Tab");
  ASSERT_EQ(focused_tab_stop(w), std::optional<TabStop>(TabStop::SidebarList));
  EXPECT_EQ(focused_row(), first);

  for (int i = 0; i < 10; ++i) {
    key("F6");
    EXPECT_NE(focused_tab_stop(w), std::optional<TabStop>(TabStop::FolderTree)) << "F6 stopped in the folder tree";
  }
}

// Switching tabs with the keys: a tab shown again gives the focus back to the item that had it
// (not the selected one), and from the sidebar the keys stay in the sidebar.
TEST_F(FocusKeys, SwitchingTabsGivesBackTheFocusedItemAndLeavesTheSidebarFocused) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  const std::string a = "file://" + (folder_ / "a.txt").string();
  ASSERT_EQ(open_in_new_tab(w, "file://" + folder_.string(), false, true), std::nullopt);
  const TabId second = *w.tabs().active();
  auto pane = [&] { return &FolderPane::of(active_pane(w)); };
  ASSERT_TRUE(testing::wait_for([&] { return pane()->item_count() == 2 && pane()->view_has_focus(); }, 5000));
  key("ctrl+Tab");
  ASSERT_NE(*w.tabs().active(), second);
  ASSERT_TRUE(testing::wait_for([&] { return pane()->view_has_focus(); }, 3000));
  key("Home");
  key("ctrl+Down");
  ASSERT_EQ(pane()->selected_uris(), std::vector<std::string>{a});
  ASSERT_EQ(pane()->focused_position(), std::optional<guint>(1)) << "the focus moves without the selection";

  key("ctrl+Tab");
  ASSERT_EQ(*w.tabs().active(), second);
  key("ctrl+Tab");
  ASSERT_NE(*w.tabs().active(), second);
  EXPECT_TRUE(testing::wait_for([&] { return pane()->focused_position() == std::optional<guint>(1); }, 3000))
      << "the focus went to " << (pane()->focused_position() ? int(*pane()->focused_position()) : -1);
  EXPECT_EQ(pane()->selected_uris(), std::vector<std::string>{a});

  for (int i = 0; i < 9 && focused_region(w) != FocusRegion::Sidebar; ++i) key("F6");
  ASSERT_EQ(focused_region(w), std::optional<FocusRegion>(FocusRegion::Sidebar));
  key("ctrl+Tab");
  ASSERT_EQ(*w.tabs().active(), second);
  testing::wait_for([] { return false; }, 200);
  EXPECT_EQ(focused_region(w), std::optional<FocusRegion>(FocusRegion::Sidebar)) << "pulled into the items";
}

TEST_F(FocusKeys, LettersCancelAPendingSlowClickButModifiersAlone) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  int cancels = 0, hover_cancels = 0;
  WindowInputHooks hooks = window_input_hooks(GTK_WINDOW(w.widget()));
  ASSERT_TRUE(hooks.cancel_slow_click && hooks.cancel_hover_timer) << "the window fills both";
  hooks.cancel_slow_click = [&] { ++cancels; };
  hooks.cancel_hover_timer = [&] { ++hover_cancels; };
  set_window_input_hooks(GTK_WINDOW(w.widget()), std::move(hooks));
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  key("Shift_L");
  key("Alt_L");
  EXPECT_EQ(cancels, 0);
  EXPECT_EQ(hover_cancels, 0);
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  key("x");
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(hover_cancels, 1);
  WindowInputHooks plain = window_input_hooks(GTK_WINDOW(w.widget()));
  plain.cancel_slow_click = {};  // the counters go with this test
  plain.cancel_hover_timer = {};
  set_window_input_hooks(GTK_WINDOW(w.widget()), std::move(plain));
}

// Each stateless action of the window cancels a pending slow click once, after its own work; an
// action with a state leaves it.
TEST_F(FocusKeys, EveryStatelessWindowActionCancelsAPendingSlowClickOnce) {
  BrowserWindow& w = open_window();
  int cancels = 0;
  WindowInputHooks hooks = window_input_hooks(GTK_WINDOW(w.widget()));
  hooks.cancel_slow_click = [&] { ++cancels; };
  set_window_input_hooks(GTK_WINDOW(w.widget()), std::move(hooks));
  struct Case {
    const char* action;
    int cancels;
  };
  for (const Case& c : {Case{"refresh", 1}, Case{"select-all", 1}, Case{"folders-first", 0}}) {
    cancels = 0;
    g_action_group_activate_action(G_ACTION_GROUP(w.widget()), c.action, nullptr);
    EXPECT_EQ(cancels, c.cancels) << c.action;
  }
  WindowInputHooks plain = window_input_hooks(GTK_WINDOW(w.widget()));
  plain.cancel_slow_click = {};
  set_window_input_hooks(GTK_WINDOW(w.widget()), std::move(plain));
}

// A press anywhere in the window, not only in the items, ends the name being typed and hides
// the focus ring.
TEST_F(FocusKeys, APressOutsideTheItemsEndsTypeToSelect) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  key("Down");
  EXPECT_TRUE(gtk_window_get_focus_visible(GTK_WINDOW(w.widget()))) << "navigation keys show the ring";
  key("a");
  ASSERT_TRUE(type_to_select_typing(w));
  // Without its timer the typed name stays until something ends it: under load the click may
  // come later than the name would time out on its own.
  PaneInputState& input = pane_input_state(w);
  remove_window_timeout(input.typing_timer);
  GtkWidget* bar = GTK_WIDGET(w.parts().status_bar);
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(gtk_widget_get_native(bar), &dx, &dy);
  graphene_point_t in = GRAPHENE_POINT_INIT(gtk_widget_get_width(bar) / 2.0F, gtk_widget_get_height(bar) / 2.0F), at;
  ASSERT_TRUE(gtk_widget_compute_point(bar, GTK_WIDGET(w.widget()), &in, &at));
  ASSERT_TRUE(testing::xdotool("mousemove " + std::to_string(int(at.x + dx)) + " " + std::to_string(int(at.y + dy)) +
                               " click 1"));
  EXPECT_TRUE(testing::wait_for([&] { return input.typing.prefix.empty(); }, 5000)) << "the press ended the name";
  EXPECT_FALSE(type_to_select_typing(w));
  EXPECT_FALSE(gtk_window_get_focus_visible(GTK_WINDOW(w.widget())));
}

// Behind a folder that cannot be listed: a blank click gives the pane the focus, a click on the
// Retry button leaves it to the button, and Tab never sticks on a part of the page.
TEST_F(FocusKeys, ABlankClickOnTheEmptyAreaFocusesThePane) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  ASSERT_FALSE(w.navigate_to("file://" + (folder_ / "missing").string()));
  FolderPane& pane = FolderPane::of(TW_FOLDER_PANE(focus_region_widget(w, FocusRegion::StartPane)));
  ASSERT_TRUE(testing::wait_for([&] { return pane.state() == PaneState::Empty; }, 5000));
  GtkWidget* area = gtk_widget_get_parent(GTK_WIDGET(pane.empty_page().root));
  GtkWidget* retry = GTK_WIDGET(pane.empty_page().retry);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(area) && gtk_widget_get_mapped(retry); }, 3000));
  testing::wait_for([] { return false; }, 300);  // the page stack fades over
  auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(w.widget())); };
  auto click_at = [&](GtkWidget* widget, float x, float y) {
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(gtk_widget_get_native(widget), &dx, &dy);
    graphene_point_t in = GRAPHENE_POINT_INIT(x, y), at;
    ASSERT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(w.widget()), &in, &at));
    ASSERT_TRUE(testing::xdotool("mousemove " + std::to_string(int(at.x + dx)) + " " +
                                 std::to_string(int(at.y + dy)) + " click 1"));
    testing::wait_for([] { return false; }, 150);
  };

  pane.focus_items();
  ASSERT_EQ(focus(), area);
  gtk_widget_grab_focus(retry);
  click_at(area, 5.0f, 5.0f);
  EXPECT_EQ(focus(), area) << "a blank click puts the focus back in the pane";
  gtk_widget_grab_focus(retry);
  click_at(retry, float(gtk_widget_get_width(retry)) / 2, float(gtk_widget_get_height(retry)) / 2);
  EXPECT_EQ(focus(), retry) << "the button keeps its click";

  // Tab goes on from every part of the page, the details expander included.
  pane.focus_items();
  std::vector<GtkWidget*> seen;
  for (int i = 0; i < 6 && focus() != nullptr && gtk_widget_is_ancestor(focus(), area); ++i) {
    seen.push_back(focus());
    key("Tab");
    ASSERT_NE(focus(), seen.back()) << "Tab stayed on a " << G_OBJECT_TYPE_NAME(seen.back());
  }
  EXPECT_TRUE(focus() == nullptr || !gtk_widget_is_ancestor(focus(), area)) << "Tab leaves the page";
}

// The page behind a folder that cannot be listed: its title reads in the text colour over the
// muted message, and Tab onto the message selects none of its text.
TEST_F(FocusKeys, TheEmptyPagesMessageIsReachedByTabWithNothingSelected) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  ASSERT_FALSE(w.navigate_to("file://" + (folder_ / "missing").string()));
  FolderPane& pane = FolderPane::of(TW_FOLDER_PANE(focus_region_widget(w, FocusRegion::StartPane)));
  ASSERT_TRUE(testing::wait_for([&] { return pane.state() == PaneState::Empty; }, 5000));
  EmptyPage& page = pane.empty_page();
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(page.message)); }, 3000));
  testing::wait_for([] { return false; }, 300);  // the page stack fades over
  GdkRGBA title{}, message{};
  gtk_widget_get_color(GTK_WIDGET(page.title), &title);
  gtk_widget_get_color(GTK_WIDGET(page.message), &message);
  EXPECT_FALSE(gdk_rgba_equal(&title, &message)) << "the title is as muted as the message";
  ASSERT_TRUE(gtk_label_get_selectable(page.message));
  auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(w.widget())); };
  pane.focus_items();
  for (int i = 0; i < 6 && focus() != GTK_WIDGET(page.message); ++i) key("Tab");
  ASSERT_EQ(focus(), GTK_WIDGET(page.message)) << "Tab never reached the message";
  testing::wait_for([] { return false; }, 200);
  int start = 0, end = 0;
  EXPECT_FALSE(gtk_label_get_selection_bounds(page.message, &start, &end)) << start << ".." << end;
}

// An in-window dialog closed with Escape gives the focus back to the widget that had it; with
// none (a dialog asked for from a popup menu or by another program) the active pane's items
// take it.
TEST_F(FocusKeys, AClosedInWindowDialogGivesTheFocusBack) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  DialogLayer& layer = DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(w.widget())));
  struct Case {
    const char* what;
    bool address_focused;
    FocusRegion after;
  };
  for (const Case& c : {Case{"the remembered widget", true, FocusRegion::AddressBar},
                        Case{"nothing remembered", false, FocusRegion::StartPane}}) {
    SCOPED_TRACE(c.what);
    if (c.address_focused)
      ASSERT_TRUE(focus_region(w, FocusRegion::AddressBar));
    else
      gtk_window_set_focus(GTK_WINDOW(w.widget()), nullptr);
    activate(w.widget(), "add-place");
    ASSERT_TRUE(testing::wait_for([&] { return layer.frame() != nullptr; }, 3000));
    key("Escape");
    ASSERT_TRUE(testing::wait_for([&] { return layer.frame() == nullptr; }, 3000));
    EXPECT_EQ(focused_region(w), c.after);
  }
}

TEST_F(FocusKeys, AChangedRegionKeyReachesTheOpenWindow) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  apply_custom_shortcuts(app_, true, {{"region-next", {"F8"}}});
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  key("F8");
  EXPECT_TRUE(focused_region(w).has_value());
  EXPECT_NE(focused_region(w), FocusRegion::StartPane) << "the new key moves between regions";
  apply_custom_shortcuts(app_, false, {});
  ASSERT_TRUE(focus_region(w, FocusRegion::StartPane));
  key("F6");
  EXPECT_NE(focused_region(w), FocusRegion::StartPane) << "the default key is back";
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

using FocusStrip = FocusKeys;

// F6 into the tab strip lands on the active tab, wherever it stands in the row, in both
// directions of the cycle.
TEST_F(FocusStrip, F6IntoTheTabStripFocusesTheActiveTab) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = open_window();
  for (const char* name : {"one", "two"}) std::filesystem::create_directories(std::filesystem::path(folder_) / name);
  for (const char* name : {"one", "two"})
    ASSERT_EQ(open_in_new_tab(w, "file://" + (std::filesystem::path(folder_) / name).string(), false, true), std::nullopt);
  ASSERT_EQ(w.tabs().size(), 3u);
  TwTabStrip* strip = w.parts().tab_strip;
  for (const std::size_t active : {std::size_t(1), std::size_t(2)}) {
    const TabId id = w.tabs().tabs()[active]->id;
    g_action_group_activate_action(G_ACTION_GROUP(w.widget()), "select-tab", g_variant_new_uint64(id));
    ASSERT_TRUE(testing::wait_for([&] { return w.tabs().active() == id; }, 2000));
    for (const char* direction : {"F6", "shift+F6"}) {
      SCOPED_TRACE(std::string(direction) + " to tab " + std::to_string(active));
      ASSERT_TRUE(focus_region(w, FocusRegion::AddressBar));
      GtkWidget* tab = nullptr;
      ASSERT_TRUE(testing::wait_for([&] { return (tab = TabStrip::tab_widget(strip, id)) != nullptr; }, 2000));
      bool reached = false;
      for (int i = 0; i < 10 && !reached; ++i) {
        key(direction);
        reached = focused_region(w) == FocusRegion::TabStrip;
      }
      ASSERT_TRUE(reached) << "the cycle never reaches the tab strip";
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(w.widget()));
      EXPECT_EQ(focus, TabStrip::tab_widget(strip, id)) << (focus ? G_OBJECT_TYPE_NAME(focus) : "no focus");
    }
  }
}

}  // namespace
}  // namespace tw
