// Folder panes in a real window over real folders: what a pane shows for an empty folder, a
// missing one, one with items and the program's own pages, "Try again", where the keyboard
// focus lands, split view and the pane each tab keeps.
#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// Small helpers for tests that drive one pane. They read the widgets' own state, so a test can
// hold what the pane reports against what the window would show.
class FolderPaneTest : public PaneWindowTest {
 protected:
  // Reads only the note's own visible flag. A note inside a hidden parent still counts as shown,
  // so the tests look at the pages separately.
  static bool note_shown(FolderPane& p) { return gtk_widget_get_visible(GTK_WIDGET(p.empty_note())) != FALSE; }
  static std::string text_of(GtkLabel* label) { return gtk_label_get_text(label); }
  // The page is visible and its stack shows it.
  static bool shown_page(GtkWidget* page) {
    // The page must be a direct child of its GtkStack, because its parent is cast to the stack. A
    // visible flag alone is not enough: several children of a stack can have it while the stack
    // shows one.
    return gtk_widget_get_visible(page) && gtk_stack_get_visible_child(GTK_STACK(gtk_widget_get_parent(page))) == page;
  }
  // A folder of three small files.
  fs::path three_files(const char* name) {
    // Each stream is a temporary that closes at the end of its statement, so all three files are
    // complete on disk before the path goes back to the caller. The content of each file is its
    // own name.
    const fs::path filled = folder_ / name;
    fs::create_directories(filled);
    for (const char* file : {"a.txt", "b.txt", "c.txt"}) std::ofstream(filled / file) << file;
    return filled;
  }
};

// Leads one pane through its states in turn: empty listing, error page, listing after a refresh,
// filled listing and landing page. After each step both the pane's state and the note are checked,
// since the note lies over the listing and must not stay behind when another page shows.
TEST_F(FolderPaneTest, EmptyMissingAndFilledFoldersShowTheirPages) {
  // The missing folder is only named here. It is created later in the test, after the pane has
  // shown its error page.
  const fs::path empty = folder_ / "empty", missing = folder_ / "missing", filled = folder_ / "filled";
  fs::create_directories(empty);
  fs::create_directories(filled);
  std::ofstream(filled / "a.txt") << "a";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  // The pages other than the listing wait hidden, neither styled nor measured, until first shown.
  GtkWidget* empty_scroller = gtk_widget_get_ancestor(p.empty_area(), GTK_TYPE_SCROLLED_WINDOW);
  // The scrolled windows are looked up, not the areas inside them, because they are the stack's
  // direct children, which is what shown_page needs.
  GtkWidget* landing_scroller = gtk_widget_get_ancestor(GTK_WIDGET(p.landing()), GTK_TYPE_SCROLLED_WINDOW);
  ASSERT_NE(empty_scroller, nullptr);
  ASSERT_NE(landing_scroller, nullptr);

  ASSERT_EQ(w.navigate_to(uri_of(empty)), std::nullopt);
  // navigate_to returns before the folder is listed, so each result of a listing is waited for and
  // not read straight away.
  ASSERT_TRUE(wait_until([&] { return p.note_says_empty(); }));
  EXPECT_EQ(p.state(), PaneState::Listing) << "an empty folder is a listing with the note over it";
  EXPECT_FALSE(gtk_widget_get_visible(empty_scroller));
  EXPECT_FALSE(gtk_widget_get_visible(landing_scroller));

  // A folder that does not exist is no error of navigate_to, which still returns nullopt. The
  // failure shows later, as the pane's Empty state.
  ASSERT_EQ(w.navigate_to(uri_of(missing)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Empty; }));
  EXPECT_TRUE(shown_page(empty_scroller));
  EXPECT_FALSE(gtk_widget_get_visible(landing_scroller));
  EmptyPage& page = p.empty_page();
  EXPECT_EQ(text_of(page.title), "This location is unavailable");
  EXPECT_EQ(text_of(page.message), "This folder can't be found. It may have been moved or deleted.");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(page.retry)));
  EXPECT_FALSE(note_shown(p)) << "the note never covers the page";

  // "Try again" lists the folder once it is there.
  fs::create_directories(missing);
  // The file is written before the refresh, so the new listing must find exactly one item.
  std::ofstream(missing / "back.txt") << "b";
  activate(window, "refresh");
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Listing && p.item_count() == 1; }));
  EXPECT_FALSE(note_shown(p));

  ASSERT_EQ(w.navigate_to(uri_of(filled)), std::nullopt);
  // The count alone would prove nothing: the folder listed before this one holds one file too, so
  // a count of 1 is already true before the new listing arrives. The address tells the two apart.
  ASSERT_TRUE(wait_until([&] { return p.listed_address() == uri_of(filled) && p.item_count() == 1; }));
  EXPECT_EQ(p.state(), PaneState::Listing);
  EXPECT_FALSE(note_shown(p));

  // Goes back to the empty folder first, so the note is showing when the landing page opens. From
  // the filled folder the note would be hidden already and the last check would pass for no
  // reason.
  ASSERT_EQ(w.navigate_to(uri_of(empty)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.note_says_empty(); }));
  // No wait follows: a page of the program needs no listing, and the pane has changed its state by
  // the time navigate_to returns.
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  EXPECT_EQ(p.state(), PaneState::Landing);
  EXPECT_TRUE(shown_page(landing_scroller));
  EXPECT_FALSE(note_shown(p)) << "the program's own pages hide the note";
}

// Compares two things: the rectangle the pane computes for the note (note_allocation) and the
// place the overlay really gave it, first under the header of the details view and then in the
// grid, which has no header.
TEST_F(FolderPaneTest, TheEmptyNoteSitsBelowTheHeaderCentredOnItOrBelowTheGridsTop) {
  const fs::path empty = folder_ / "empty";
  fs::create_directories(empty);
  TwBrowserWindow* window = open();
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  FolderPane& p = pane(window);
  GtkWidget* pane_widget = GTK_WIDGET(BrowserWindow::of(window).parts().folder_pane);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(empty)), std::nullopt);
  // A widget has no width until it has been laid out, so the wait covers the first layout as well
  // as the listing.
  ASSERT_TRUE(wait_until([&] { return p.note_says_empty() && gtk_widget_get_width(GTK_WIDGET(p.empty_note())) > 0; }));
  // The note's bounds in the pane's coordinates, the same ones the header is measured in below.
  // The origin is rounded to whole pixels to match the integer rectangle; when GTK cannot compute
  // the bounds the result is a rectangle at -1, -1 with no size.
  auto placed = [&] {
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(GTK_WIDGET(p.empty_note()), pane_widget, &b)) return GdkRectangle{-1, -1, 0, 0};
    return GdkRectangle{int(std::lround(b.origin.x)), int(std::lround(b.origin.y)), int(b.size.width), int(b.size.height)};
  };

  activate(window, "view", g_variant_new_string("details"));
  GtkWidget* header = nullptr;
  // GTK gives no accessor for the header row, so it is found by its CSS name among the direct
  // children of the view.
  for (GtkWidget* c = gtk_widget_get_first_child(p.items_view()); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (g_strcmp0(gtk_widget_get_css_name(c), "header") == 0) header = c;
  ASSERT_NE(header, nullptr);
  graphene_rect_t h;
  // Changing the view only queues a layout. The wait ends when the header has a height and the
  // overlay has moved the note to the computed place; the last poll also leaves the header's
  // bounds in h for the checks below.
  ASSERT_TRUE(wait_until([&] {
    return gtk_widget_compute_bounds(header, pane_widget, &h) && h.size.height > 0 &&
           placed().y == p.note_allocation().y;
  }));
  GdkRectangle note = p.note_allocation();
  // With a header at y 0 that is 30 high, the note starts at 0 + 30 + 12 = 42.
  EXPECT_EQ(note.y, std::lround(h.origin.y + h.size.height + 12)) << "12 pixels below the header";
  // One pixel of tolerance, because the note's x and width are whole numbers: centring a note of
  // odd width puts its middle half a pixel off.
  EXPECT_NEAR(note.x + note.width / 2.0, h.origin.x + h.size.width / 2.0, 1.0) << "centred on the header";
  EXPECT_LE(note.width, gtk_widget_get_width(pane_widget) - 24);
  EXPECT_EQ(placed().x, note.x) << "the overlay places the note there";

  activate(window, "view", g_variant_new_string("tiles"));
  // items_view() gives the widget of the mode now shown, so it is asked again after the change and
  // must be a mapped grid before its position means anything.
  ASSERT_TRUE(wait_until([&] { return GTK_IS_GRID_VIEW(p.items_view()) && gtk_widget_get_mapped(p.items_view()); }));
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), top;
  ASSERT_TRUE(gtk_widget_compute_point(p.items_view(), pane_widget, &origin, &top));
  // The grid's origin can lie above the pane's top, which gives a negative y. Such a value counts
  // as 0, so the note never starts less than 12 pixels down: an origin of -5 gives 12, an origin
  // of 8 gives 20.
  EXPECT_EQ(p.note_allocation().y, std::lround(std::max<float>(top.y, 0) + 12)) << "12 pixels below the grid's top";
  EXPECT_NEAR(p.note_allocation().x + p.note_allocation().width / 2.0, gtk_widget_get_width(pane_widget) / 2.0, 1.0);
}

// The mark needs the focus in the empty list and a visible focus at the same time. The test takes
// away one condition at a time, and brings the mark back before it takes away the next.
TEST_F(FolderPaneTest, TheOverlayMarksAKeyboardOnAnEmptyListAndFollowsTheFocus) {
  const fs::path empty = folder_ / "empty";
  fs::create_directories(empty);
  TwBrowserWindow* window = open();
  gtk_window_present(GTK_WINDOW(window));
  FolderPane& p = pane(window);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(empty)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.note_says_empty(); }));
  GtkWidget* overlay = GTK_WIDGET(p.overlay());
  auto marked = [&] { return gtk_widget_has_css_class(overlay, "keyboard-on-empty-list") != FALSE; };

  p.focus_items();
  // Sets by hand the flag that GTK turns on for keyboard use, so this part of the test needs no
  // real key press.
  gtk_window_set_focus_visible(GTK_WINDOW(window), TRUE);
  EXPECT_TRUE(wait_until(marked)) << "the keyboard shows on the empty list";
  gtk_window_set_focus_visible(GTK_WINDOW(window), FALSE);
  EXPECT_TRUE(wait_until([&] { return !marked(); })) << "a pointer user sees no mark";
  // The mark must be back before the focus moves. Otherwise its absence after the move could still
  // come from the hidden focus of the step before.
  gtk_window_set_focus_visible(GTK_WINDOW(window), TRUE);
  ASSERT_TRUE(wait_until(marked));
  gtk_widget_grab_focus(GTK_WIDGET(SearchBox::entry(BrowserWindow::of(window).parts().search_box)));
  EXPECT_TRUE(wait_until([&] { return !marked(); })) << "the focus left the list";
  // A column title above the empty list, reached with Shift+Tab, is not the list.
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // The focus is in the search box now. It goes back into the list so that Shift+Tab starts there
  // and reaches the titles above it.
  p.focus_items();
  ASSERT_TRUE(wait_until(marked));
  // The key goes to whichever window holds the X focus, so this window must have it before the key
  // is sent.
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers shift+Tab"));
  // True when the focus widget is itself one of the column titles. The focus is read again on each
  // call, because it can still move after the key.
  const auto on_title = [&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    for (auto [column, title] : DetailsView::header_titles(FolderPaneWidget::details_view(BrowserWindow::of(window).parts().folder_pane)))
      if (focus == title) return true;
    return false;
  };
  ASSERT_TRUE(wait_until(on_title)) << "Shift+Tab did not reach a column title";
  // The condition never holds, so this just runs the main loop for 300 ms. A mark that is set late
  // would appear in that time, and the title must still have the focus afterwards.
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(on_title());
  // Rules out the other reason for a missing mark: the focus is visible, so only its place on a
  // title can explain that the list is not marked.
  EXPECT_TRUE(gtk_window_get_focus_visible(GTK_WINDOW(window)));
  EXPECT_FALSE(marked()) << "a focused column title marked the list";
}

// Covers the three places the focus can land: the inner list when there are no items, an item when
// there are some, and the page's own area when the folder cannot be listed.
TEST_F(FolderPaneTest, FocusLandsOnTheListOfAnEmptyFolderAndOnAnItemOtherwise) {
  const fs::path empty = folder_ / "empty", filled = three_files("filled");
  fs::create_directories(empty);
  TwBrowserWindow* window = open();
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(window)); };

  ASSERT_EQ(w.navigate_to(uri_of(empty)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.note_says_empty(); }));
  p.focus_items();
  ASSERT_NE(focus(), nullptr);
  // With no rows there is no item to hold the focus, yet it must stay inside the view so that keys
  // keep working there. That is why view_has_focus is true while focused_position is empty.
  EXPECT_TRUE(GTK_IS_LIST_VIEW(focus())) << "the view's inner list, not an item";
  EXPECT_EQ(p.focused_position(), std::nullopt);
  EXPECT_TRUE(p.view_has_focus());

  ASSERT_EQ(w.navigate_to(uri_of(filled)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.listed_address() == uri_of(filled) && p.item_count() == 3; }));
  p.focus_items();
  // Asks for an item in particular, since focus_items may leave the focus on the view itself. The
  // item can take it on a later turn of the loop, hence the wait.
  p.ensure_focus_item();
  EXPECT_TRUE(wait_until([&] { return p.focused_position().has_value(); }))
      << "an item takes the focus, not the view; focus on " << (focus() ? G_OBJECT_TYPE_NAME(focus()) : "none");
  // Positions count from 0, so 2 is the last of the three files and differs from the first item,
  // where the focus would land by default.
  p.focus_item_quietly(2);
  EXPECT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(2); }));
  EXPECT_TRUE(p.selected_uris().empty()) << "focusing quietly selects nothing";
  EXPECT_TRUE(wait_until([&] { return !p.visible_positions().empty(); }));
  EXPECT_EQ(p.first_item_position(), std::optional<guint>(0));

  // This folder is never created, so the pane ends on the error page, which has no list to take
  // the focus.
  ASSERT_EQ(w.navigate_to(uri_of(folder_ / "missing")), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Empty; }));
  p.focus_items();
  EXPECT_TRUE(p.view_has_focus()) << "the empty page's area holds the focus";
  EXPECT_TRUE(gtk_widget_has_css_class(focus(), "empty-folder-area"));
}

// Applies view modes straight to the widget while the pane has the focus. A real change of mode or
// icon size must carry the focus into the new view, and applying the mode already shown must leave
// it alone.
TEST_F(FolderPaneTest, ANewViewModeTakesTheFocusAndTheShownModeKeepsIt) {
  const fs::path filled = three_files("filled");
  TwBrowserWindow* window = open();
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  TwFolderPane* widget = w.parts().folder_pane;
  auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(window)); };
  ASSERT_EQ(w.navigate_to(uri_of(filled)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.listed_address() == uri_of(filled) && p.item_count() == 3; }));
  p.focus_items();
  ASSERT_TRUE(p.view_has_focus());

  const GridMode icons{GridMode::Kind::Icons, 5};
  FolderPaneWidget::apply_view_mode(widget, icons);
  EXPECT_TRUE(p.view_has_focus()) << "focus on " << (focus() ? G_OBJECT_TYPE_NAME(focus()) : "none");
  // view_has_focus does not say which view it means, so the focus widget must also lie inside the
  // icon view.
  EXPECT_TRUE(focus() != nullptr && gtk_widget_is_ancestor(focus(), GTK_WIDGET(FolderPaneWidget::icon_view(widget))));

  p.focus_item_quietly(2);
  ASSERT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(2); }));
  // The widget itself is remembered, not its position: a view that was rebuilt could have the
  // focus at the same position on another widget.
  GtkWidget* before = focus();
  FolderPaneWidget::apply_view_mode(widget, icons);
  EXPECT_EQ(focus(), before) << "applying the shown mode moves nothing";

  FolderPaneWidget::apply_view_mode(widget, GridMode{GridMode::Kind::Icons, 9});
  EXPECT_TRUE(p.view_has_focus()) << "a new icon size refocuses too";
  // No grid mode means the details view, as the check of the focus's ancestor below confirms.
  FolderPaneWidget::apply_view_mode(widget, std::nullopt);
  EXPECT_TRUE(p.view_has_focus());
  EXPECT_TRUE(focus() != nullptr && gtk_widget_is_ancestor(focus(), GTK_WIDGET(FolderPaneWidget::details_view(widget))));
}

// Two types with two files each give two groups, starting at positions 0 and 2. Once the first is
// collapsed, the focus must land on position 2, although the only selected item lies in the first
// group.
TEST_F(FolderPaneTest, InAGroupedDetailsViewTheFocusLeavesCollapsedGroups) {
  const fs::path dir = folder_ / "grouped";
  fs::create_directories(dir);
  for (const char* name : {"a.txt", "b.txt", "c.png", "d.png"}) std::ofstream(dir / name) << name;
  TwBrowserWindow* window = open_at(dir, 4);
  gtk_window_present(GTK_WINDOW(window));
  FolderPane& p = pane(window);
  activate(window, "view", g_variant_new_string("details"));
  activate(window, "group-by", g_variant_new_string("type"));
  TwDetailsView* details = FolderPaneWidget::details_view(BrowserWindow::of(window).parts().folder_pane);
  // Gives an empty list both when the view has no grouped selection and when that selection has no
  // groups, so the waits can poll it while the grouping is still being set up.
  auto groups = [&] {
    TwGroupedSelection* grouped = DetailsView::grouped_selection(details);
    auto slots = grouped != nullptr ? GroupedSelection::groups(grouped) : std::nullopt;
    return slots ? slots->groups() : std::vector<SlotGroup>{};
  };
  ASSERT_TRUE(wait_until([&] { return groups().size() == 2; }));
  // Copies, because groups() builds a new vector on each call. Their start positions stay right
  // after the collapse, since hidden items keep their positions: the second group still starts at
  // 2.
  const SlotGroup first = groups()[0], second = groups()[1];
  // The only selected item lies in a group that gets collapsed.
  p.select_uris({uri_of(dir / p.entry_at(first.start)->name)});
  GroupedSelection::set_collapsed(DetailsView::grouped_selection(details), first.key, true);
  // The empty check comes first because the list may have no groups at the moment of a poll, and
  // groups()[0] would then read past its end.
  ASSERT_TRUE(wait_until([&] { return !groups().empty() && groups()[0].collapsed; }));
  EXPECT_FALSE(p.position_shown(first.start)) << "a collapsed group hides its items";
  EXPECT_TRUE(p.position_shown(second.start));
  // Four files have the positions 0 to 3, so 4 is the first one past the end and must answer false
  // rather than fail.
  EXPECT_FALSE(p.position_shown(4)) << "past the list";
  p.focus_items();  // the view takes the focus, then the groups decide which item
  // The first item of the first open group takes the focus: its own row, not a heading's.
  EXPECT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(second.start); }))
      << "focused " << (p.focused_position() ? int(*p.focused_position()) : -1);
  EXPECT_EQ(p.first_item_position(), std::optional<guint>(second.start));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Home, This PC and Settings are drawn without a listing: the folder shown before them is no
// longer watched, so its changes are not listed behind the page; back there it is listed anew.
TEST_F(FolderPaneTest, APageWithoutAListingStopsWatchingTheFolderBeforeIt) {
  const fs::path dir = three_files("watched");
  // Must be set before open_at, which builds the window with these preferences.
  preferences_ = [](Preferences& prefs) { prefs.home_quick_access = true; };
  TwBrowserWindow* window = open_at(dir, 3);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  std::ofstream(dir / "d.txt") << "d";
  // Shows that the watch works before the pages are tried. Without it, a folder that was never
  // watched would pass the checks below too.
  ASSERT_TRUE(wait_until([&] { return p.item_count() == 4; })) << "the folder is watched";
  guint expected = 4;
  for (const char* page : {"tw:home", "tw:pc", "tw:settings"}) {
    SCOPED_TRACE(page);
    ASSERT_EQ(w.navigate_to(page), std::nullopt);
    // Settings does not put the pane in the Landing state, so the window's own flag is accepted in
    // its place.
    ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Landing || w.settings_shown(); }));
    // page[3] is the first letter after "tw:", so the files are new-h.txt, new-p.txt and
    // new-s.txt. Each turn adds a file of its own, and the expected count goes 5, 6, 7.
    std::ofstream(dir / (std::string("new-") + page[3] + ".txt")) << page;
    ++expected;
    // Runs the main loop for 1.5 seconds so that a watch still in place would have time to list
    // the new file. The result is false by design and is not used.
    wait_until([] { return false; }, 1500);
    // Less than, not equal to the old count: the pane may keep its old rows or drop them behind
    // the page, and either is fine.
    EXPECT_LT(p.item_count(), expected) << "listed again behind the page";
    ASSERT_EQ(w.navigate_to(uri_of(dir)), std::nullopt);
    // The count is what proves the new listing, because the pane may have kept this same address
    // while the page was shown.
    ASSERT_TRUE(wait_until([&] { return p.listed_address() == uri_of(dir) && p.item_count() == expected; }));
  }
}

// A folder of real files orders by the whole names, extensions included, whether the pane
// shows the extensions or hides them.
TEST_F(FolderPaneTest, NamesOrderByTheWholeNameWhetherExtensionsShowOrNot) {
  const fs::path dir = folder_ / "budgets";
  fs::create_directories(dir);
  for (const char* name : {"notes.txt", "Budget 2024.xlsx", "notes", "Budget 2024 (10).xlsx", "Budget 2024 (2).xlsx"})
    std::ofstream(dir / name) << name;
  TwBrowserWindow* window = open_at(dir, 5);
  FolderPane& p = pane(window);
  // Reads the entries' whole names, not the text in the rows, so the same expected list serves
  // with extensions shown and hidden.
  const auto order = [&] {
    std::vector<std::string> names;
    for (guint i = 0; i < p.item_count(); ++i) names.push_back(p.entry_at(i)->name);
    return names;
  };
  // The numbers in brackets compare by value, so (2) comes before (10). A sort on names without
  // their extensions would put "Budget 2024" first, as the shorter one; with the whole name the
  // space before "(2)" sorts ahead of the dot of ".xlsx", and it comes third.
  const std::vector<std::string> whole = {"Budget 2024 (2).xlsx", "Budget 2024 (10).xlsx", "Budget 2024.xlsx", "notes",
                                          "notes.txt"};
  // The call returns a reference the caller owns, so it is released here. An action without a
  // state counts as off.
  const auto shows_extensions = [&] {
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "file-name-extensions");
    const bool on = state != nullptr && g_variant_get_boolean(state);
    if (state != nullptr) g_variant_unref(state);
    return on;
  };
  // Two turns see both settings, whichever one the window starts with. The order is checked at the
  // start of a turn, before the switch, and the second switch brings back the first setting.
  for (int turn = 0; turn < 2; ++turn) {
    SCOPED_TRACE(shows_extensions() ? "extensions shown" : "extensions hidden");
    EXPECT_EQ(order(), whole);
    const bool before = shows_extensions();
    activate(window, "file-name-extensions");
    ASSERT_TRUE(wait_until([&] { return shows_extensions() != before; }));
    // Lets work queued by the switch run, such as sorting again, before the next turn reads the
    // order. The iterations do not block when nothing is waiting.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  }
}

// The details pane names the one selected file as the list does: turning extensions on or off
// renames it there at once, with the same selection.
TEST_F(FolderPaneTest, TheDetailsPaneTitleFollowsTheExtensionsSwitch) {
  const fs::path dir = folder_ / "named";
  fs::create_directories(dir);
  std::ofstream(dir / "report.txt") << "r";
  preferences_ = [](Preferences& p) { p.show_details_pane = true; };
  TwBrowserWindow* window = open_at(dir, 1);
  FolderPane& p = pane(window);
  // Selects the only file as well as focusing it, because the title names a file only while
  // exactly one is selected.
  p.scroll_to_position(0, kScrollFocus | kScrollSelect);
  GtkLabel* title = DetailsPane::parts(BrowserWindow::of(window).parts().details_pane).title;
  const auto titled = [&](const char* text) { return wait_until([&] { return text_of(title) == text; }); };
  ASSERT_TRUE(titled("report")) << text_of(title);
  activate(window, "file-name-extensions");
  EXPECT_TRUE(titled("report.txt")) << text_of(title);
  activate(window, "file-name-extensions");
  EXPECT_TRUE(titled("report")) << text_of(title);
  // The selection is the same after two switches, so the title changed through the rename and not
  // through a new selection.
  EXPECT_EQ(p.selected_positions(), std::vector<guint>{0});
}

// Helpers for tests with two panes in one tab. The sides are Start and End, and one of them is the
// active side that navigation goes to.
class SplitView : public PaneWindowTest {
 protected:
  // Looks the pane up on each call. Which pane a side shows depends on the tab, so a reference
  // kept across a tab switch could mean a pane that is no longer shown.
  static FolderPane& side_pane(TwBrowserWindow* window, PaneSide side) {
    return FolderPane::of(PanePool::of(BrowserWindow::of(window)).current_pane(side));
  }
  static bool has_class(GtkBox* column, const char* name) { return gtk_widget_has_css_class(GTK_WIDGET(column), name); }
  static bool split_state(TwBrowserWindow* window) {
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "split-view");
    const bool on = state != nullptr && g_variant_get_boolean(state);
    if (state != nullptr) g_variant_unref(state);
    return on;
  }
};

// Splits twice and closes the split once from each side. Both times the place of the side that is
// not active must survive, and it must end up in the start column, even if it was in the end
// column before.
TEST_F(SplitView, SplitSwitchAndUnsplitKeepTheOtherSidesLocation) {
  const fs::path a = folder_ / "a", b = folder_ / "b";
  fs::create_directories(a / "inner");
  fs::create_directories(b);
  std::ofstream(b / "one.txt") << "1";
  TwBrowserWindow* window = open_at(a, 1);
  BrowserWindow& w = BrowserWindow::of(window);
  const BrowserWindowParts& parts = w.parts();

  activate(window, "split-view");
  ASSERT_TRUE(split_state(window));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(parts.end_pane_column)));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(parts.start_pane_caption)));
  EXPECT_EQ(w.tabs().active_tab()->side, PaneSide::End) << "the new side becomes active";
  EXPECT_TRUE(has_class(parts.end_pane_column, "active-pane"));
  EXPECT_TRUE(has_class(parts.start_pane_column, "inactive-pane"));
  EXPECT_TRUE(wait_until([&] { return side_pane(window, PaneSide::End).listed_address() == uri_of(a); }))
      << "the same folder opens on the other side";
  EXPECT_TRUE(std::string(gtk_label_get_text(parts.end_pane_caption)).ends_with("a"));
  EXPECT_NE(gtk_widget_get_tooltip_text(GTK_WIDGET(parts.start_pane_caption)), nullptr);

  // The end side goes elsewhere; the start side becomes active by a press into its column.
  ASSERT_EQ(w.navigate_to(uri_of(b)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return side_pane(window, PaneSide::End).listed_address() == uri_of(b); }));
  // Navigation went to the active end side alone; the start side must still list the folder it
  // had.
  EXPECT_EQ(side_pane(window, PaneSide::Start).listed_address(), uri_of(a));
  EXPECT_TRUE(std::string(gtk_label_get_text(parts.end_pane_caption)).ends_with("b"))
      << "the heading of the side navigated names its new place: " << gtk_label_get_text(parts.end_pane_caption);
  EXPECT_TRUE(std::string(gtk_label_get_text(parts.start_pane_caption)).ends_with("a"));
  // Changes the active side without navigating. The style classes swap, and the window's current
  // location becomes a, the folder this side already lists.
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  EXPECT_TRUE(has_class(parts.start_pane_column, "active-pane"));
  EXPECT_TRUE(has_class(parts.end_pane_column, "inactive-pane"));
  EXPECT_EQ(w.current_location(), uri_of(a));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(parts.end_pane_caption))) << "the captions stay";

  // Split view off closes the side the user works in, as its Close would: the other side's
  // place stays, shown in the start column. Here the start side is active, so b stays.
  activate(window, "split-view");
  EXPECT_FALSE(split_state(window));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.end_pane_column)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.start_pane_caption)));
  EXPECT_EQ(w.current_location(), uri_of(b));
  // Only the start side is left in an unsplit tab, so b, which was listed in the end column, now
  // has to be listed in the start column.
  EXPECT_EQ(w.tabs().active_tab()->side, PaneSide::Start);
  EXPECT_TRUE(wait_until([&] { return side_pane(window, PaneSide::Start).listed_address() == uri_of(b); }));
  EXPECT_FALSE(has_class(parts.start_pane_column, "active-pane"));

  // From the end side, the start side's place stays.
  activate(window, "split-view");
  ASSERT_TRUE(split_state(window));
  ASSERT_EQ(w.tabs().active_tab()->side, PaneSide::End);
  // The new side opened on b, like the side it was split from. It moves to a so that the sides
  // differ; with b on both, the location after closing could not show which side stayed.
  ASSERT_EQ(w.navigate_to(uri_of(a)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return side_pane(window, PaneSide::End).listed_address() == uri_of(a); }));
  activate(window, "split-view");
  EXPECT_FALSE(split_state(window));
  EXPECT_EQ(w.current_location(), uri_of(b));
  EXPECT_EQ(w.tabs().active_tab()->side, PaneSide::Start);
  EXPECT_TRUE(wait_until([&] { return side_pane(window, PaneSide::Start).listed_address() == uri_of(b); }));
}

// Going Back into Network on one side of a split keeps that side active while the network page
// loads and after, whichever side was driven; the other side keeps its own place.
TEST_F(SplitView, BackIntoNetworkKeepsTheDrivenSideActive) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path a = folder_ / "a", b = folder_ / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  TwBrowserWindow* window = open_at(a, 0);
  BrowserWindow& w = BrowserWindow::of(window);
  // Key presses from the X server reach only a mapped window, so this one is presented and waited
  // for before any key is sent.
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  activate(window, "split-view");
  ASSERT_TRUE(split_state(window));
  // Start is driven a second time after End, so the test also covers a side that becomes active
  // again and already has Network in its history.
  for (const PaneSide driven : {PaneSide::Start, PaneSide::End, PaneSide::Start}) {
    SCOPED_TRACE(driven == PaneSide::Start ? "start side" : "end side");
    const PaneSide other = driven == PaneSide::Start ? PaneSide::End : PaneSide::Start;
    ASSERT_TRUE(activate_split_side(w, driven));
    // Network is not waited for. It only has to enter the history right before b, so that a single
    // step Back from b leads to it.
    ASSERT_EQ(w.navigate_to("network:///"), std::nullopt);
    ASSERT_EQ(w.navigate_to(uri_of(b)), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return side_pane(window, driven).listed_address() == uri_of(b); }));
    // Noted before the step Back, to show at the end that the side not driven did not move.
    const std::string kept = side_pane(window, other).listed_address();
    ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
    // The key acts on the pane that has the focus, so the driven side must hold it.
    side_pane(window, driven).focus_items();
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+Left"));
    // While it loads and once it has: the side that went Back is the active one.
    bool stayed = true;
    // The check sits inside the polled condition, so it runs on every poll. A side that changes
    // for a moment and then changes back is still caught, because stayed cannot become true again.
    const bool arrived = wait_until([&] {
      stayed = stayed && w.tabs().active_tab()->side == driven;
      return w.current_location().starts_with("network:") && side_pane(window, driven).listed_address().starts_with("network:");
    });
    EXPECT_TRUE(arrived) << w.current_location();
    // The page can still do work after its address has changed, so the active side is watched for
    // another 100 turns of the loop.
    for (int i = 0; i < 100; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      stayed = stayed && w.tabs().active_tab()->side == driven;
    }
    EXPECT_TRUE(stayed) << "the active pane moved to the other side";
    EXPECT_EQ(side_pane(window, other).listed_address(), kept);
  }
}

// Panes too narrow for the columns: Name keeps its least width; the columns after it scroll.
TEST_F(SplitView, TheNameColumnKeepsItsLeastWidthWhenThePanesNarrow) {
  const fs::path a = folder_ / "a";
  fs::create_directories(a);
  for (const char* name : {"Quarterly report for the board.pdf", "b.txt", "c.txt"})
    std::ofstream(a / name) << name;
  TwBrowserWindow* window = open_at(a, 3);
  // Two panes share 700 pixels, so each gets less than 350, too little for all the columns at
  // their normal widths.
  gtk_window_set_default_size(GTK_WINDOW(window), 700, 500);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  activate(window, "view", g_variant_new_string("details"));
  activate(window, "split-view");
  ASSERT_TRUE(split_state(window));
  ASSERT_TRUE(wait_until([&] { return side_pane(window, PaneSide::End).item_count() == 3; }));
  // The Name column's width: from its title to the next column's title.
  auto name_width = [&](PaneSide side) {
    TwDetailsView* view = FolderPaneWidget::details_view(PanePool::of(w).current_pane(side));
    // Optional, because any x, 0 and negative ones included, can be a real position once the
    // columns scroll.
    std::optional<float> name;
    float next = -1;
    for (auto [column, title] : DetailsView::header_titles(view)) {
      graphene_rect_t bounds;
      // Titles of columns that are not shown have no place in the row and would spoil the search
      // for the nearest one.
      if (!gtk_widget_get_mapped(title) || !gtk_widget_compute_bounds(title, GTK_WIDGET(view), &bounds)) continue;
      if (column == DetailsColumn::Name) name = bounds.origin.x;
      else if (next < 0 || bounds.origin.x < next) next = bounds.origin.x;
    }
    // With Name at 0 and other titles at 142 and 260, next is 142 and the width is 142. If Name
    // was not found, or no title lies to its right, the result is -1, which fails the comparison
    // below and lets the wait go on.
    return name && next > *name ? int(next - *name) : -1;
  };
  // Both sides must have the width in the same poll, so one pane cannot get its width at the cost
  // of the other.
  EXPECT_TRUE(wait_until([&] { return name_width(PaneSide::Start) >= 142 && name_width(PaneSide::End) >= 142; }))
      << name_width(PaneSide::Start) << " and " << name_width(PaneSide::End) << " px";
}

// A new side lists the folder without first calling it empty: until the listing is known it
// shows nothing (or that it is working), looked at on every turn of the loop.
TEST_F(SplitView, ANewSideNeverCallsItsFolderEmptyBeforeListingIt) {
  const fs::path a = folder_ / "a";
  fs::create_directories(a);
  for (int i = 0; i < 40; ++i) std::ofstream(a / ("item-" + std::to_string(i) + ".txt")) << i;
  TwBrowserWindow* window = open_at(a, 40);
  gtk_window_present(GTK_WINDOW(window));
  // Repeats the split because a wrong note would show only for a moment, and later turns may meet
  // a side that was opened before.
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE(turn);
    activate(window, "split-view");
    ASSERT_TRUE(split_state(window));
    std::string seen;
    // The note is looked at before the count on each poll, so one that appears ahead of the rows
    // is recorded even though it is gone when the wait ends. Only the first sighting is kept, with
    // the count at that time.
    const bool listed = wait_until([&] {
      FolderPane& end = side_pane(window, PaneSide::End);
      if (end.note_says_empty() && seen.empty()) seen = "\"This folder is empty.\" with " + std::to_string(end.item_count()) + " items";
      return end.item_count() == 40;
    }, 10000);
    EXPECT_TRUE(listed) << side_pane(window, PaneSide::End).listed_address() << " with "
                        << side_pane(window, PaneSide::End).item_count() << "; start "
                        << side_pane(window, PaneSide::Start).listed_address();
    EXPECT_EQ(seen, "");
    // The end side is active here, so it is the one that closes. The start side keeps listing the
    // folder, and the next turn splits from the same place.
    activate(window, "split-view");
    ASSERT_TRUE(wait_until([&] { return !split_state(window); }));
  }
}

// The new side starts with the view of the pane the user was in: its sort, direction and
// columns too, also where no folder keeps a view of its own.
TEST_F(SplitView, ANewSideTakesTheSortAndColumnsOfThePaneSplit) {
  const fs::path a = folder_ / "a";
  fs::create_directories(a);
  std::ofstream(a / "one.txt") << "1";
  for (bool per_folder : {false, true}) {
    SCOPED_TRACE(per_folder ? "per-folder views" : "one view for all folders");
    preferences_ = [per_folder](Preferences& p) { p.per_folder_views = per_folder; };
    TwBrowserWindow* window = open_at(a, 1);
    activate(window, "view", g_variant_new_string("details"));
    activate(window, "sort", g_variant_new_string("size"));
    activate(window, "direction", g_variant_new_string("descending"));
    activate(window, "details-column", g_variant_new_string("created"));
    // Taken before the split, as the measure for the new side.
    const ViewProperties before = pane_view_properties(PanePool::of(BrowserWindow::of(window)).current_pane(PaneSide::Start));
    // Makes sure the sort has reached the first pane; otherwise the comparison below could match
    // two panes that both have the default.
    ASSERT_EQ(before.sort, "size");
    activate(window, "split-view");
    ASSERT_TRUE(split_state(window));
    ASSERT_TRUE(wait_until([&] { return side_pane(window, PaneSide::End).item_count() == 1; }));
    const ViewProperties after = pane_view_properties(PanePool::of(BrowserWindow::of(window)).current_pane(PaneSide::End));
    EXPECT_EQ(after.mode, "details");
    EXPECT_EQ(after.sort, "size");
    EXPECT_TRUE(after.descending);
    EXPECT_EQ(after.details_columns, before.details_columns);
    // Each turn needs a window built with its own preference, so this one goes before the next is
    // opened.
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Scrolls the end side, makes the start side active and stores the view state. The tab's record
// for the side now inactive must hold the position its pane still has.
TEST_F(SplitView, TheInactiveSidesScrollIsKeptInItsRecord) {
  const fs::path a = folder_ / "a", many = folder_ / "many";
  fs::create_directories(a);
  fs::create_directories(many);
  // Counting from 1000 gives all names four digits, item-1000 to item-1299. Three hundred rows are
  // far taller than the window, so there is room to scroll.
  for (int i = 0; i < 300; ++i) std::ofstream(many / ("item-" + std::to_string(1000 + i))) << "x";
  TwBrowserWindow* window = open_at(a, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(split_active_tab(w, uri_of(many)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return side_pane(window, PaneSide::End).item_count() == 300; }));
  FolderPane& end = side_pane(window, PaneSide::End);
  end.set_scroll_position(400);
  // The list can move only once its rows are laid out, and it may not stop exactly at 400. So the
  // test waits for any position above 0 and later compares with the pane's own value.
  ASSERT_TRUE(wait_until([&] { return end.scroll_position() > 0.0; }));
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  remember_view_state(w);
  const TabState* tab = w.tabs().active_tab();
  // A tab without a split has no record for another side, so this must hold before the record is
  // read.
  ASSERT_TRUE(tab->other_side);
  EXPECT_EQ(tab->other_side->scroll, end.scroll_position());
  EXPECT_GT(tab->other_side->scroll, 0.0);
}

// refresh_other_side has to bring the inactive pane in line with the tab's record for that side:
// first its set of columns, then the page it shows.
TEST_F(SplitView, TheInactiveSideFollowsItsOwnRecord) {
  const fs::path a = folder_ / "a";
  fs::create_directories(a);
  TwBrowserWindow* window = open_at(a, 0);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(split_active_tab(w, std::string("trash:///")), std::nullopt);
  ASSERT_EQ(w.tabs().active_tab()->side, PaneSide::End);
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  // The recycle bin on the inactive side keeps its own column set.
  TwDetailsView* end = FolderPaneWidget::details_view(PanePool::of(w).current_pane(PaneSide::End));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(DetailsView::column_context(end), ColumnContext::RecycleBin);
  EXPECT_EQ(DetailsView::column_context(FolderPaneWidget::details_view(active_pane(w))), ColumnContext::Folder);
  DetailsView::set_column_context(end, ColumnContext::Folder);  // as a side never shown active has it
  // Only the refresh can put the recycle bin's columns back, since the line before has just taken
  // them away.
  refresh_other_side(w);
  EXPECT_EQ(DetailsView::column_context(end), ColumnContext::RecycleBin);
  // A page on the inactive side shows as a page, not as the listing it had before.
  ASSERT_TRUE(activate_split_side(w, PaneSide::End));
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  refresh_other_side(w);
  EXPECT_EQ(side_pane(window, PaneSide::End).state(), PaneState::Landing);
  // The side has left the recycle bin, so its columns are those of an ordinary folder again.
  EXPECT_EQ(DetailsView::column_context(end), ColumnContext::Folder);
}

TEST_F(SplitView, EachTabKeepsItsOwnPane) {
  const fs::path a = folder_ / "a", b = folder_ / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  std::ofstream(b / "x") << "x";
  TwBrowserWindow* window = open_at(a, 0);
  BrowserWindow& w = BrowserWindow::of(window);
  // The pane is kept by pointer, because the test is about identity: coming back to the tab must
  // show this same widget, not another that lists the same folder.
  TwFolderPane* first = active_pane(w);
  const TabId first_tab = *w.tabs().active();
  ASSERT_EQ(open_in_new_tab(w, uri_of(b), false, true), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).listed_address() == uri_of(b); }));
  TwFolderPane* second = active_pane(w);
  EXPECT_NE(first, second) << "the new tab lists into a pane of its own";
  EXPECT_EQ(FolderPane::of(first).listed_address(), uri_of(a)) << "the first tab's rows stay built";
  // Makes the first tab the active one in the tab list; the call after it brings that tab's place,
  // and with it its pane, into the window.
  w.tabs().set_active(first_tab);
  enter_history_entry(w, first_tab, true);
  EXPECT_EQ(active_pane(w), first);
  // The stack must show the pane as well, since active_pane only says which one belongs to the
  // tab.
  EXPECT_EQ(gtk_stack_get_visible_child(w.parts().start_pane_stack), GTK_WIDGET(first));
}

// One tab is split and the other is not. Switching between them must change the columns, the
// captions, the active side and the state of the split action together.
TEST_F(SplitView, SwitchingTabsShowsEachTabsOwnSplit) {
  const fs::path a = folder_ / "a", b = folder_ / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  TwBrowserWindow* window = open_at(a, 0);
  BrowserWindow& w = BrowserWindow::of(window);
  const BrowserWindowParts& parts = w.parts();
  ASSERT_EQ(open_in_new_tab(w, uri_of(b), false, true), std::nullopt);
  const TabId plain_tab = *w.tabs().active();
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).listed_address() == uri_of(b); }));
  // The first tab in the list is the one open_at made, so the split goes to it and the tab opened
  // after it stays plain.
  select_tab(w, w.tabs().tabs().front()->id);
  activate(window, "split-view");
  ASSERT_TRUE(split_state(window));
  const TabId split_tab = *w.tabs().active();
  select_tab(w, plain_tab);
  EXPECT_EQ(w.current_location(), uri_of(b));
  // A tab without a split shows one column, and its side is the active one.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.end_pane_column)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.start_pane_caption)));
  EXPECT_EQ(w.active_side(), BrowserWindow::PaneSide::Start);
  EXPECT_FALSE(split_state(window));
  // The split tab was left with its end side active, so it must come back with both columns and
  // that same side, although the plain tab used Start in between.
  select_tab(w, split_tab);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(parts.end_pane_column)));
  EXPECT_EQ(w.active_side(), BrowserWindow::PaneSide::End);
  EXPECT_TRUE(has_class(parts.end_pane_column, "active-pane"));
  EXPECT_TRUE(split_state(window));
}

}  // namespace
}  // namespace tw
