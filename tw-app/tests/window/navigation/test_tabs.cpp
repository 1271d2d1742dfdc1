// A window's tabs in a real window: the strip shows them, the tab actions act on them, and the
// saved session brings them back with their histories, selections and active tab.
#include <fstream>
#include <functional>

#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/session/session_restore.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/closing/close_questions.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/external_requests.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/navigation/pane_host.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/session/restore_tabs.hpp"
#include "tw-app/window/window_size/window_size.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/width_classes/width_classes.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/split_view/split_view.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class Tabs : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    for (const char* name : {"a/x", "b", "c", "d"}) fs::create_directories(folder_ / "t" / name);
  }
  std::string at(const char* name) { return uri_of(folder_ / "t" / name); }
  // A saved tab split between b (start) and c (end), with the focus on c.
  SavedTab saved_split_tab() {
    SavedTab split;
    for (const char* name : {"b", "c"}) {
      TabRecord record;
      record.uri = at(name);
      record.history = {record.uri};
      split.panes.push_back(record);
    }
    split.active_pane = 1;
    return split;
  }
  TwBrowserWindow* open(const std::vector<const char*>& names, bool restore = false) {
    AppContext& context = build([restore](Preferences& p) { p.restore_session = restore; });
    TwBrowserWindow* window = context.new_window(app_, at(names.front()));
    for (std::size_t i = 1; i < names.size(); ++i) EXPECT_EQ(open_in_new_tab(of(window), at(names[i]), false, true), std::nullopt);
    return window;
  }
  static BrowserWindow& of(TwBrowserWindow* window) { return BrowserWindow::of(window); }
  void act(TwBrowserWindow* window, const char* name, GVariant* parameter = nullptr) {
    g_action_group_activate_action(G_ACTION_GROUP(window), name, parameter);
  }
  // The strip's titles in order, the active one in brackets.
  static std::vector<std::string> strip(TwBrowserWindow* window) {
    std::vector<std::string> out;
    for (const TabView& view : TabStrip::tab_views(of(window).parts().tab_strip))
      out.push_back(view.active ? "[" + view.title + "]" : view.title);
    return out;
  }
  static TabId id_at(TwBrowserWindow* window, std::size_t position) { return of(window).tabs().tabs().at(position)->id; }
  static GtkWidget* tab_at(TwBrowserWindow* window, std::size_t position) {
    return TabStrip::tab_widget(of(window).parts().tab_strip, id_at(window, position));
  }
  // Presents the window and waits until its last tab is laid out, as a person first sees it.
  static bool present_with_tabs(TwBrowserWindow* window) {
    of(window).present_restored();
    return wait_until([&] {
      GtkWidget* last = tab_at(window, of(window).tabs().size() - 1);
      return gtk_widget_get_mapped(last) && gtk_widget_get_width(last) > 0;
    });
  }
  // How many pane slots of the side the record holds.
  static int held_slots(BrowserWindow& window, TabId owner, PaneSide side) {
    const PoolSlots& slots = PanePool::of(window).slots();
    int held = 0;
    for (std::size_t i = 0; i < slots.size(side); ++i)
      held += slots.slot(side, i).held && slots.slot(side, i).owner == owner ? 1 : 0;
    return held;
  }
  // The pane of the active tab's own slot in the window's pane pool.
  FolderPane& pane(TwBrowserWindow* window) { return FolderPane::of(active_pane(of(window))); }
  bool listed(TwBrowserWindow* window, const std::string& address) {
    // Listed, and what the tab waited for given to the pane.
    return wait_until([&] {
      const TabState* tab = of(window).tabs().active_tab();
      return pane(window).listed_address() == address && tab != nullptr && !tab->pending_scroll;
    });
  }
};

TEST_F(Tabs, TheStripShowsTheTabsAndTheTabActionsActOnThem) {
  TwBrowserWindow* window = open({"a", "b", "c"});
  EXPECT_EQ(strip(window), (std::vector<std::string>{"a", "b", "[c]"}));

  act(window, "select-tab", g_variant_new_uint64(id_at(window, 0)));
  EXPECT_EQ(of(window).current_location(), at("a"));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"[a]", "b", "c"}));
  act(window, "previous-tab");  // wraps to the last
  EXPECT_EQ(strip(window), (std::vector<std::string>{"a", "b", "[c]"}));
  act(window, "next-tab");
  EXPECT_EQ(strip(window), (std::vector<std::string>{"[a]", "b", "c"}));
  // A tab opened in the background leaves the active one in front; new-tab opens one in front.
  act(window, "open-tab-background", g_variant_new_string(at("d").c_str()));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"[a]", "d", "b", "c"}));
  act(window, "close-tab-by-id", g_variant_new_uint64(id_at(window, 1)));
  of(window).closed_tabs().clear();
  act(window, "select-tab", g_variant_new_uint64(999));  // unknown: nothing
  EXPECT_EQ(strip(window), (std::vector<std::string>{"[a]", "b", "c"}));

  // By number: 0 is the last, past the end nothing.
  act(window, "show-tab-number", g_variant_new_uint32(2));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"a", "[b]", "c"}));
  act(window, "show-tab-number", g_variant_new_uint32(0));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"a", "b", "[c]"}));
  act(window, "show-tab-number", g_variant_new_uint32(4));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"a", "b", "[c]"}));

  // Closing the active tab shows its left neighbour when it was last; an inactive one keeps the active.
  act(window, "close-tab-by-id", g_variant_new_uint64(id_at(window, 0)));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"b", "[c]"}));
  act(window, "close-tab");
  EXPECT_EQ(strip(window), (std::vector<std::string>{"[b]"}));
  EXPECT_EQ(of(window).current_location(), at("b"));
  EXPECT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(window), "reopen-closed-tab"));

  // Newest first: c comes back at its old place (the end), then a before b.
  act(window, "reopen-closed-tab");
  EXPECT_EQ(strip(window), (std::vector<std::string>{"b", "[c]"}));
  act(window, "restore-closed-tab", g_variant_new_uint32(5));  // out of range: nothing
  act(window, "reopen-closed-tab");
  EXPECT_EQ(strip(window), (std::vector<std::string>{"[a]", "b", "c"}));
  EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(window), "reopen-closed-tab"));

  // Duplicate goes right after its tab with the same history; close others and to the right.
  act(window, "duplicate-tab", g_variant_new_uint64(id_at(window, 1)));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"a", "b", "[b]", "c"}));
  act(window, "close-tabs-to-the-right", g_variant_new_uint64(id_at(window, 1)));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"a", "[b]"}));
  act(window, "close-other-tabs", g_variant_new_uint64(id_at(window, 0)));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"[a]"}));
  EXPECT_EQ(of(window).closed_tabs().size(), 3u);
  EXPECT_EQ(of(window).closed_tabs().front().history.current().address, at("b"));
}

using testing::screen_centre;

TEST_F(Tabs, ThePointerChoosesAndClosesTabs) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TwBrowserWindow* window = open({"a", "b", "c"});
  ASSERT_TRUE(present_with_tabs(window));
  TwTabStrip* bar = of(window).parts().tab_strip;
  auto tab = [&](std::size_t i) { return tab_at(window, i); };

  // The press chooses the tab.
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(tab(0)) + " click 1"));
  ASSERT_TRUE(wait_until([&] { return strip(window).front() == "[a]"; }));
  // A middle click closes a tab without choosing it.
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(tab(1)) + " click 2"));
  ASSERT_TRUE(wait_until([&] { return of(window).tabs().size() == 2; }));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"[a]", "c"}));
  // The close button of an inactive tab shows on hover and closes it on a real click.
  GtkWidget* last = tab(1);
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(last)));
  GtkWidget* close = gtk_widget_get_last_child(last);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(close) && gtk_widget_get_width(close) > 0; }));
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(close) + " click 1"));
  ASSERT_TRUE(wait_until([&] { return of(window).tabs().size() == 1; }));
  EXPECT_EQ(strip(window), std::vector<std::string>{"[a]"});
  // The secondary button opens the tab's menu.
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(tab(0)) + " click 3"));
  EXPECT_TRUE(wait_until([&] {
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(bar)); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_POPOVER(c) && gtk_widget_get_visible(c)) return true;
    return false;
  }));
}

// The windows menu offers the window's closed tabs again, newest first, and its entry brings
// the tab back.
TEST_F(Tabs, TheWindowsMenuReopensAClosedTab) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TwBrowserWindow* window = open({"a", "b", "c"});
  ASSERT_TRUE(present_with_tabs(window));
  TwTabStrip* bar = of(window).parts().tab_strip;
  // Middle clicks close b, then a.
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(tab_at(window, 1)) + " click 2"));
  ASSERT_TRUE(wait_until([&] { return of(window).tabs().size() == 2; }));
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(tab_at(window, 0)) + " click 2"));
  ASSERT_TRUE(wait_until([&] { return of(window).tabs().size() == 1; }));

  activate(window, "open-windows");
  TwMenuPopover* menu = nullptr;
  ASSERT_TRUE(wait_until([&] {
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(bar)); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (TW_IS_MENU_POPOVER(c) && gtk_widget_get_visible(c)) menu = TW_MENU_POPOVER(c);
    return menu != nullptr;
  }));
  ASSERT_TRUE(testing::wait_menu_opened(menu));
  const std::string b = "Reopen " + (folder_ / "t" / "b").string();
  const std::string a = "Reopen " + (folder_ / "t" / "a").string();
  std::vector<std::string> labels;
  for (const MenuItem& item : MenuPopover::of(menu).items())
    if (item.action == "win.restore-closed-tab") labels.push_back(item.label);
  EXPECT_EQ(labels, (std::vector<std::string>{a, b}));
  GtkWidget* row = testing::menu_row_labelled(menu, b);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(testing::press(row));
  ASSERT_TRUE(wait_until([&] { return of(window).tabs().size() == 2; }));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"c", "[b]"}));
  ASSERT_EQ(of(window).closed_tabs().size(), 1u);
  EXPECT_EQ(of(window).closed_tabs().front().history.current().address, at("a"));
}

// "open-window" (Shift with an item, a menu row, another program) gives a window of that one
// place: no start folder behind it to go back to, and no split begun beside it.
TEST_F(Tabs, ANewWindowForAnAddressHoldsOnlyThatPlace) {
  AppContext& context = build([](Preferences& p) { p.begin_in_split_view = true; });
  TwBrowserWindow* window = context.new_window(app_, at("a"));
  ASSERT_NE(window, nullptr);
  activate_text(window, "open-window", at("b"));
  TwBrowserWindow* opened = nullptr;
  ASSERT_TRUE(wait_until([&] {
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next)
      if (TW_IS_BROWSER_WINDOW(l->data) && l->data != static_cast<gpointer>(window) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        opened = TW_BROWSER_WINDOW(l->data);
    return opened != nullptr;
  }));
  EXPECT_EQ(of(opened).tab_locations(), std::vector<std::string>{at("b")});
  const TabState* tab = of(opened).tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->history.entries().size(), 1u);
  EXPECT_FALSE(tab->other_side) << "the new window did not begin in split view";
  EXPECT_EQ(of(opened).last_toast(), "");

  // An address that cannot be opened leaves no window and says why in this one.
  const guint windows = g_list_length(gtk_application_get_windows(app_));
  activate_text(window, "open-window", "nosuchscheme:/x");
  EXPECT_EQ(g_list_length(gtk_application_get_windows(app_)), windows);
  EXPECT_NE(of(window).last_toast(), "");
}

TEST_F(Tabs, TheClosedListKeepsTheTenNewestAndTheLastTabClosesTheWindow) {
  TwBrowserWindow* window = open({"a"});
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(open_in_new_tab(of(window), at("b"), false, true), std::nullopt);
    act(window, "close-tab");
  }
  EXPECT_EQ(of(window).closed_tabs().size(), 10u);
  g_object_ref(window);
  act(window, "close-tab");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
  g_object_unref(window);
}

TEST_F(Tabs, SwitchingBackGivesATabItsSelection) {
  TwBrowserWindow* window = open({"a", "b"});
  act(window, "select-tab", g_variant_new_uint64(id_at(window, 0)));
  ASSERT_TRUE(listed(window, at("a")));
  pane(window).select_uris({at("a/x")});
  act(window, "next-tab");
  EXPECT_EQ(of(window).tabs().tabs()[0]->selection, std::vector<std::string>{at("a/x")});
  act(window, "previous-tab");
  ASSERT_TRUE(listed(window, at("a")));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector<std::string>{at("a/x")}; }));

  // Opening a new tab in front leaves the old one the same way.
  of(window).tabs().tabs()[0]->selection.clear();
  ASSERT_EQ(open_in_new_tab(of(window), at("c"), false, true), std::nullopt);
  EXPECT_EQ(of(window).tabs().tabs()[0]->selection, std::vector<std::string>{at("a/x")});

  // A list left from an older selection (its load was stopped) is no restore that was asked
  // for: leaving the tab keeps what it shows now.
  act(window, "select-tab", g_variant_new_uint64(id_at(window, 0)));
  ASSERT_TRUE(listed(window, at("a")));
  pane(window).select_uris({at("a/x")});
  TabState& first = *of(window).tabs().tabs()[0];
  first.selection = {at("a/gone")};
  first.selection_pending = false;
  act(window, "next-tab");
  EXPECT_EQ(of(window).tabs().tabs()[0]->selection, std::vector<std::string>{at("a/x")});
}

// A tab left for a new one keeps its selection in its record: once its pane has gone to other
// tabs, it is listed again and gets that selection back.
TEST_F(Tabs, ATabLeftForNewOnesGetsItsSelectionBackWhenListedAgain) {
  TwBrowserWindow* window = open({"a"});
  ASSERT_TRUE(listed(window, at("a")));
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 1; }));
  pane(window).select_uris({at("a/x")});
  const TabId first = id_at(window, 0);
  ASSERT_EQ(open_in_new_tab(of(window), at("b"), false, true), std::nullopt);
  EXPECT_EQ(of(window).tabs().find(first)->selection, std::vector<std::string>{at("a/x")});
  // More tabs than the side has panes: the first tab's pane goes to another tab.
  for (std::size_t i = 0; i < kStartSlots; ++i) ASSERT_EQ(open_in_new_tab(of(window), at("c"), false, true), std::nullopt);
  act(window, "select-tab", g_variant_new_uint64(first));
  ASSERT_TRUE(listed(window, at("a")));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector<std::string>{at("a/x")}; }));
}

// A tab whose pane went to another tab keeps its rows: chosen again with the pointer, it shows
// them at once with its selection, without reading its folder again; a folder that changed
// while the tab was away is read again behind the rows it kept.
TEST_F(Tabs, ATabWhosePaneWentToAnotherShowsItsKeptRowsAtOnce) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TwBrowserWindow* window = open({"a"});
  ASSERT_TRUE(listed(window, at("a")));
  ASSERT_TRUE(wait_until([&] { return pane(window).loading()->state() == LoadState::Settled && pane(window).item_count() == 1; }));
  pane(window).select_uris({at("a/x")});
  const TabId first = id_at(window, 0);
  const auto first_row = [&] {
    return adopt(G_OBJECT(g_list_model_get_item(G_LIST_MODEL(pane(window).model().selection()), 0)));
  };
  const Ref<GObject> row = first_row();
  // More tabs than the side has panes: the first tab's pane goes to another tab.
  for (std::size_t i = 0; i < kStartSlots; ++i) ASSERT_EQ(open_in_new_tab(of(window), at("c"), false, true), std::nullopt);
  ASSERT_EQ(held_slots(of(window), first, PaneSide::Start), 0);
  ASSERT_TRUE(present_with_tabs(window));
  const auto choose = [&](std::size_t position) {
    const TabId id = id_at(window, position);
    return testing::xdotool("mousemove " + screen_centre(tab_at(window, position)) + " click 1") &&
           wait_until([&] { return of(window).tabs().active() == id; });
  };

  ASSERT_TRUE(choose(0));
  EXPECT_EQ(pane(window).listed_address(), at("a"));
  EXPECT_EQ(pane(window).loading()->state(), LoadState::Settled);
  EXPECT_EQ(first_row().get(), row.get()) << "the folder was read again";
  EXPECT_EQ(pane(window).selected_uris(), std::vector<std::string>{at("a/x")});

  // The other tabs take the panes in turn until the first tab's goes again; meanwhile its
  // folder gets a new item, which its watch sees.
  for (std::size_t i = 1; held_slots(of(window), first, PaneSide::Start) != 0 && i <= kStartSlots; ++i)
    ASSERT_TRUE(choose(i));
  ASSERT_EQ(held_slots(of(window), first, PaneSide::Start), 0);
  fs::create_directories(folder_ / "t" / "a" / "y");
  ASSERT_TRUE(wait_until([&] {
    const TabState* kept = of(window).tabs().find(first);
    return kept != nullptr && kept->store && *kept->store->changed;
  }));
  ASSERT_TRUE(choose(0));
  EXPECT_EQ(first_row().get(), row.get()) << "the kept rows were not shown";
  EXPECT_TRUE(wait_until([&] { return pane(window).item_count() == 2; })) << "the changed folder was not read again";
  EXPECT_EQ(first_row().get(), row.get());
}

// The inactive side of a split tab keeps its rows too: once the end side's pane went to other
// split tabs, choosing the tab again with the pointer shows that side's rows at once, with
// its selection, without reading its folder again.
TEST_F(Tabs, TheOtherSideOfASplitTabShowsItsKeptRowsAtOnce) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TwBrowserWindow* window = build([](Preferences& p) { p.offer_split_view = true; }).new_window(app_, at("b"));
  ASSERT_TRUE(listed(window, at("b")));
  ASSERT_EQ(split_active_tab(of(window), at("a")), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).loading()->state() == LoadState::Settled && pane(window).item_count() == 1; }));
  pane(window).select_uris({at("a/x")});
  // The start side becomes the active one; the end side, with a, the other side.
  ASSERT_TRUE(activate_split_side(of(window), PaneSide::Start));
  const TabId end = of(window).tabs().active_tab()->other_side->id;
  FolderPane* side = &FolderPane::of(other_side_pane(of(window)));
  ASSERT_EQ(side->listed_address(), at("a"));
  const Ref<GObject> row = adopt(G_OBJECT(g_list_model_get_item(G_LIST_MODEL(side->model().selection()), 0)));
  // More split tabs than the end side has panes: the first tab's end pane goes to another.
  for (std::size_t i = 0; i < kEndSlots; ++i) {
    ASSERT_EQ(open_in_new_tab(of(window), at("c"), false, true), std::nullopt);
    ASSERT_EQ(split_active_tab(of(window), at("d")), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return pane(window).loading()->state() == LoadState::Settled; }));
  }
  ASSERT_EQ(held_slots(of(window), end, PaneSide::End), 0);
  ASSERT_TRUE(present_with_tabs(window));
  const TabId first = id_at(window, 0);
  ASSERT_TRUE(testing::xdotool("mousemove " + screen_centre(tab_at(window, 0)) + " click 1"));
  ASSERT_TRUE(wait_until([&] { return of(window).tabs().active() == first; }));
  side = &FolderPane::of(other_side_pane(of(window)));
  EXPECT_EQ(side->listed_address(), at("a"));
  EXPECT_EQ(side->loading()->state(), LoadState::Settled);
  const Ref<GObject> shown = adopt(G_OBJECT(g_list_model_get_item(G_LIST_MODEL(side->model().selection()), 0)));
  EXPECT_EQ(shown.get(), row.get()) << "the folder was read again";
  EXPECT_EQ(side->selected_uris(), std::vector<std::string>{at("a/x")});
}

// A tab is listed when it is first shown; afterwards its pane keeps its rows, and only a tab
// marked for it reads its place again.
TEST_F(Tabs, ATabIsListedOnceAndReadAgainOnlyWhenMarked) {
  TwBrowserWindow* window = build([](Preferences& p) { p.offer_split_view = true; }).new_window(app_, at("a"));
  ASSERT_TRUE(listed(window, at("a")));
  ASSERT_EQ(open_in_new_tab(of(window), at("b"), true, true), std::nullopt);
  const TabId a = id_at(window, 0), b = id_at(window, 1);
  auto generation = [&] { return pane(window).loading()->generation(); };

  // The tab opened behind is listed when it comes forward.
  act(window, "select-tab", g_variant_new_uint64(b));
  ASSERT_TRUE(listed(window, at("b")));
  ASSERT_TRUE(wait_until([&] { return pane(window).loading()->state() == LoadState::Settled; }));

  // Back to the first tab, which kept its rows, selection and focused item.
  act(window, "select-tab", g_variant_new_uint64(a));
  ASSERT_TRUE(wait_until([&] { return pane(window).loading()->state() == LoadState::Settled && pane(window).item_count() == 1; }));
  const std::uint64_t first = generation();
  pane(window).select_uris({at("a/x")});
  act(window, "select-tab", g_variant_new_uint64(b));
  act(window, "select-tab", g_variant_new_uint64(a));
  EXPECT_EQ(generation(), first) << "a tab shown again is not listed again";
  EXPECT_EQ(pane(window).selected_uris(), std::vector<std::string>{at("a/x")});
  EXPECT_FALSE(of(window).tabs().find(a)->pending_scroll);

  // A tab marked for it is read again, once, as a reload that keeps its items.
  act(window, "select-tab", g_variant_new_uint64(b));
  of(window).tabs().find(a)->needs_reload = true;
  act(window, "select-tab", g_variant_new_uint64(a));
  EXPECT_NE(generation(), first);
  EXPECT_TRUE(pane(window).loading()->reloading());
  EXPECT_FALSE(of(window).tabs().find(a)->needs_reload);
  ASSERT_TRUE(wait_until([&] { return pane(window).loading()->state() == LoadState::Settled; }));
  const std::uint64_t reloaded = generation();
  act(window, "select-tab", g_variant_new_uint64(b));
  act(window, "select-tab", g_variant_new_uint64(a));
  EXPECT_EQ(generation(), reloaded);
  EXPECT_EQ(pane(window).selected_uris(), std::vector<std::string>{at("a/x")});

  // The inactive side of a split tab follows the same mark.
  ASSERT_EQ(split_active_tab(of(window), at("c")), std::nullopt);
  FolderPane& side = FolderPane::of(other_side_pane(of(window)));
  ASSERT_TRUE(wait_until([&] { return side.loading()->state() == LoadState::Settled; }));
  const std::uint64_t listed_side = side.loading()->generation();
  refresh_split_view(of(window));
  EXPECT_EQ(side.loading()->generation(), listed_side);
  of(window).tabs().active_tab()->other_side->needs_reload = true;
  refresh_split_view(of(window));
  EXPECT_NE(side.loading()->generation(), listed_side);
  EXPECT_TRUE(side.loading()->reloading());
  EXPECT_FALSE(of(window).tabs().active_tab()->other_side->needs_reload);

  // A side on This PC that was never shown (as a restored one) shows its drives as the
  // inactive side.
  toggle_split_view(of(window));
  ASSERT_FALSE(of(window).tabs().active_tab()->other_side);
  ASSERT_TRUE(of(window).tabs().split_active("tw:pc"));
  ASSERT_TRUE(of(window).tabs().switch_pane());
  refresh_split_view(of(window));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(FolderPane::of(other_side_pane(of(window))).landing()), "this-pc"));
}

// Each side of a split tab shows the load of its own record: a failed load on the inactive side
// gives that side its page, and a slow load of the active side never reaches it.
// Who marks a tab for reading again: a change seen in a share's folder that is not in view
// waits for the tab to be shown; every other change is listed at once.
TEST(TabReloadMark, ASharesChangeOutOfViewWaitsUntilShown) {
  struct Case {
    bool shown;
    const char* address;
    bool waits;
  } cases[] = {
      {false, "smb://server/share/folder", true},
      {false, "SMB://server/share", true},
      {true, "smb://server/share/folder", false},
      {false, "file:///home/user", false},
      {false, "sftp://host/folder", false},
      {false, "not an address", false},
  };
  for (const Case& c : cases) EXPECT_EQ(waits_to_reload_until_shown(c.shown, c.address), c.waits) << c.address;
}

TEST_F(Tabs, EachSideOfASplitTabShowsItsOwnLoad) {
  std::ofstream(folder_ / "t" / "c" / "item") << "x";
  TwBrowserWindow* window = build([](Preferences& p) { p.offer_split_view = true; }).new_window(app_, at("a"));
  ASSERT_TRUE(listed(window, at("a")));
  ASSERT_EQ(split_active_tab(of(window), at("c")), std::nullopt);
  TabState* tab = of(window).tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(tab->other_side);
  FolderPane& side = FolderPane::of(other_side_pane(of(window)));
  ASSERT_TRUE(wait_until([&] {
    return tab->load.state == TabLoadState::Listed && tab->other_side->load.state == TabLoadState::Listed;
  })) << "each pane writes the record of the tab it lists";
  ASSERT_TRUE(wait_until([&] { return side.item_count() == 1; }));
  EXPECT_EQ(tab->other_side->load.generation, side.loading()->generation());

  // The active side's slow, pending load is its own: the inactive side keeps its listing.
  tab->load = TabLoad{TabLoadState::Loading, 99, g_get_monotonic_time() - 1'000'000, false, true, {}};
  tab->busy.since_us = g_get_monotonic_time() - 1'000'000;
  refresh_other_side(of(window));
  EXPECT_EQ(side.state(), PaneState::Listing);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(side.empty_note()))) << "no \"Working on it...\" on the other side";
  update_loading_controls(of(window));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(pane(window).empty_note())));
  EXPECT_STREQ(gtk_label_get_text(pane(window).empty_note()), "Working on it...");

  // The inactive side's failure shows there, without items, and not on the active side.
  tab->load = TabLoad{TabLoadState::Listed, 99, 0, false, false, {}};
  tab->other_side->load.state = TabLoadState::Failed;
  tab->other_side->load.error = ActionError{ActionError::Kind::NotFound, "gone"};
  g_list_store_remove_all(side.loading()->store());
  refresh_other_side(of(window));
  EXPECT_EQ(side.state(), PaneState::Empty);
  update_loading_controls(of(window));
  EXPECT_NE(pane(window).state(), PaneState::Empty);
}

// A stopped load tells no error: not its own (a stop is no failure), and not the one the place
// before it failed with.
TEST_F(Tabs, AStoppedLoadShowsNoErrorOfThePlaceBefore) {
  TwBrowserWindow* window = open({"a"});
  ASSERT_TRUE(listed(window, at("a")));
  TabState* tab = of(window).tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(of(window).navigate_to(at("gone")), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return tab->load.state == TabLoadState::Failed; }));
  ASSERT_TRUE(tab->load.error);
  ASSERT_EQ(of(window).navigate_to(at("b")), std::nullopt);
  act(window, "stop");
  ASSERT_FALSE(tab->load.under_way());
  EXPECT_FALSE(tab->load.error) << tab->load.error->sentence;
  EXPECT_FALSE(tab_status_of(*tab, g_get_monotonic_time()).load_error);
  EXPECT_EQ(pane(window).state(), PaneState::Listing) << "no page of the failure before";
}

// Every tab's ring shows the load of its own record: a tab left while it lists keeps its ring
// until its own listing ends, and the tab in front does not lend it its state.
TEST_F(Tabs, EachTabsRingFollowsItsOwnLoad) {
  for (int i = 0; i < 2000; ++i) std::ofstream(folder_ / "t" / "d" / ("f" + std::to_string(i))) << "x";
  TwBrowserWindow* window = open({"a", "b"});
  ASSERT_TRUE(listed(window, at("b")));
  auto rings = [&] {
    std::vector<bool> out;
    for (const TabView& view : TabStrip::tab_views(of(window).parts().tab_strip)) out.push_back(view.busy);
    return out;
  };
  ASSERT_TRUE(wait_until([&] { return rings() == std::vector<bool>{false, false}; }));

  // The controls bring the strip in line with the records.
  TabState& left = *of(window).tabs().tabs().at(0);
  left.load = TabLoad{TabLoadState::Loading, 7, g_get_monotonic_time(), false, false, {}};
  update_loading_controls(of(window));
  EXPECT_EQ(rings(), (std::vector<bool>{true, false})) << "the background tab is still loading";
  left.load.state = TabLoadState::Listed;
  update_loading_controls(of(window));
  EXPECT_EQ(rings(), (std::vector<bool>{false, false}));

  // A real listing: the tab in front starts one and is left at once; its ring goes out by
  // itself when the listing it was left with ends.
  ASSERT_EQ(of(window).navigate_to(at("d")), std::nullopt);
  EXPECT_EQ(rings(), (std::vector<bool>{false, true}));
  act(window, "select-tab", g_variant_new_uint64(id_at(window, 0)));
  EXPECT_EQ(rings().at(0), false);
  EXPECT_TRUE(wait_until([&] { return rings() == std::vector<bool>{false, false}; }));
  EXPECT_EQ(of(window).tabs().tabs().at(1)->load.state, TabLoadState::Listed);
}

// The search box follows the entry a tab arrives at: a search step brings its text back, a
// plain place empties it.
TEST_F(Tabs, ArrivingAtASearchStepPutsItsTextBack) {
  TwBrowserWindow* window = open({"a"});
  ASSERT_EQ(open_in_new_tab(of(window), at("b"), true, true, SearchStep{"report", at("b"), ""}), std::nullopt);
  GtkEditable* box = GTK_EDITABLE(SearchBox::entry(of(window).parts().search_box));
  act(window, "select-tab", g_variant_new_uint64(id_at(window, 1)));
  EXPECT_STREQ(gtk_editable_get_text(box), "report");
  act(window, "select-tab", g_variant_new_uint64(id_at(window, 0)));
  EXPECT_STREQ(gtk_editable_get_text(box), "");
  act(window, "select-tab", g_variant_new_uint64(id_at(window, 1)));
  act(window, "back");  // the place under the step
  EXPECT_STREQ(gtk_editable_get_text(box), "");
  act(window, "forward");
  EXPECT_STREQ(gtk_editable_get_text(box), "report");
}

// Turning split view off in the settings turns every split tab into two tabs at its place,
// the start side first: the window shows one column with the active side's place and view,
// and no tab keeps a slot in the end column.
TEST_F(Tabs, SplitViewTurnedOffInTheSettingsMakesTwoTabsOfEverySplitTab) {
  AppContext& context = build([](Preferences& p) { p.offer_split_view = true; });
  TwBrowserWindow* window = context.new_window(app_, at("b"));
  BrowserWindow& w = of(window);
  ASSERT_EQ(split_active_tab(w, at("d")), std::nullopt);
  const TabId b = w.tabs().active_tab()->other_side->id, d = *w.tabs().active();
  ASSERT_EQ(open_in_new_tab(w, at("a"), false, true), std::nullopt);
  ASSERT_TRUE(listed(window, at("a")));
  ASSERT_EQ(split_active_tab(w, at("c")), std::nullopt);
  ASSERT_TRUE(listed(window, at("c")));
  const TabId a = w.tabs().active_tab()->other_side->id, c = *w.tabs().active();
  ASSERT_EQ(w.tabs().active_tab()->side, PaneSide::End);
  act(window, "view", g_variant_new_string("tiles"));
  const std::optional<GridMode> tiles = pane(window).grid_mode();
  ASSERT_TRUE(tiles && tiles->kind == GridMode::Kind::Tiles);

  PreferencesPatch patch;
  patch.offer_split_view = false;
  context.change_settings(std::move(patch));
  ASSERT_TRUE(wait_until([&] { return !context.preferences_copy().offer_split_view; }));
  context.broadcast_places_changed();

  std::vector<TabId> order;
  for (const auto& tab : w.tabs().tabs()) {
    EXPECT_FALSE(tab->other_side);
    EXPECT_EQ(tab->side, PaneSide::Start);
    order.push_back(tab->id);
  }
  EXPECT_EQ(order, (std::vector<TabId>{b, d, a, c}));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"b", "d", "a", "[c]"}));
  EXPECT_EQ(*w.tabs().active(), c);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w.parts().end_pane_column)));
  EXPECT_EQ(other_side_pane(w), nullptr);
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "split-view");
  EXPECT_FALSE(g_variant_get_boolean(state));
  g_variant_unref(state);
  // The active side now lists its place on the start side, in the view it had.
  ASSERT_TRUE(listed(window, at("c")));
  EXPECT_EQ(active_pane(w), PanePool::of(w).current_pane(PaneSide::Start));
  EXPECT_EQ(pane(window).grid_mode(), tiles);
  for (const TabId id : {a, b, c, d}) EXPECT_EQ(held_slots(w, id, PaneSide::End), 0) << id;
  EXPECT_EQ(held_slots(w, c, PaneSide::Start), 1);
  // A former end side is a tab like any other: chosen, it lists its place in the one column.
  act(window, "select-tab", g_variant_new_uint64(d));
  ASSERT_TRUE(listed(window, at("d")));
  EXPECT_EQ(active_pane(w), PanePool::of(w).current_pane(PaneSide::Start));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w.parts().end_pane_column)));

  // With nothing split, a later change of places changes nothing, and split view stays refused.
  EXPECT_FALSE(leave_split_view(w));
  act(window, "split-view");
  EXPECT_FALSE(w.tabs().active_tab()->other_side);
}

// The split-view button ends a split as a Close on the active side would: the other side stays.
// A kept end side moves to the start column and frees its end-column slot then, not only when
// its tab closes.
TEST_F(Tabs, EndingASplitKeepsTheOtherSideAndFreesTheEndSlotOfTheSideThatMoves) {
  AppContext& context = build([](Preferences& p) { p.offer_split_view = true; });
  TwBrowserWindow* window = context.new_window(app_, at("a"));
  BrowserWindow& w = of(window);
  ASSERT_TRUE(listed(window, at("a")));
  ASSERT_EQ(split_active_tab(w, at("b")), std::nullopt);
  TabId start = w.tabs().active_tab()->other_side->id;
  TabId end = *w.tabs().active();
  ASSERT_EQ(w.tabs().active_tab()->side, PaneSide::End);
  EXPECT_EQ(held_slots(w, end, PaneSide::End), 1);
  // From the end side the start side stays, where it is.
  toggle_split_view(w);
  ASSERT_FALSE(w.tabs().active_tab()->other_side);
  ASSERT_EQ(*w.tabs().active(), start);
  EXPECT_EQ(w.tabs().active_tab()->side, PaneSide::Start);
  ASSERT_TRUE(listed(window, at("a")));
  EXPECT_EQ(held_slots(w, end, PaneSide::Start) + held_slots(w, end, PaneSide::End), 0);

  // From the start side the end side stays and moves over.
  ASSERT_EQ(split_active_tab(w, at("b")), std::nullopt);
  start = w.tabs().active_tab()->other_side->id;
  end = *w.tabs().active();
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  toggle_split_view(w);
  ASSERT_FALSE(w.tabs().active_tab()->other_side);
  ASSERT_EQ(*w.tabs().active(), end);
  EXPECT_EQ(w.tabs().active_tab()->side, PaneSide::Start);
  ASSERT_TRUE(listed(window, at("b")));
  EXPECT_EQ(held_slots(w, end, PaneSide::End), 0);
  EXPECT_EQ(held_slots(w, end, PaneSide::Start), 1);
  EXPECT_EQ(held_slots(w, start, PaneSide::Start) + held_slots(w, start, PaneSide::End), 0);
}

// A pane that a tab takes only later builds its views then: they look as the window's panes
// do at that time (a narrow window's columns, the text size, the item check boxes and
// extensions as switched).
TEST_F(Tabs, APaneTakenLaterLooksLikeThePaneShownFromTheStart) {
  for (const char* name : {"a", "b"}) std::ofstream(folder_ / "t" / name / "note.txt") << "n";
  TwBrowserWindow* window = open({"a"});
  BrowserWindow& w = of(window);
  ASSERT_TRUE(listed(window, at("a")));
  TwFolderPane* first = active_pane(w);
  apply_width_class(w, 4);
  act(window, "item-check-boxes");
  act(window, "file-name-extensions");

  EXPECT_EQ(open_in_new_tab(w, at("b"), false, true), std::nullopt);
  ASSERT_TRUE(listed(window, at("b")));
  TwFolderPane* late = active_pane(w);
  ASSERT_NE(late, first);
  EXPECT_EQ(gtk_stack_get_visible_child(w.parts().start_pane_stack), GTK_WIDGET(late));
  TwDetailsView* was = FolderPaneWidget::details_view(first);
  TwDetailsView* now = FolderPaneWidget::details_view(late);
  ASSERT_NE(was, nullptr);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(DetailsView::text_scale(now), DetailsView::text_scale(was));
  for (DetailsColumn id : {DetailsColumn::Name, DetailsColumn::Modified, DetailsColumn::Type, DetailsColumn::Size,
                           DetailsColumn::Tags}) {
    GtkColumnViewColumn* before = DetailsView::column_by_id(was, id);
    GtkColumnViewColumn* after = DetailsView::column_by_id(now, id);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(gtk_column_view_column_get_visible(after), gtk_column_view_column_get_visible(before)) << int(id);
    EXPECT_EQ(gtk_column_view_column_get_expand(after), gtk_column_view_column_get_expand(before)) << int(id);
    EXPECT_EQ(gtk_column_view_column_get_fixed_width(after), gtk_column_view_column_get_fixed_width(before)) << int(id);
  }
  // The window's state took hold at all: narrow hides the date.
  EXPECT_FALSE(gtk_column_view_column_get_visible(DetailsView::column_by_id(now, DetailsColumn::Modified)));
  const auto before = FolderPaneWidget::cell_owners(first);
  const auto after = FolderPaneWidget::cell_owners(late);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->hides_item_checks(), before->hides_item_checks());
  EXPECT_EQ(after->shows_extensions(), before->shows_extensions());
  EXPECT_EQ(after->check_boxes_wait(), before->check_boxes_wait());
  // Its empty area opens the window's context menu like the first pane's.
  for (TwFolderPane* each : {first, late}) {
    GtkWidget* root = GTK_WIDGET(FolderPane::of(each).empty_page().root);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(has_context_menu_triggers(gtk_widget_get_parent(root)));
  }
}

// The pool builds a later tab's pane only when the tab needs it: that pane gets what the
// window's build gave the first one (its controllers, the action states following its views)
// and the window's switches as they stand (hidden items shown); so does the end column's first
// pane, built at the first split.
TEST_F(Tabs, APaneBuiltForALaterTabIsWiredLikeTheFirst) {
  std::ofstream(folder_ / "t" / "b" / ".secret") << "s";
  std::ofstream(folder_ / "t" / "b" / "shown.txt") << "n";
  TwBrowserWindow* window = open({"a"});
  BrowserWindow& w = of(window);
  ASSERT_TRUE(listed(window, at("a")));
  TwFolderPane* first = active_pane(w);
  ASSERT_EQ(w.panes().size(), std::size_t(1));
  act(window, "hidden");
  EXPECT_EQ(open_in_new_tab(w, at("b"), false, true), std::nullopt);
  ASSERT_TRUE(listed(window, at("b")));
  TwFolderPane* late = active_pane(w);
  ASSERT_NE(late, first);
  EXPECT_EQ(w.panes().size(), std::size_t(2));
  EXPECT_TRUE(wait_until([&] { return pane(window).item_count() == 2; })) << pane(window).item_count();
  auto controllers = [](TwFolderPane* p) {
    std::vector<std::string> out;
    GListModel* list = gtk_widget_observe_controllers(GTK_WIDGET(p));
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
      GObject* controller = G_OBJECT(g_list_model_get_item(list, i));
      out.emplace_back(G_OBJECT_TYPE_NAME(controller));
      g_object_unref(controller);
    }
    g_object_unref(list);
    return out;
  };
  EXPECT_EQ(controllers(late), controllers(first));

  EXPECT_EQ(PanePool::of(w).current_pane(PaneSide::End), nullptr);
  ASSERT_EQ(split_active_tab(w, std::nullopt), std::nullopt);
  ASSERT_TRUE(w.tabs().active_tab()->other_side);
  TwFolderPane* end = PanePool::of(w).current_pane(PaneSide::End);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(w.panes().size(), std::size_t(3));
  EXPECT_EQ(controllers(end), controllers(first));
  EXPECT_TRUE(wait_until([&] { return FolderPane::of(end).item_count() == 2; })) << FolderPane::of(end).item_count();

  const guint notify = g_signal_lookup("notify", G_TYPE_OBJECT);
  for (TwFolderPane* each : {first, late, end})
    EXPECT_TRUE(g_signal_has_handler_pending(FolderPaneWidget::views(each), notify,
                                             g_quark_from_static_string("visible-child"), FALSE));
}

// The session is saved as the last window is closed with its own close button and the question
// about its tabs is answered.
TEST_F(Tabs, TheSessionComesBackWithHistoriesSelectionsAndTheActiveTab) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppContext& context = build([](Preferences& p) {
    p.restore_session = true;
    p.confirm_close_tabs = true;
  });
  TwBrowserWindow* window = context.new_window(app_, at("a"));
  for (const char* name : {"b", "c"}) ASSERT_EQ(open_in_new_tab(of(window), at(name), false, true), std::nullopt);
  BrowserWindow& browser = of(window);
  browser.present_restored();
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  act(window, "select-tab", g_variant_new_uint64(id_at(window, 0)));
  ASSERT_EQ(browser.navigate_to(at("a/x")), std::nullopt);
  browser.tabs().tabs()[2]->selection = {at("c")};
  std::function<GtkWidget*(GtkWidget*)> close_button = [&](GtkWidget* at) -> GtkWidget* {
    if (GTK_IS_BUTTON(at) && g_strcmp0(gtk_actionable_get_action_name(GTK_ACTIONABLE(at)), "win.close-window") == 0 &&
        gtk_widget_get_mapped(at))
      return at;
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GtkWidget* found = close_button(c)) return found;
    return nullptr;
  };
  GtkWidget* close = close_button(GTK_WIDGET(window));
  ASSERT_NE(close, nullptr) << "no close button in the title bar";
  ASSERT_TRUE(testing::press(close));
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_dialog())), "Close all tabs?");
  // The last change comes just before the answer: the window's three-second save has not
  // taken it, so only the save at the close brings it to the file.
  browser.tabs().tabs()[2]->scroll = 120;
  answer(shown_dialog(), "Close all tabs");
  ASSERT_TRUE(wait_until([&] { return gtk_application_get_windows(app_) == nullptr; }));

  auto windows = saved_windows(read_session_file(context.config_folder()));
  ASSERT_EQ(windows.size(), 1u);
  const WindowSession& saved = windows[0];
  ASSERT_EQ(saved.tabs.size(), 3u);
  EXPECT_EQ(saved.active_tab, 0u);
  EXPECT_EQ(saved.tabs[0].panes[0].history, (std::vector<std::string>{at("a"), at("a/x")}));
  EXPECT_EQ(saved.tabs[2].panes[0].selection, std::vector<std::string>{at("c")});
  EXPECT_EQ(saved.tabs[2].panes[0].scroll, 120);

  TwBrowserWindow* again = context.new_window(app_, std::nullopt);
  const std::size_t before = of(again).tabs().size();
  restore_session_tabs(of(again), saved);
  ASSERT_EQ(of(again).tabs().size(), before + 3);
  EXPECT_EQ(of(again).current_location(), at("a/x"));
  EXPECT_TRUE(of(again).tabs().active_tab()->history.can_go_back());
  // Tabs that were never shown keep what was restored into them, and save it again so.
  const TabState& third = *of(again).tabs().tabs().back();
  EXPECT_EQ(third.pending_scroll, 120);
  auto collected = collect_window_session(of(again));
  ASSERT_TRUE(collected);
  EXPECT_EQ(collected->tabs.back().panes[0].scroll, 120);
  EXPECT_EQ(collected->tabs.back().panes[0].selection, std::vector<std::string>{at("c")});
  EXPECT_TRUE(listed(again, at("a/x")));
}

TEST_F(Tabs, ASavedSplitTabKeepsItsFocusedSide) {
  TwBrowserWindow* window = open({"a"});
  WindowSession session;
  session.tabs.push_back(saved_split_tab());
  restore_session_tabs(of(window), session);
  const TabState* active = of(window).tabs().active_tab();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->history.current().address, at("c"));
  ASSERT_TRUE(active->other_side);
  EXPECT_EQ(active->other_side->history.current().address, at("b"));
  // Saved again: start side first, the focused side marked.
  auto collected = collect_window_session(of(window));
  ASSERT_TRUE(collected);
  const SavedTab& back = collected->tabs.back();
  ASSERT_EQ(back.panes.size(), 2u);
  EXPECT_EQ(back.panes[back.active_pane].uri, at("c"));
  EXPECT_EQ(back.panes[1 - back.active_pane].uri, at("b"));
}

// The inactive side of a split tab keeps its selection in its record: once its pane has gone to
// the split of other tabs, it is listed again and gets that selection back. An inactive side on
// the gallery is listed too.
TEST_F(Tabs, AnInactiveSideListedAgainGetsItsSelectionBack) {
  TwBrowserWindow* window = build([](Preferences& p) { p.offer_split_view = true; }).new_window(app_, at("a"));
  BrowserWindow& w = of(window);
  ASSERT_TRUE(listed(window, at("a")));
  ASSERT_EQ(split_active_tab(w, at("a")), std::nullopt);
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  const TabId first = id_at(window, 0);
  FolderPane& side = FolderPane::of(other_side_pane(w));
  const TabState* end = w.tabs().find(first)->other_side.get();
  ASSERT_TRUE(wait_until([&] {
    return side.listed_address() == at("a") && side.item_count() == 1 && !end->load.under_way();
  }));
  side.select_uris({at("a/x")});
  // Two more split tabs: the end side has two panes, and the first tab's goes to the third.
  for (const char* name : {"b", "c"}) {
    ASSERT_EQ(open_in_new_tab(w, at(name), false, true), std::nullopt);
    ASSERT_TRUE(listed(window, at(name)));
    ASSERT_EQ(split_active_tab(w, at(name)), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).listed_address() == at(name); }));
  }
  EXPECT_EQ(w.tabs().find(first)->other_side->selection, std::vector<std::string>{at("a/x")});
  act(window, "select-tab", g_variant_new_uint64(first));
  FolderPane& again = FolderPane::of(other_side_pane(w));
  EXPECT_TRUE(wait_until([&] {
    return again.listed_address() == at("a") && again.selected_uris() == std::vector<std::string>{at("a/x")};
  })) << again.listed_address() << " " << again.selected_uris().size();

  // A restored split whose inactive side is the gallery lists it.
  WindowSession session;
  SavedTab split = saved_split_tab();
  split.panes[0].uri = "tw:gallery";
  split.panes[0].history = {"tw:gallery"};
  session.tabs.push_back(split);
  restore_session_tabs(w, session);
  ASSERT_EQ(w.tabs().active_tab()->other_side->history.current().address, "tw:gallery");
  EXPECT_TRUE(wait_until([&] { return FolderPane::of(other_side_pane(w)).listed_address() == "tw:gallery"; }))
      << FolderPane::of(other_side_pane(w)).listed_address();
}

// The side a restore leaves inactive shows its folder's stored view before it is ever entered.
TEST_F(Tabs, TheInactiveSideOfARestoredSplitShowsItsFoldersView) {
  AppContext& context = build([this](Preferences& p) {
    FolderView icons;
    icons.uri = at("b");
    icons.properties.mode = "icons";
    p.folder_views.push_back(icons);
  });
  TwBrowserWindow* window = context.new_window(app_, at("a"));
  ASSERT_TRUE(listed(window, at("a")));
  WindowSession session;
  session.tabs.push_back(saved_split_tab());
  restore_session_tabs(of(window), session);
  ASSERT_EQ(of(window).tabs().active_tab()->side, PaneSide::End);
  FolderPane& start = FolderPane::of(PanePool::of(of(window)).current_pane(PaneSide::Start));
  ASSERT_TRUE(wait_until([&] { return start.listed_address() == at("b"); }));
  ASSERT_TRUE(start.grid_mode()) << "the inactive side shows Details, not b's stored view";
  EXPECT_EQ(start.grid_mode()->kind, GridMode::Kind::Icons);
  EXPECT_FALSE(pane(window).grid_mode()) << "the active side keeps c's own view";
}

// A split tab restored while split view is off comes back as two tabs, the start side first,
// and the side that was the end one lists its place in the one column there is.
TEST_F(Tabs, ASavedSplitTabRestoredWithoutSplitViewBecomesTwoTabs) {
  AppContext& context = build([](Preferences& p) { p.offer_split_view = false; });
  TwBrowserWindow* window = context.new_window(app_, at("a"));
  ASSERT_TRUE(listed(window, at("a")));
  WindowSession session;
  session.tabs.push_back(saved_split_tab());
  session.active_tab = 0;
  BrowserWindow& w = of(window);
  restore_session_tabs(w, session);
  EXPECT_EQ(strip(window), (std::vector<std::string>{"a", "b", "[c]"}));
  for (const auto& tab : w.tabs().tabs()) EXPECT_FALSE(tab->other_side);
  ASSERT_TRUE(listed(window, at("c")));
  EXPECT_EQ(active_pane(w), PanePool::of(w).current_pane(PaneSide::Start));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w.parts().end_pane_column)));
}

TEST_F(Tabs, PickersAndScriptedScenesNeverTouchTheSession) {
  TwBrowserWindow* window = open({"a"}, true);
  BrowserWindow& browser = of(window);
  browser.present_restored();
  EXPECT_TRUE(should_save_session(browser));
  AppContext& context = AppContext::of(browser.context());
  context.scripted_scene = true;
  EXPECT_FALSE(should_save_session(browser));
  context.scripted_scene = false;
  TwBrowserWindow* picker = context.new_window(app_, std::nullopt);
  of(picker).enter_picker_mode("Open", folder_.string(), "");
  of(picker).present_restored();
  EXPECT_FALSE(should_save_session(of(picker)));
}

TEST_F(Tabs, ThePeriodicCheckWritesOnlyWhatChanged) {
  TwBrowserWindow* window = open({"a"}, true);
  BrowserWindow& browser = of(window);
  browser.present_restored();
  const fs::path file = fs::path(AppContext::of(browser.context()).config_folder()) / "session.json";
  save_session_if_changed(browser);
  ASSERT_TRUE(wait_until([&] { return fs::exists(file); }));
  fs::remove(file);
  save_session_if_changed(browser);  // nothing changed: nothing written
  wait_until([] { return false; }, 300);
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(open_in_new_tab(browser, at("b"), false, true), std::nullopt);
  save_session_if_changed(browser);
  ASSERT_TRUE(wait_until([&] { return fs::exists(file); }));
  auto windows = saved_windows(read_session_file(AppContext::of(browser.context()).config_folder()));
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].tabs.size(), 2u);
}

// Quitting or the end of the desktop session writes the windows from the first one; another
// window's earlier text then says nothing about the file, so its next check writes again. Before,
// a window that had saved the same windows in its own order skipped its check, and the file kept
// the order of the window that was first at quitting.
TEST_F(Tabs, AWriteAtQuittingMakesTheOtherWindowsWriteAgain) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* first = open({"b"}, true);
  AppContext& context = AppContext::of(of(first).context());
  TwBrowserWindow* second = context.new_window(app_, at("c"));
  for (TwBrowserWindow* window : {first, second}) {
    of(window).present_restored();
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  }
  const std::string folder = context.config_folder();
  const fs::path file = fs::path(folder) / "session.json";
  // The folder of the first window written, once the file exists.
  const auto front = [&]() -> std::string {
    if (!fs::exists(file)) return "";
    auto windows = saved_windows(read_session_file(folder));
    return windows.size() == 2 && !windows[0].tabs.empty() ? windows[0].tabs[0].panes[0].uri : "";
  };
  const auto focus = [&](TwBrowserWindow* window) {
    ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
    ASSERT_TRUE(wait_until([&] { return is_first_browser_window(of(window)); }, 5000));
  };
  // The second window, first in the application's list, saves both in its order.
  focus(second);
  save_session_if_changed(of(second));
  ASSERT_TRUE(wait_until([&] { return front() == at("c"); }, 5000)) << front();
  // The first window is in front when the program quits.
  focus(first);
  save_all_window_sessions(app_);
  ASSERT_EQ(front(), at("b"));
  // The second window in front again: its check writes its order.
  focus(second);
  save_session_if_changed(of(second));
  EXPECT_TRUE(wait_until([&] { return front() == at("c"); }, 5000)) << front();
}

using testing::shown_dialogs;

TEST_F(Tabs, ClosingSeveralTabsAsksOnceAndOnlyCloseAllCloses) {
  AppContext& context = build([](Preferences& p) { p.confirm_close_tabs = true; });
  TwBrowserWindow* window = context.new_window(app_, at("a"));
  for (const char* name : {"b", "c"}) ASSERT_EQ(open_in_new_tab(of(window), at(name), false, true), std::nullopt);
  of(window).present_restored();
  g_object_ref(window);
  gtk_window_close(GTK_WINDOW(window));
  gtk_window_close(GTK_WINDOW(window));  // a second close asks nothing more
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  EXPECT_EQ(shown_dialogs(), 1);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_dialog())), "Close all tabs?");
  EXPECT_EQ(close_all_tabs_message(3), "This window has 3 tabs open. Close them all?");
  answer(shown_dialog(), "Cancel");
  ASSERT_TRUE(wait_until([] { return shown_dialog() == nullptr; }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_EQ(of(window).closing_state, 0);
  // Closed without an answer: the next close asks again.
  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  gtk_window_close(GTK_WINDOW(shown_dialog()));
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr && of(window).closing_state == 0; }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));

  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  answer(shown_dialog(), "Close all tabs");
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
  EXPECT_TRUE(of(window).close_confirmed);
  g_object_unref(window);
}

TEST_F(Tabs, ClosingWithAnOperationRunningKeepsOpenOrCancelsThenCloses) {
  AppContext& context = build([](Preferences& p) { p.confirm_close_tabs = true; });
  TwBrowserWindow* window = context.new_window(app_, at("a"));
  ASSERT_EQ(open_in_new_tab(of(window), at("b"), false, true), std::nullopt);
  of(window).present_restored();
  g_object_ref(window);
  // A real copy waits on its question: its file meets one of the same name.
  ASSERT_TRUE(testing::start_held_copy(of(window), folder_));
  const fs::path to = folder_ / "held-to";
  // Both questions in turn: the tabs, then the running copy.
  auto ask = [&] {
    gtk_window_close(GTK_WINDOW(window));
    EXPECT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown_dialog())), "Close all tabs?");
    answer(shown_dialog(), "Close all tabs");
    EXPECT_TRUE(wait_until([] {
      return shown_dialog() != nullptr && g_strcmp0(gtk_window_get_title(GTK_WINDOW(shown_dialog())), "A file operation is running") == 0;
    }));
    gtk_window_close(GTK_WINDOW(window));  // one question at a time
    EXPECT_EQ(shown_dialogs(), 1);
  };
  // "Keep open" leaves the copy running and the window open, and asks about the tabs again.
  ask();
  answer(shown_dialog(), "Keep open");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr && of(window).closing_state == 0; }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_FALSE(of(window).close_confirmed);
  EXPECT_EQ(running_job_count(of(window)), 1u);
  // Closed without an answer: nothing is cancelled, and the next close asks again.
  ask();
  gtk_window_close(GTK_WINDOW(shown_dialog()));
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr && of(window).closing_state == 0; }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_EQ(running_job_count(of(window)), 1u);

  // "Cancel and close" cancels the copy, then closes without asking about the tabs once more;
  // the copy's destination is left without its file.
  ask();
  answer(shown_dialog(), "Cancel and close");
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
  EXPECT_EQ(shown_dialogs(), 0);
  EXPECT_EQ(running_job_count(of(window)), 0u);
  wait_until([] { return false; }, 500);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(to)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"held.txt"});
  std::string kept;
  std::getline(std::ifstream(to / "held.txt"), kept);
  EXPECT_EQ(kept, "old");
  EXPECT_EQ(of(window).closing_state, 0);
  g_object_unref(window);
}

// Another window of this one open, and nothing running: closing closes at once, without the
// question about a running operation.
TEST_F(Tabs, ClosingWithADialogOpenAndNothingRunningClosesAtOnce) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, at("a"));
  of(window).present_restored();
  g_object_ref(window);
  g_action_group_activate_action(G_ACTION_GROUP(window), "select-matching", nullptr);
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  ASSERT_TRUE(has_blocking_transient_window(of(window)));
  gtk_window_close(GTK_WINDOW(window));
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }))
      << (shown_dialog() != nullptr ? gtk_window_get_title(GTK_WINDOW(shown_dialog())) : "");
  EXPECT_EQ(of(window).closing_state, 0);
  wait_until([] { return false; }, 200);
  EXPECT_EQ(shown_dialogs(), 0);
  g_object_unref(window);
}

TEST_F(Tabs, TheWindowSizeIsSavedWithinItsBounds) {
  TwBrowserWindow* window = open({"a"});
  of(window).present_restored();
  EXPECT_EQ(window_size_of(of(window)), (WindowSize{1320, 810, false}));
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  ASSERT_TRUE(wait_until([&] { return of(window).preferences_snapshot().window_size == WindowSize{900, 700, false}; }));
  gtk_window_set_default_size(GTK_WINDOW(window), 500, 300);
  ASSERT_TRUE(wait_until([&] { return of(window).preferences_snapshot().window_size == WindowSize{670, 470, false}; }));
  // The next window opens at the saved size.
  TwBrowserWindow* next = AppContext::of(of(window).context()).new_window(app_, at("b"));
  of(next).present_restored();
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(next), &width, &height);
  EXPECT_EQ(width, 670);
  EXPECT_EQ(height, 470);
  EXPECT_EQ(recorded_window_size(20000, 100, true, true), (WindowSize{16384, 470, false}));
}

// A size changed by the person just before the window closes goes with the close, not lost
// with the save's delay; and a closed window (still held by something) lists nothing more.
TEST_F(Tabs, ClosingSavesTheLastSizeAndStopsTheListings) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TwBrowserWindow* window = open({"a"});
  AppContext& context = AppContext::of(of(window).context());
  of(window).present_restored();
  ASSERT_TRUE(listed(window, at("a")));
  const std::string xid = testing::window_xid(GTK_WIDGET(window));
  ASSERT_TRUE(testing::xdotool("windowsize --sync " + xid + " 900 700"));
  ASSERT_TRUE(wait_until([&] { return window_size_of(of(window)) == WindowSize{900, 700, false}; }));
  ASSERT_NE(context.preferences_copy().window_size, (WindowSize{900, 700, false})) << "the save waits a little";
  // Ctrl+W on the last tab closes the window, and nothing holds it after that.
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + xid + " key --clearmodifiers ctrl+w"));
  ASSERT_TRUE(wait_until([&] { return gtk_application_get_windows(app_) == nullptr; }));
  EXPECT_TRUE(wait_until([&] { return context.preferences_copy().window_size == WindowSize{900, 700, false}; }, 3000));

  for (int i = 0; i < 3000; ++i) std::ofstream(folder_ / "t" / "d" / ("f" + std::to_string(i))) << "x";
  TwBrowserWindow* held = context.new_window(app_, at("a"));
  of(held).present_restored();
  ASSERT_TRUE(listed(held, at("a")));
  g_object_ref(held);
  ASSERT_EQ(of(held).navigate_to(at("d")), std::nullopt);
  gtk_window_close(GTK_WINDOW(held));
  ASSERT_FALSE(gtk_widget_get_visible(GTK_WIDGET(held)));
  const TabState* tab = of(held).tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  EXPECT_FALSE(tab->load.under_way());
  wait_until([] { return false; }, 500);
  EXPECT_EQ(pane(held).item_count(), 0u) << "the folder went on being listed in the closed window";
  g_object_unref(held);
}

TEST_F(Tabs, AWindowOpensNoLargerThanItsMonitor) {
  TwBrowserWindow* window = open({"a"});
  AppContext& context = AppContext::of(of(window).context());
  PreferencesPatch patch;
  patch.window_size = WindowSize{4000, 3000, false};
  context.change_settings(std::move(patch));
  ASSERT_TRUE(wait_until([&] { return context.preferences_copy().window_size == WindowSize{4000, 3000, false}; }));
  TwBrowserWindow* next = context.new_window(app_, at("b"));
  of(next).present_restored();
  // The test display is 1920 by 1080.
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(next), &width, &height);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  EXPECT_EQ(window_size_of(of(next)), (WindowSize{1920, 1080, false}));

  struct Case {
    const char* what;
    std::optional<std::pair<int, int>> monitor;
    bool wayland;
    int width, height;
    MonitorFit expected;
  };
  const std::vector<Case> cases = {
      {"Wayland keeps room for panels", std::pair{1280, 720}, true, 1320, 810, {std::pair{670, 470}, 1248, 656}},
      {"a size that fits stays", std::pair{1920, 1080}, false, 1320, 810, {std::pair{670, 470}, 1320, 810}},
      {"a small monitor lowers the minimum", std::pair{600, 400}, false, 1320, 810, {std::pair{600, 400}, 600, 400}},
      {"no monitor keeps the size", std::nullopt, false, 1320, 810, {std::nullopt, 1320, 810}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_size_to_monitor(c.monitor, c.wayland, c.width, c.height), c.expected) << c.what;
}

TEST_F(Tabs, SessionsOpenInThisWindowOrANewOne) {
  TwBrowserWindow* window = open({"a"});
  WindowSession session;
  SavedTab saved;
  TabRecord record;
  record.uri = at("b");
  record.history = {record.uri};
  saved.panes.push_back(record);
  session.tabs.push_back(saved);
  EXPECT_TRUE(add_session_tabs(of(window), session));
  EXPECT_EQ(strip(window), (std::vector<std::string>{"a", "[b]"}));
  // Nothing to restore: no window, and the toast says so.
  EXPECT_EQ(open_session_window(of(window), WindowSession{}), nullptr);
  EXPECT_EQ(of(window).last_toast(), "None of the session's folders could be opened.");
  TwBrowserWindow* opened = open_session_window(of(window), session);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(of(opened).current_location(), at("b"));
  // A picker window takes no session tabs.
  TwBrowserWindow* picker = AppContext::of(of(window).context()).new_window(app_, std::nullopt);
  of(picker).enter_picker_mode("Open", folder_.string(), "");
  EXPECT_FALSE(add_session_tabs(of(picker), session));
}

TEST(ExternalRequests, ItemsAreGroupedByTheirFolders) {
  const auto groups = group_items_by_folder({"file:///a/1", "file:///b/2", "file:///a/3", "file:///"}, "file:///home/ann");
  EXPECT_EQ(groups, (std::vector<FolderGroup>{{"file:///a", {"file:///a/1", "file:///a/3"}},
                                               {"file:///b", {"file:///b/2"}},
                                               {"file:///home/ann", {"file:///"}}}));
}

TEST_F(Tabs, RequestsFromOutsideReuseTabsAndNeverMountOnTheirOwn) {
  TwBrowserWindow* window = open({"a", "b"});
  BrowserWindow& w = of(window);
  // An item in a folder a tab shows already: that tab, with the item to select.
  handle_external_request(w, {{at("a/x")}, ExternalRequestMode::ShowItems});
  EXPECT_EQ(strip(window), (std::vector<std::string>{"[a]", "b"}));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector<std::string>{at("a/x")}; }));
  EXPECT_TRUE(w.tabs().active_tab()->no_auto_mount);
  // Folders open in tabs of their own at the end.
  handle_external_request(w, {{at("c"), at("d")}, ExternalRequestMode::OpenFolders});
  EXPECT_EQ(strip(window), (std::vector<std::string>{"a", "b", "c", "[d]"}));
  EXPECT_TRUE(w.tabs().tabs()[2]->no_auto_mount);
  // Sixteen folders ask first, and nothing opens before the answer.
  std::vector<std::string> many(16, at("c"));
  handle_external_request(w, {many, ExternalRequestMode::OpenFolders});
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }));
  EXPECT_EQ(w.tabs().size(), 4u);
  answer(shown_dialog(), "Cancel");
  ASSERT_TRUE(wait_until([] { return shown_dialog() == nullptr; }));
  EXPECT_EQ(w.tabs().size(), 4u);
}

TEST(ExternalRequests, TheArrivalMarkerFollowsTheLoadState) {
  const struct {
    TabLoadState state;
    ArrivalMarker marker;
  } cases[] = {
      {TabLoadState::NeverListed, {1, 1}}, {TabLoadState::Loading, {2, 7}}, {TabLoadState::LoadingKept, {2, 7}},
      {TabLoadState::Failed, {2, 7}},      {TabLoadState::Listed, {0, 1}},
  };
  for (const auto& c : cases) {
    TabLoad load;
    load.state = c.state;
    load.generation = 7;
    const ArrivalMarker marker = ArrivalMarker::for_load(load);
    EXPECT_EQ(marker, c.marker) << static_cast<int>(c.state);
    // A waiting marker is reached by the listing it waits for, not by an earlier one.
    EXPECT_EQ(marker.reached_by(6), c.marker.kind == 1);
    EXPECT_EQ(marker.reached_by(7), c.marker.kind != 0);
  }
}

// The folder another program asked for takes the keyboard once its list is in, even when the
// focus went elsewhere meanwhile.
TEST_F(Tabs, AFolderOpenedOnRequestTakesTheKeyboardWhenItsListArrives) {
  TwBrowserWindow* window = open({"a"});
  BrowserWindow& w = of(window);
  ASSERT_TRUE(listed(window, at("a")));
  handle_external_request(w, {{at("c")}, ExternalRequestMode::OpenFolders});
  TabState* tab = w.tabs().active_tab();
  ASSERT_EQ(tab->history.current().address, at("c"));
  EXPECT_NE(tab->arrival.kind, 0);
  // The focus goes to a button of the navigation row before the list comes.
  bool moved = false;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(w.parts().navigation_buttons)); c != nullptr && !moved;
       c = gtk_widget_get_next_sibling(c))
    moved = GTK_IS_BUTTON(c) && gtk_widget_is_sensitive(c) && gtk_widget_grab_focus(c);
  ASSERT_TRUE(moved);
  ASSERT_FALSE(pane(window).view_has_focus());
  ASSERT_TRUE(listed(window, at("c")));
  EXPECT_TRUE(wait_until([&] { return pane(window).view_has_focus(); }));
  EXPECT_EQ(w.tabs().active_tab()->arrival, ArrivalMarker{});
}

}  // namespace
}  // namespace tw
