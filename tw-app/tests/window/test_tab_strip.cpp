// The tab strip in a real window under the test X server: widget reuse, marks, and the close
// button reached through real pointer input.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/progress_ring/progress_ring.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/tab_layout/tab_layout.hpp"
#include "tw-app/window/tab_strip/tab_edges.hpp"
#include "tw-app/window/tab_strip/tab_menu.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {
namespace {

using testing::wait_for;
using testing::xdotool;

// Tests the tab strip on two levels. Tables of cases check the functions for layout, scrolling,
// edges, art and menu items, and a real window checks the widget itself. The widget tests give the
// strip a whole list of views and then look at its row of child widgets, where equal pointers
// before and after show that a widget was kept. Sizes and hover effects exist only after the main
// loop has laid out the window, so such tests wait first. Closing a tab ends in an action that the
// fixture supplies and that only records the tab's id.
TabView view(std::uint64_t id, std::string title, bool active = false) {
  TabView v;
  v.id = id;
  v.title = title;
  v.address = "file:///srv/" + title;
  v.art = art_code(ArtKind::PlainFolder);
  v.active = active;
  return v;
}

// The children in row order, as borrowed pointers. A tab that is not built yet has its widget here
// too, so the count is the number of views.
std::vector<GtkWidget*> row_widgets(TwTabStrip* strip) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(TabStrip::tabs(strip))); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    out.push_back(c);
  return out;
}

// Relies on the close button being the last child of a built tab. A snapshot badge, where there is
// one, stands just before it.
GtkWidget* close_of(GtkWidget* tab) { return gtk_widget_get_last_child(tab); }

// Shows a lone strip in a plain window. The window has no actions of its own, so the fixture
// supplies the one that the close buttons need.
class TabStripWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = GTK_WINDOW(gtk_window_new());
    // Without decorations there is no title bar or shadow around the content, so a point in the
    // window can be given to xdotool as it is.
    gtk_window_set_decorated(window_, FALSE);
    // The title is how xdotool finds this window, so the commands in the tests have to use the
    // same text.
    gtk_window_set_title(window_, "tw-tab-strip-test");
    gtk_window_set_default_size(window_, 900, 80);
    strip_ = TW_TAB_STRIP(g_object_new(TW_TYPE_TAB_STRIP, nullptr));
    // Keeps the strip at its own width instead of stretching it across the window, which the test
    // of the painted separators compares with the width of the row.
    gtk_widget_set_halign(GTK_WIDGET(strip_), GTK_ALIGN_START);
    gtk_window_set_child(window_, GTK_WIDGET(strip_));
    GSimpleActionGroup* group = g_simple_action_group_new();
    GSimpleAction* close = g_simple_action_new("close-tab-by-id", G_VARIANT_TYPE_UINT64);
    // The unary plus turns the lambda into a plain function pointer, which cannot capture, so the
    // vector travels as the user data. It is a member of the fixture and outlives the window.
    g_signal_connect(close, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer data) {
                       static_cast<std::vector<std::uint64_t>*>(data)->push_back(g_variant_get_uint64(id));
                     }),
                     &closed_);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(close));
    g_object_unref(close);
    // The strip's buttons look for "win." actions up the widget tree and find this group on the
    // window. The window keeps its own reference, so the local one is dropped.
    gtk_widget_insert_action_group(GTK_WIDGET(window_), "win", G_ACTION_GROUP(group));
    g_object_unref(group);
    gtk_window_present(window_);
    // Nothing can be measured or hit before the strip is mapped. A failed ASSERT in SetUp keeps
    // the test body from running.
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(strip_)); }, 5000));
  }
  void TearDown() override { gtk_window_destroy(window_); }

  // A widget's centre in window coordinates.
  std::string centre_of(GtkWidget* widget) {
    // The result is "x y" in whole pixels, cut off and not rounded, ready to end an xdotool
    // command. A tab 100 by 35 at (102, 5) gives "152 22".
    graphene_point_t in = GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0F, gtk_widget_get_height(widget) / 2.0F);
    graphene_point_t out;
    EXPECT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(window_), &in, &out));
    return std::to_string(int(out.x)) + " " + std::to_string(int(out.y));
  }

  GtkWindow* window_ = nullptr;
  TwTabStrip* strip_ = nullptr;
  std::vector<std::uint64_t> closed_;
};

// A tab's widget is kept for as long as its id and what it shows stay the same, while the active
// mark is changed in place. Keeping widgets matters because hover, focus and a running press
// belong to the widget and would be lost with it.
TEST_F(TabStripWindow, KeepsUnchangedTabsAndRebuildsRetitledOnes) {
  TabStrip::set_tabs(strip_, {view(1, "alpha", true), view(2, "beta"), view(3, "gamma")});
  const auto first = row_widgets(strip_);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(gtk_widget_has_css_class(first[0], "active"));
  // Only the active tab takes the keyboard focus, so the strip is a single stop for the Tab key.
  EXPECT_TRUE(gtk_widget_get_focusable(first[0]));
  EXPECT_FALSE(gtk_widget_get_focusable(first[1]));
  EXPECT_STREQ(gtk_label_get_text(TabStrip::title_of_tab(first[1])), "beta");
  EXPECT_TRUE(gtk_widget_get_visible(close_of(first[0])));
  EXPECT_FALSE(gtk_widget_get_visible(close_of(first[1])));

  // Only the active tab changes: every widget stays, the marks move.
  TabStrip::set_tabs(strip_, {view(1, "alpha"), view(2, "beta", true), view(3, "gamma")});
  // The vectors hold pointers, so this compares identity and order and not just looks.
  EXPECT_EQ(row_widgets(strip_), first);
  EXPECT_FALSE(gtk_widget_has_css_class(first[0], "active"));
  EXPECT_TRUE(gtk_widget_has_css_class(first[1], "active"));
  EXPECT_FALSE(gtk_widget_get_visible(close_of(first[0])));
  EXPECT_TRUE(gtk_widget_get_visible(close_of(first[1])));

  // Retitled: a new widget in the old place; reordered: the same widgets moved.
  TabStrip::set_tabs(strip_, {view(3, "gamma"), view(1, "alpha"), view(2, "renamed", true)});
  const auto second = row_widgets(strip_);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], first[2]);
  EXPECT_EQ(second[1], first[0]);
  // The id is still 2, but the changed title asks for a new widget. The two tabs that only moved
  // keep theirs.
  EXPECT_NE(second[2], first[1]);
  EXPECT_STREQ(gtk_label_get_text(TabStrip::title_of_tab(second[2])), "renamed");

  // Two views with one id cannot share the one kept widget.
  TabStrip::set_tabs(strip_, {view(3, "gamma"), view(3, "gamma")});
  const auto twins = row_widgets(strip_);
  ASSERT_EQ(twins.size(), 2u);
  // The first view with the id gets the kept widget and the second one a new widget. A widget can
  // have only one place in the row.
  EXPECT_EQ(twins[0], first[2]);
  EXPECT_NE(twins[1], first[2]);

  TabStrip::set_tabs(strip_, {});
  EXPECT_TRUE(row_widgets(strip_).empty());
  EXPECT_TRUE(TabStrip::tab_views(strip_).empty());
}

// A tab shrinks to seven average characters of its title's font, measured in the font's own
// units and rounded to pixels once; a shorter title keeps its own width.
TEST_F(TabStripWindow, ATitleRoomShrinksToSevenCharactersOfItsFont) {
  TabStrip::set_tabs(strip_, {view(1, "a title much longer than seven characters", true), view(2, "ab")});
  const auto tabs = row_widgets(strip_);
  ASSERT_EQ(tabs.size(), 2u);
  GtkLabel* title = TabStrip::title_of_tab(tabs[0]);
  ASSERT_NE(title, nullptr);
  PangoFontMetrics* metrics = pango_context_get_metrics(gtk_widget_get_pango_context(GTK_WIDGET(title)), nullptr, nullptr);
  // The wider of the average letter and the average digit counts as one character.
  const int c = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                         pango_font_metrics_get_approximate_digit_width(metrics));
  pango_font_metrics_unref(metrics);
  // Multiplying before rounding matters. With 7500 Pango units a character, 52500 / 1024 is 51.3
  // and gives 52 pixels, while rounding each character up to 8 pixels first would give 56.
  const int seven = int(std::ceil(7 * c / double(PANGO_SCALE)));
  // Measures the title's parent, because the minimum belongs to the room around the label and not
  // to the label itself. The -1 means that no height is given.
  const auto room_minimum = [](GtkLabel* label) {
    int minimum = 0;
    gtk_widget_measure(gtk_widget_get_parent(GTK_WIDGET(label)), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr,
                       nullptr, nullptr);
    return minimum;
  };
  EXPECT_EQ(room_minimum(title), seven) << "character width " << c << " Pango units";
  GtkLabel* short_title = TabStrip::title_of_tab(tabs[1]);
  int natural = 0;
  gtk_widget_measure(GTK_WIDGET(short_title), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
  // Guards the last check: a title as wide as seven characters would not tell the two rules apart.
  ASSERT_LT(natural, seven);
  EXPECT_EQ(room_minimum(short_title), natural);
}

// Busy is a passing state and only changes the icon inside the kept widget, while a change of art
// makes a new tab.
TEST_F(TabStripWindow, BusyTabSwapsItsIconWithoutANewWidget) {
  TabView loading = view(7, "docs", true);
  loading.art = location_art(page_kind_address(PageKind::ThisPc), {});
  // The idle icon is the art image of the view's art at 16 px.
  auto expect_art = [&](GtkWidget* icon) {
    // A failed ASSERT leaves only this lambda, which spares the lines below a widget of the wrong
    // type.
    ASSERT_TRUE(TW_IS_ART_IMAGE(icon));
    EXPECT_EQ(ArtImage::art(TW_ART_IMAGE(icon)), loading.art);
    EXPECT_EQ(ArtImage::pixel_size(TW_ART_IMAGE(icon)), 16);
    EXPECT_TRUE(gtk_widget_has_css_class(icon, "tab-icon"));
    EXPECT_EQ(gtk_widget_get_margin_end(icon), 10);
  };
  TabStrip::set_tabs(strip_, {loading});
  GtkWidget* tab = row_widgets(strip_).at(0);
  expect_art(gtk_widget_get_first_child(tab));
  // Only the first child changes, from the art image to the progress ring and back. Both carry the
  // "tab-icon" class.
  loading.busy = true;
  TabStrip::set_tabs(strip_, {loading});
  EXPECT_EQ(row_widgets(strip_).at(0), tab);
  EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(gtk_widget_get_first_child(tab), ProgressRing::static_type()));
  EXPECT_TRUE(gtk_widget_has_css_class(gtk_widget_get_first_child(tab), "tab-icon"));
  loading.busy = false;
  TabStrip::set_tabs(strip_, {loading});
  EXPECT_EQ(row_widgets(strip_).at(0), tab);
  expect_art(gtk_widget_get_first_child(tab));
  // Another picture is another tab.
  loading.art = search_tab_art();
  TabStrip::set_tabs(strip_, {loading});
  EXPECT_NE(row_widgets(strip_).at(0), tab);
  expect_art(gtk_widget_get_first_child(row_widgets(strip_).at(0)));
}

// Tabs and the location view show a location by what it is: a page, the home folder, a known
// folder (on a share as its place), a device, a drive, an archive, a network place.
TEST(TabArt, ALocationShowsWhatItIs) {
  struct Case {
    std::string address;
    std::uint32_t art;
  };
  const auto icon = [](std::uint8_t code) { return art_code(ArtKind::ProgramIcon, code); };
  const auto page = [](PageKind kind) { return std::string(page_kind_address(kind)); };
  const auto tile = [](bool disconnected, std::uint8_t target) {
    return art_code(ArtKind::NetworkTile, disconnected ? 1 : 0, target);
  };
  Environment names;
  names.home = "/home/ann";
  names.network_folders = {"/run/user/1000/gvfs"};
  // The table is shared by the whole process and not passed to location_art, so it is emptied at
  // the end to keep it out of other tests. An entry does not settle the art alone: Templates still
  // shows a plain folder, and Music on a share shows a network tile.
  set_known_folder_table({{"/home/ann/Downloads", StandardFolderKind::Download},
                          {"/home/ann/Templates", StandardFolderKind::Templates},
                          {"smb://nas/share/Music", StandardFolderKind::Music}});
  // The flag before the kind is false for the mapped drive only, and that is the one whose tile is
  // expected as disconnected.
  const std::vector<NetworkPlaceRecord> places = {
      {"smb://nas/share", "share on nas", true, true, NetworkPlaceKind::Place},
      {"smb://nas/media", "Media (M:)", true, false, NetworkPlaceKind::MappedDrive},
      {"sftp://box", "box", false, true, NetworkPlaceKind::Server},
  };
  // The drive is listed without a slash at its end, while the case below asks for it with one.
  // Both have to mean the same drive.
  const std::vector<std::string> drives = {"file:///media/ann/STICK"};
  const Case cases[] = {
      {page(PageKind::Home), icon(87)},
      {page(PageKind::ThisPc), art_code(ArtKind::TintedThisPc, 0, 95)},
      {page(PageKind::Gallery), art_code(ArtKind::TintedHome, 0, 89)},
      {page(PageKind::Network), icon(108)},
      {page(PageKind::RecycleBin), icon(56)},
      {page(PageKind::Recent), icon(86)},
      {page(PageKind::RecentLocations), icon(49)},
      {page(PageKind::Settings), icon(130)},
      {"trash:///", icon(56)},
      {"recent:///", icon(86)},
      {"network:///", icon(108)},
      // Below those pages an address is a folder like any other.
      {"trash:///folder", art_code(ArtKind::PlainFolder)},
      {"recent:///folder", art_code(ArtKind::PlainFolder)},
      {"file:///home/ann/", icon(87)},
      {"file:///home/ann/Downloads/", art_code(ArtKind::TintedKnownFolder, 1, 23)},
      {"file:///home/ann/Templates", art_code(ArtKind::PlainFolder)},
      {"smb://nas/share/Music", tile(false, 4)},
      {"mtp://phone/", icon(116)},
      {"file:///", art_code(ArtKind::PlainDrive)},
      {"file://", art_code(ArtKind::PlainDrive)},
      {"file:///media/ann/STICK/", icon(82)},
      {"tw-zip:file:///home/ann/a.zip!/", art_code(ArtKind::ZipFolder)},
      {"smb://NAS/share/", tile(false, 8)},
      {"smb://nas/media", tile(true, 9)},
      {"sftp://box/", tile(false, 10)},
      {"smb://other/thing", tile(false, 8)},
      {"file:///run/user/1000/gvfs/smb-share:server=nas,share=share", tile(false, 8)},
      {"file:///srv/docs", art_code(ArtKind::PlainFolder)},
  };
  for (const Case& c : cases) EXPECT_EQ(location_art(c.address, {&names, places, drives}), c.art) << c.address;
  set_known_folder_table({});
  EXPECT_EQ(search_tab_art(), icon(122));
}

TEST_F(TabStripWindow, MarksMenuFlagsSnapshotBadgeAndTooltips) {
  TabView old = view(2, "photos");
  old.snapshot_label = "3 May";
  old.tooltip = "/srv/photos · Previous version · 3 May";
  TabStrip::set_tabs(strip_, {view(1, "alpha", true), old});
  const auto tabs = row_widgets(strip_);
  EXPECT_TRUE(gtk_widget_has_css_class(tabs[1], "snapshot-tab"));
  // Tooltips are set on widgets not yet shown; each must still be shown, and show its text.
  EXPECT_STREQ(gtk_widget_get_tooltip_text(tabs[1]), old.tooltip.c_str());
  EXPECT_TRUE(gtk_widget_get_has_tooltip(tabs[1]));
  EXPECT_TRUE(gtk_widget_get_visible(tabs[1]));
  EXPECT_FALSE(gtk_widget_get_has_tooltip(tabs[0]));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(close_of(tabs[0])), "Close tab");
  EXPECT_TRUE(gtk_widget_get_visible(close_of(tabs[0])));
  // The badge is found by its position, so the class is checked before its tooltip is read.
  GtkWidget* badge = gtk_widget_get_prev_sibling(close_of(tabs[1]));
  ASSERT_TRUE(gtk_widget_has_css_class(badge, "snapshot-tab-badge"));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(badge), "Previous version · 3 May");
  EXPECT_TRUE(gtk_widget_get_visible(badge));

  // Takes on or off first and then the tab's id. The strip keeps at most this one mark, so
  // switching it off needs no valid id, and 0 is passed below.
  TabStrip::set_drag_source_mark(strip_, true, 2);
  EXPECT_TRUE(gtk_widget_has_css_class(tabs[1], "tab-drag-source"));
  EXPECT_FALSE(gtk_widget_has_css_class(tabs[0], "tab-drag-source"));
  EXPECT_TRUE(gtk_widget_get_visible(close_of(tabs[1])));  // a carried tab keeps its close button
  TabStrip::set_drag_source_mark(strip_, false, 0);
  EXPECT_FALSE(gtk_widget_has_css_class(tabs[1], "tab-drag-source"));
  TabStrip::set_file_drop_mark(strip_, true, 99);  // unknown id marks nothing
  EXPECT_FALSE(gtk_widget_has_css_class(tabs[0], "file-drop-active"));
  EXPECT_FALSE(gtk_widget_has_css_class(tabs[1], "file-drop-active"));

  // Tab 1 is the first of two, so it is neither the only tab nor the last. Alone in the row it is
  // both.
  const TabMenuFlags first = TabStrip::tab_menu_flags(strip_, 1);
  EXPECT_FALSE(first.only_tab);
  EXPECT_FALSE(first.is_last);
  EXPECT_TRUE(TabStrip::tab_menu_flags(strip_, 2).is_last);
  TabStrip::set_tabs(strip_, {view(1, "alpha", true)});
  const TabMenuFlags alone = TabStrip::tab_menu_flags(strip_, 1);
  EXPECT_TRUE(alone.only_tab);
  EXPECT_TRUE(alone.is_last);
}

TEST_F(TabStripWindow, PointerShowsTheCloseButtonWhichClosesThatTab) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TabStrip::set_tabs(strip_, {view(1, "alpha", true), view(2, "beta"), view(3, "gamma")});
  const auto tabs = row_widgets(strip_);
  // Until the first layout the tabs have no width, and their centres would all fall on one point.
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(tabs[2]) > 0; }, 5000));
  ASSERT_TRUE(xdotool("search --sync --name tw-tab-strip-test windowfocus --sync"));

  // The tab under a point, and none on a close button when dragging.
  graphene_point_t in = GRAPHENE_POINT_INIT(4, 4), at;
  ASSERT_TRUE(gtk_widget_compute_point(tabs[1], GTK_WIDGET(strip_), &in, &at));
  ASSERT_TRUE(TabStrip::tab_at(strip_, at.x, at.y).has_value());
  EXPECT_EQ(TabStrip::tab_at(strip_, at.x, at.y)->id, 2u);

  // In a chained xdotool command, %1 stands for the first window that the search found, so the
  // position counts from that window's corner.
  ASSERT_TRUE(xdotool("search --name tw-tab-strip-test mousemove --window %1 " + centre_of(tabs[2])));
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_visible(close_of(tabs[2])); }, 5000));
  // Visible comes before allocated: the button is shown first and gets its size at the next
  // layout. Its centre, needed for the next move, is wrong until then.
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(close_of(tabs[2])) > 0; }, 5000));
  graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(close_of(tabs[2])) / 2.0F, 5), on_close;
  ASSERT_TRUE(gtk_widget_compute_point(close_of(tabs[2]), GTK_WIDGET(strip_), &middle, &on_close));
  // A press on the close button must not start a drag, so draggable_tab_at finds nothing there,
  // while tab_at still names the tab below.
  EXPECT_FALSE(TabStrip::draggable_tab_at(strip_, on_close.x, on_close.y).has_value());
  EXPECT_EQ(TabStrip::tab_at(strip_, on_close.x, on_close.y)->id, 3u);

  ASSERT_TRUE(xdotool("search --name tw-tab-strip-test mousemove --window %1 " + centre_of(close_of(tabs[2]))));
  // Waits until the button itself is hovered. A click sent earlier could land before GTK has seen
  // the pointer on the button.
  ASSERT_TRUE(wait_for([&] { return (gtk_widget_get_state_flags(close_of(tabs[2])) & GTK_STATE_FLAG_PRELIGHT) != 0; }, 3000));
  // A real click on an inactive tab's button that the hover just showed.
  ASSERT_TRUE(xdotool("click 1"));
  ASSERT_TRUE(wait_for([&] { return !closed_.empty(); }, 5000));
  EXPECT_EQ(closed_, std::vector<std::uint64_t>{3});
  ASSERT_TRUE(xdotool("search --name tw-tab-strip-test mousemove --window %1 " + centre_of(close_of(tabs[0]))));
  ASSERT_TRUE(xdotool("click 1"));
  ASSERT_TRUE(wait_for([&] { return closed_.size() == 2; }, 5000));
  // The active tab shows its button without any hover, so the pointer could go straight to it.
  EXPECT_EQ(closed_.back(), 1u);

  // Leaving the tab hides its button again; the active tab keeps its own.
  ASSERT_TRUE(xdotool("search --name tw-tab-strip-test mousemove --window %1 5 75"));
  EXPECT_TRUE(wait_for([&] { return !gtk_widget_get_visible(close_of(tabs[2])); }, 5000));
  EXPECT_TRUE(gtk_widget_get_visible(close_of(tabs[0])));
}

// Takes the strip from one tab to twelve and back to one, since the arrows have to come and go
// with the overflow.
TEST_F(TabStripWindow, ArrowsShowOnlyWhileTheTabsOverflow) {
  gtk_window_set_default_size(window_, 300, 80);
  // Fixes the strip at 300 pixels, too little for twelve tabs even at a small width.
  gtk_widget_set_size_request(GTK_WIDGET(strip_), 300, -1);
  gtk_widget_set_hexpand(GTK_WIDGET(strip_), FALSE);
  std::vector<TabView> many;
  for (std::uint64_t i = 1; i <= 12; ++i) many.push_back(view(i, "folder number " + std::to_string(i), i == 12));
  TabStrip::set_tabs(strip_, {view(1, "a", true)});
  // The condition never holds, so this simply runs the main loop for 200 ms. An arrow that stays
  // hidden gives no event to wait for.
  wait_for([] { return false; }, 200);
  EXPECT_FALSE(gtk_widget_get_visible(TabStrip::scroll_button(strip_, false)));
  TabStrip::set_tabs(strip_, many);
  EXPECT_TRUE(wait_for([&] { return gtk_widget_get_visible(TabStrip::scroll_button(strip_, true)); }, 5000));
  EXPECT_TRUE(gtk_widget_get_visible(TabStrip::scroll_button(strip_, false)));
  // The forward arrow brings the last tab exactly into view, then turns insensitive.
  GtkWidget* forward = TabStrip::scroll_button(strip_, true);
  // The parent of the row is the scrollable one, and its adjustment holds the position, the
  // visible width and the full width.
  GtkAdjustment* adj = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(gtk_widget_get_parent(GTK_WIDGET(TabStrip::tabs(strip_)))));
  // The limit of 20 presses ends the loop even if the arrow never turns insensitive, and the check
  // after it then fails.
  for (int i = 0; i < 20 && gtk_widget_get_sensitive(forward); ++i) {
    ASSERT_TRUE(testing::press(forward));
    wait_for([] { return false; }, 30);
  }
  EXPECT_FALSE(gtk_widget_get_sensitive(forward));
  // Value plus page is the right edge of the visible part. It has to meet the end of the row
  // exactly, with neither a gap nor a cut-off tab.
  EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(adj) + gtk_adjustment_get_page_size(adj), gtk_adjustment_get_upper(adj));
  TabStrip::set_tabs(strip_, {view(1, "a", true)});
  EXPECT_TRUE(wait_for([&] { return !gtk_widget_get_visible(TabStrip::scroll_button(strip_, true)); }, 5000));
}

// Many tabs: the ones far from the view are built in idle turns; whatever comes in between
// (a new active tab, a busy one) must show once every tab is built, in the same widgets.
TEST_F(TabStripWindow, ManyTabsAreAllBuiltInTheirOwnWidgetsAndFollowLaterViews) {
  std::vector<TabView> many;
  for (std::uint64_t i = 1; i <= 80; ++i) many.push_back(view(i, "folder " + std::to_string(i), i == 40));
  // Index 69 is the tab with id 70, far from the active tab 40, so it is one of those left for
  // later.
  many[69].snapshot_label = "3 May";
  TabStrip::set_tabs(strip_, many);
  const auto first = row_widgets(strip_);
  // Each view has its widget at once and only the contents may follow later. The order and the
  // identity of the widgets are therefore settled from the start.
  ASSERT_EQ(first.size(), 80u);
  // title_of_tab gives null for a tab that is not built. The active tab may not be one of those,
  // as it is in view.
  ASSERT_NE(TabStrip::title_of_tab(first[39]), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(close_of(first[39])));
  // A wider tab takes its width at once, or the row would shift when it is built.
  EXPECT_TRUE(gtk_widget_has_css_class(first[69], "snapshot-tab"));

  many[39].active = false;
  many[79].active = true;
  // Index 77 turns busy, perhaps before it is built. Building must use the latest view and not the
  // one that was current when the widget was made.
  many[77].busy = true;
  TabStrip::set_tabs(strip_, many);
  EXPECT_EQ(row_widgets(strip_), first);
  // The new active tab is shown at once.
  ASSERT_NE(TabStrip::title_of_tab(first[79]), nullptr);
  EXPECT_STREQ(gtk_label_get_text(TabStrip::title_of_tab(first[79])), "folder 80");
  EXPECT_TRUE(gtk_widget_get_visible(close_of(first[79])));

  ASSERT_TRUE(wait_for([&] {
    // Waiting runs the main loop, and with it the idle turns that build the remaining tabs.
    return std::ranges::all_of(first, [](GtkWidget* tab) { return TabStrip::title_of_tab(tab) != nullptr; });
  }, 5000));
  EXPECT_EQ(row_widgets(strip_), first);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_STREQ(gtk_label_get_text(TabStrip::title_of_tab(first[i])), many[i].title.c_str()) << i;
    // Only index 79 may show its button. If 39 showed one as well, the former active tab would
    // have missed the later views.
    EXPECT_EQ(gtk_widget_get_visible(close_of(first[i])), i == 79) << i;
    // The ring has to be in tab 77 alone, which shows that the busy mark reached the right widget
    // and no other.
    EXPECT_EQ(G_TYPE_CHECK_INSTANCE_TYPE(gtk_widget_get_first_child(first[i]), ProgressRing::static_type()), i == 77)
        << i;
  }
}

// The distance is the larger of the step and 40, times dy, and the result stays between 0 and
// upper minus page. From 690 one notch would lead to 730, but the end is 1000 - 300 = 700.
TEST(TabStripWheel, TheWheelTurnsOverflowingTabsSidewaysByAtLeastFortyUnits) {
  struct Case {
    double value, upper, page, step, dy;
    bool handled;
    double after;
  } cases[] = {
      {0, 300, 300, 10, 1, false, 0},     // the tabs fit: the event goes on
      {0, 1000, 300, 0, 1, true, 40},     // a small step still moves 40
      {0, 1000, 300, 39, 1, true, 40},
      {0, 1000, 300, 64, 1, true, 64},    // a larger one is used as it is
      {200, 1000, 300, 0, -1, true, 160}, // back by the same amount
      {0, 1000, 300, 0, 0.5, true, 20},   // smooth deltas by the same step
      {690, 1000, 300, 0, 1, true, 700},  // at the end it stays there, still handled
      {0, 1000, 300, 0, -1, true, 0},
  };
  for (const Case& c : cases) {
    // A new widget has a floating reference. Sinking it makes the test the owner, as the scroller
    // never gets a parent, and the unref at the end frees it.
    GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(g_object_ref_sink(gtk_scrolled_window_new()));
    GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(scroller);
    // The arguments after the value are lower, upper, step, page step and page size, so the
    // table's page is used twice.
    gtk_adjustment_configure(adj, c.value, 0, c.upper, c.step, c.page, c.page);
    EXPECT_EQ(scroll_tabs_with_wheel(scroller, c.dy), c.handled) << c.value << " " << c.step << " " << c.dy;
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(adj), c.after) << c.value << " " << c.step << " " << c.dy;
    g_object_unref(scroller);
  }
}

// A real wheel over the tabs: sideways while they overflow, nothing once they fit.
TEST_F(TabStripWindow, TheMouseWheelScrollsOverflowingTabsSideways) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  std::vector<TabView> many;
  for (std::uint64_t i = 1; i <= 40; ++i) many.push_back(view(i, "folder " + std::to_string(i), i == 1));
  TabStrip::set_tabs(strip_, many);
  GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(
      gtk_widget_get_ancestor(GTK_WIDGET(TabStrip::tabs(strip_)), GTK_TYPE_SCROLLED_WINDOW)));
  // Asks for over 100 pixels of overflow, so that a notch of 40 is not cut short at the end of the
  // row.
  ASSERT_TRUE(wait_for([&] { return gtk_adjustment_get_upper(adj) > gtk_adjustment_get_page_size(adj) + 100; }, 5000));
  // Starts from the left edge, whatever position the strip has chosen for itself.
  gtk_adjustment_set_value(adj, 0);
  const auto tabs = row_widgets(strip_);
  // Under X, button 5 is the wheel turned down and button 4 the wheel turned up. The pause before
  // the click lets the pointer's arrival over the tabs be handled first.
  ASSERT_TRUE(xdotool("search --sync --name tw-tab-strip-test mousemove --window %1 " + centre_of(tabs[1]) +
                      " sleep 0.2 click 5 sleep 0.2"));
  EXPECT_TRUE(wait_for([&] { return gtk_adjustment_get_value(adj) >= 40; }, 3000)) << gtk_adjustment_get_value(adj);
  // The step may be larger than 40, so the way back is compared with the position reached and not
  // with a fixed number.
  const double down = gtk_adjustment_get_value(adj);
  ASSERT_TRUE(xdotool("click 4 sleep 0.2"));
  EXPECT_TRUE(wait_for([&] { return gtk_adjustment_get_value(adj) < down; }, 3000));
}

TEST(TabStripArrows, EachPressBringsTheNextCutOffTabFullyIntoView) {
  // The tabs are 100 wide with gaps of 2, seen through 250 pixels. At 0 the third tab is cut off,
  // and its end at 304 gives 304 - 250 = 54. From there the last tab gives 406 - 250 = 156. Going
  // back, the second tab starts at 102, left of 156, so that becomes the position.
  const std::vector<TabSpan> row = {{0, 100}, {102, 202}, {204, 304}, {306, 406}};
  struct Case {
    double value;
    int direction;
    double target;
  } cases[] = {
      {0, 1, 54},     // the third tab's end at the right edge
      {54, 1, 156},   // then the last tab's
      {156, 1, 156},  // nothing more to show
      {156, -1, 102}, // the second tab's start at the left edge
      {102, -1, 0},
      {0, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scroll_by_tab_target(row, c.value, 250, 0, 406, c.direction), c.target) << c.value << " " << c.direction;
  // Tabs that all fit never scroll.
  EXPECT_EQ(scroll_by_tab_target(row, 0, 500, 0, 500, 1), 0);
}

// The common width is what is left after gaps of 2, shared out evenly and cut to whole pixels, but
// no more than the natural width. Four tabs in 600 get (600 - 6) / 4 = 148.5, so 148. Ten tabs in
// 1000 would get 98, which is below their minimum of 120, so they keep 120.
TEST(TabLayout, TabsShareTheRowByOneCommonWidth) {
  struct Case {
    int row, natural;
    std::vector<TabSize> tabs;
    int common;
    std::vector<int> x, widths;
  };
  // The number is the tab's smallest width and the flag marks a snapshot tab. In a row of 500 with
  // one of each, 498 pixels remain. 191 + (191 + 115) = 497 fits and 192 + 307 = 499 does not, so
  // the common width is 191.
  const TabSize plain{90, false};
  const std::vector<TabSize> ten(10, TabSize{120, false});
  const Case cases[] = {
      {2000, 215, {plain}, 215, {0}, {215}},
      {600, 215, {plain, plain, plain, plain}, 148, {0, 150, 300, 450}, {148, 148, 148, 148}},
      // Below the smallest width the tabs keep it, and the row scrolls.
      {1000, 215, ten, 120, {0, 122, 244, 366, 488, 610, 732, 854, 976, 1098}, std::vector<int>(10, 120)},
      // A snapshot tab is 115 px wider than the others, and at least 285.
      {2000, 180, {plain, {200, true}}, 180, {0, 182}, {180, 295}},
      {2000, 160, {plain, {200, true}}, 160, {0, 162}, {160, 285}},
      // Ordinary tabs give way a pixel at a time to make room for a snapshot tab.
      {500, 215, {plain, {200, true}}, 191, {0, 193}, {191, 306}},
      {0, 150, {}, 150, {}, {}},
  };
  for (const Case& c : cases) {
    const TabRowPlan plan = plan_tab_row(c.row, c.natural, c.tabs);
    EXPECT_EQ(plan.common_width, c.common) << c.row << "/" << c.tabs.size();
    EXPECT_EQ(plan.x, c.x) << c.row << "/" << c.tabs.size();
    EXPECT_EQ(plan.widths, c.widths) << c.row << "/" << c.tabs.size();
  }
  // The minimum and natural widths do not depend on the row offered, so a row of 0 will do. The 18
  // is nine gaps of 2 between ten tabs.
  const TabRowPlan row = plan_tab_row(0, 215, ten);
  EXPECT_EQ(row.minimum, 10 * 120 + 18);
  EXPECT_EQ(row.natural, 10 * 215 + 18);
  // Without tabs there are no gaps either: the width is 0 and not minus one gap.
  EXPECT_EQ(plan_tab_row(0, 215, {}).natural, 0);
  for (auto [width_class, pixels] : {std::pair{0, 215}, {2, 215}, {3, 180}, {4, 150}})
    EXPECT_EQ(TabLayout::natural_width_for_class(width_class), pixels);
}

// The close-tab keys of an open tab menu: the menu's own tab closes, not the active one, and
// only while the menu is shown.
TEST_F(TabStripWindow, TheCloseTabKeysInATabMenuCloseThatTab) {
  // Tab 1 is active and the menu belongs to tab 2, so the id recorded below tells which of the two
  // the keys act on.
  TabStrip::set_tabs(strip_, {view(1, "alpha", true), view(2, "beta")});
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(row_widgets(strip_)[1]) > 0; }, 5000));
  show_tab_menu(strip_, 2, graphene_point_t{20, 10});
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(strip_), "tab-menu");
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); }, 5000));
  // The shortcut the menu holds for the close-tab keys.
  GtkShortcut* close = nullptr;
  // Both this list and the items taken from it come with a full reference, so each of them is
  // released after use.
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(menu));
  for (guint i = 0; i < g_list_model_get_n_items(controllers) && close == nullptr; ++i) {
    auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_SHORTCUT_CONTROLLER(controller))
      for (guint j = 0; j < g_list_model_get_n_items(G_LIST_MODEL(controller)) && close == nullptr; ++j) {
        auto* shortcut = static_cast<GtkShortcut*>(g_list_model_get_item(G_LIST_MODEL(controller), j));
        GdkModifierType mods{};
        guint key = 0;
        GtkShortcutTrigger* trigger = gtk_shortcut_get_trigger(shortcut);
        // Other kinds of trigger leave the key at 0, which matches nothing below.
        if (GTK_IS_KEYVAL_TRIGGER(trigger)) {
          key = gtk_keyval_trigger_get_keyval(GTK_KEYVAL_TRIGGER(trigger));
          mods = gtk_keyval_trigger_get_modifiers(GTK_KEYVAL_TRIGGER(trigger));
        }
        // The pointer outlives the reference dropped on the next line. It stays valid because the
        // controller on the menu still owns the shortcut.
        if (key == GDK_KEY_w && mods == GDK_CONTROL_MASK) close = shortcut;
        g_object_unref(shortcut);
      }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  ASSERT_NE(close, nullptr) << "no Ctrl+W on the tab menu";
  GtkShortcutAction* action = gtk_shortcut_get_action(close);
  // Activates the shortcut's action directly, without a key event, so the test does not depend on
  // which window has the keyboard focus.
  EXPECT_TRUE(gtk_shortcut_action_activate(action, GTK_SHORTCUT_ACTION_EXCLUSIVE, GTK_WIDGET(menu), nullptr));
  EXPECT_EQ(closed_, std::vector<std::uint64_t>{2});
  EXPECT_TRUE(wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(menu)); }, 5000));
  // Closed: the keys go on to the window's own close-tab.
  EXPECT_FALSE(gtk_shortcut_action_activate(action, GTK_SHORTCUT_ACTION_EXCLUSIVE, GTK_WIDGET(menu), nullptr));
  // Still one entry: the declined activation after closing has recorded nothing.
  EXPECT_EQ(closed_.size(), 1u);
}

// A tab menu opened by its position (the scenes' road) opens as the pointer opens it, below its
// tab, with nothing to give the focus back to; a position without a tab opens nothing. From the
// keyboard the same menu opens in keyboard mode.
TEST_F(TabStripWindow, ATabMenuOpenedByPositionOpensAsThePointerOpensIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is missing";
  TabStrip::set_tabs(strip_, {view(1, "alpha", true), view(2, "beta")});
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(row_widgets(strip_)[1]) > 0; }, 5000));
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(strip_), "tab-menu");
  const auto shown = [&] { return gtk_widget_get_visible(GTK_WIDGET(menu)) != FALSE; };
  // Positions count from 0, so with two tabs 2 is the first one without a tab. The menu must stay
  // hidden as well.
  EXPECT_FALSE(show_tab_menu_for_index(strip_, 2));
  EXPECT_FALSE(shown());
  // Both roads share one menu widget. The keyboard case runs first, so the pointer case also shows
  // that the keyboard mode of the earlier opening does not stick.
  struct Case {
    const char* road;
    std::function<void()> open;
    bool by_keyboard;
  } cases[] = {
      // The Menu key on the focused tab (the active one: the strip's one stop for the keyboard).
      {"from the keyboard",
       [&] {
         ASSERT_TRUE(xdotool("search --sync --name tw-tab-strip-test windowfocus --sync"));
         // The key goes to whichever window is active, so both the window and the tab must really
         // have the focus before it is sent.
         ASSERT_TRUE(wait_for([&] { return gtk_window_is_active(window_); }, 5000));
         GtkWidget* tab = row_widgets(strip_)[0];
         ASSERT_TRUE(gtk_widget_grab_focus(tab));
         ASSERT_TRUE(wait_for([&] { return gtk_widget_has_focus(tab); }, 5000));
         ASSERT_TRUE(testing::press_keys("Menu"));
       },
       true},
      {"by position", [&] { EXPECT_TRUE(show_tab_menu_for_index(strip_, 1)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    c.open();
    ASSERT_TRUE(wait_for(shown, 5000));
    EXPECT_EQ(MenuPopover::of(menu).opened_by_keyboard(), c.by_keyboard);
    ASSERT_FALSE(MenuPopover::of(menu).items().empty());
    EXPECT_EQ(MenuPopover::of(menu).items().front().label, "Close tab");
    gtk_popover_popdown(GTK_POPOVER(menu));
    // The menu has to be hidden again before the next case, or the wait for it to open would be
    // met by the earlier opening.
    ASSERT_TRUE(wait_for([&] { return !shown(); }, 5000));
  }
}

TEST(TabEdges, SeparatorsStandBetweenQuietTabsAndFlaresBesideTheActiveOne) {
  using Points = std::vector<std::pair<float, float>>;
  struct Case {
    const char* what;
    std::vector<TabRect> tabs;
    double left, right;
    Points separators;
    std::optional<std::pair<float, float>> start, end;
  };
  // Each tab is 100 by 35 at y 5. Placed at 0, 102 and 204, they leave the same gap of 2 as in the
  // real row.
  auto tab = [](float x, bool active = false, bool hovered = false) {
    return TabRect{GRAPHENE_RECT_INIT(x, 5, 100, 35), active, hovered};
  };
  // A separator 19 high is centred on the tab, at 5 + (35 - 19) / 2 = 13, and stands in the gap
  // after it. The flares are 4 by 4 and sit at the foot of the active tab, at 5 + 35 - 4 = 36: one
  // begins 4 before its left edge, the other at its right edge. With a range from 150 to 202, the
  // separators at 100 and 202 are both left out.
  const Case cases[] = {
      {"quiet neighbours, in any order", {tab(102), tab(0), tab(204)}, 0, 400, {{100, 13}, {202, 13}}, {}, {}},
      {"none beside the active or the hovered tab", {tab(0, true), tab(102), tab(204, false, true), tab(306)}, 0, 500, {}, {{-4, 36}}, {{100, 36}}},
      {"only inside the visible range", {tab(0), tab(102), tab(204)}, 150, 202, {}, {}, {}},
      {"a flare just past the range's edge is still drawn", {tab(0), tab(102, true)}, 102.5, 202.5, {}, {{98, 36}}, {{202, 36}}},
      {"flares outside the range are not", {tab(0, true), tab(102)}, 150, 400, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const TabEdgePlaces places =
        place_tab_edges(c.tabs, c.left, c.right, GRAPHENE_SIZE_INIT(1, 19), GRAPHENE_SIZE_INIT(4, 4));
    Points separators;
    for (const auto& p : places.separators) separators.emplace_back(p.x, p.y);
    EXPECT_EQ(separators, c.separators) << c.what;
    // Graphene points have no comparison of their own, so an optional point becomes an optional
    // pair. A flare that is not drawn stays empty and is compared as such.
    auto pair_of = [](const std::optional<graphene_point_t>& p) {
      return p ? std::optional(std::pair{p->x, p->y}) : std::nullopt;
    };
    EXPECT_EQ(pair_of(places.start_flare), c.start) << c.what;
    EXPECT_EQ(pair_of(places.end_flare), c.end) << c.what;
  }
}

// The strip paints the separator itself, between the quiet tabs only; the edges take no room.
TEST_F(TabStripWindow, TheStripPaintsSeparatorsBetweenQuietTabs) {
  // Pure red can be told from whatever else the strip paints. The user priority puts this rule
  // above the application's own styles.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_string(css, ".tab-separator { min-width: 1px; min-height: 19px; background: rgb(255,0,0); }");
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_USER);
  TabStrip::set_tabs(strip_, {view(1, "alpha", true), view(2, "beta"), view(3, "gamma")});
  const auto tabs = row_widgets(strip_);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(tabs[2]) > 0; }, 5000));
  // Equal widths show that the separators are only painted and are not children that take up room.
  EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(strip_)), gtk_widget_get_width(GTK_WIDGET(TabStrip::tabs(strip_))));
  auto texture = render_widget_to_texture(GTK_WIDGET(strip_));
  ASSERT_TRUE(texture.has_value()) << texture.error();
  const int width = gdk_texture_get_width(*texture), height = gdk_texture_get_height(*texture);
  // Four bytes per pixel. Converting to size_t first keeps the product from being worked out as an
  // int.
  std::vector<guchar> pixels(std::size_t(width) * height * 4);
  gdk_texture_download(*texture, pixels.data(), std::size_t(width) * 4);
  g_object_unref(*texture);
  // The red column of a separator at the gap after the tab, half way down.
  auto red_after = [&](GtkWidget* tab) {
    graphene_rect_t b;
    EXPECT_TRUE(gtk_widget_compute_bounds(tab, GTK_WIDGET(strip_), &b));
    // Aims at the middle of the 2 pixel gap, less half of the 1 pixel separator. A tab that ends
    // at 215 gives 215 + 1 - 0.5, rounded down to column 215. Half way down the tab is inside the
    // separator, as that is centred.
    const int x = int(std::floor(b.origin.x + b.size.width + 1 - 0.5)), y = int(b.origin.y + b.size.height / 2);
    const guchar* p = &pixels[(std::size_t(y) * width + x) * 4];  // premultiplied BGRA
    return p[2] == 255 && p[1] == 0 && p[0] == 0;
  };
  EXPECT_FALSE(red_after(tabs[0]));  // beside the active tab
  EXPECT_TRUE(red_after(tabs[1]));
  // The provider applies to the whole display, so leaving it there would colour the separators of
  // later tests.
  gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css));
  g_object_unref(css);
}

TEST_F(TabStripWindow, TabsTakeTheWidthOfTheWindowsClass) {
  TabStrip::set_tabs(strip_, {view(1, "alpha", true), view(2, "beta")});
  const auto tabs = row_widgets(strip_);
  // 215 is the natural width of the widest class, and two short titles in a window of 900 have
  // room for it.
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(tabs[1]) == 215; }, 5000));
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
  ASSERT_TRUE(gtk_widget_compute_point(tabs[1], GTK_WIDGET(TabStrip::tabs(strip_)), &origin, &at));
  // The first tab's 215 and the gap of 2.
  EXPECT_EQ(at.x, 217);
  TabStrip::follow_width_class(strip_, 4);
  // The same widgets change their width: a new class only lays the row out again and does not
  // rebuild the tabs.
  EXPECT_TRUE(wait_for([&] { return gtk_widget_get_width(tabs[1]) == 150; }, 5000));
}

// Turns a menu into plain strings, so that its order, its separators and its refused items can be
// compared in one go. A refused item is still listed, marked with "(off)".
std::vector<std::string> labels_of(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const MenuItem& item : items) {
    std::string label = item.separator ? "-" : item.label;
    if (item.availability == MenuAvailability::Refused) label += " (off)";
    out.push_back(label);
  }
  return out;
}

TEST(TabMenu, ItemsFollowTheFlagsAndSessionsAreSortedByName) {
  // The first flag refuses closing the other tabs and the second refuses closing those to the
  // right. The third brings in the items about windows, and the fourth adds the sessions group
  // only together with the third: the second case has it set and shows no group.
  struct Case {
    TabMenuFlags flags;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {{false, false, false, false}, {"Close tab", "Close other tabs", "Close tabs to the right", "Duplicate tab"}},
      {{true, true, false, true}, {"Close tab", "Close other tabs (off)", "Close tabs to the right (off)", "Duplicate tab"}},
      {{false, false, true, false},
       {"Move tab to new window", "Move tab to window…", "Duplicate tab", "Open windows…", "-", "Close tab",
        "Close other tabs", "Close tabs to the right"}},
      {{false, true, true, true},
       {"Move tab to new window", "Move tab to window…", "Duplicate tab", "Open windows…", "Tab sessions", "-",
        "Close tab", "Close other tabs", "Close tabs to the right (off)"}},
  };
  // Given out of order and in mixed case, so that sorting by name shows.
  const std::vector<TabSessionName> sessions{{"1", "beta"}, {"2", "Alpha"}, {"3", "alpha 2"}};
  for (const Case& c : cases) {
    const auto items = tab_menu(7, c.flags, sessions);
    EXPECT_EQ(labels_of(items), c.labels);
    for (const MenuItem& item : items) {
      if (item.action == "win.close-tab-by-id" || item.action == "win.duplicate-tab") {
        // The menu acts on the tab it was opened for, so the id has to travel with the item.
        // Reading the target as a 64-bit number also checks its type.
        EXPECT_EQ(g_variant_get_uint64(item.target.get()), 7u) << item.label;
      }
    }
  }
  const auto items = tab_menu(7, {false, false, true, true}, sessions);
  // With the third and fourth flags set, the sessions group is the fifth item, after the four
  // about moving, duplicating and windows.
  const MenuItem& group = items[4];
  EXPECT_EQ(labels_of(group.submenu), (std::vector<std::string>{"Save current tabs as session…", "-", "Alpha",
                                                                 "alpha 2", "beta", "-", "Manage sessions…"}));
  // The item carries the session's id and not its name. "Alpha" was second in the input and comes
  // first after sorting, so an id taken by position would be wrong here.
  EXPECT_STREQ(g_variant_get_string(group.submenu[2].target.get(), nullptr), "2");
  // Without sessions, the two separators around the names become one, so no empty section is left
  // between them.
  EXPECT_EQ(labels_of(tab_menu(7, {false, false, true, true}, {})[4].submenu),
            (std::vector<std::string>{"Save current tabs as session…", "-", "Manage sessions…"}));
  // Only "Close tab" carries a key label.
  for (const MenuItem& each : items) EXPECT_EQ(each.accel_label.has_value(), each.label == "Close tab") << each.label;
}

}  // namespace
}  // namespace tw
