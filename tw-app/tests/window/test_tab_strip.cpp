// The tab strip in a real window under the test X server: widget reuse, marks, and the close
// button reached through real pointer input.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/progress_ring/progress_ring.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {
namespace {

using testing::wait_for;
using testing::xdotool;

TabView view(std::uint64_t id, std::string title, bool active = false) {
  TabView v;
  v.id = id;
  v.title = title;
  v.address = "file:///srv/" + title;
  v.art = "folder";
  v.active = active;
  return v;
}

std::vector<GtkWidget*> row_widgets(TwTabStrip* strip) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(TabStrip::tabs(strip))); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    out.push_back(c);
  return out;
}

GtkWidget* close_of(GtkWidget* tab) { return gtk_widget_get_last_child(tab); }

class TabStripWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_title(window_, "tw-tab-strip-test");
    gtk_window_set_default_size(window_, 900, 80);
    strip_ = TW_TAB_STRIP(g_object_new(TW_TYPE_TAB_STRIP, nullptr));
    gtk_widget_set_halign(GTK_WIDGET(strip_), GTK_ALIGN_START);
    gtk_window_set_child(window_, GTK_WIDGET(strip_));
    GSimpleActionGroup* group = g_simple_action_group_new();
    GSimpleAction* close = g_simple_action_new("close-tab-by-id", G_VARIANT_TYPE_UINT64);
    g_signal_connect(close, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer data) {
                       static_cast<std::vector<std::uint64_t>*>(data)->push_back(g_variant_get_uint64(id));
                     }),
                     &closed_);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(close));
    g_object_unref(close);
    gtk_widget_insert_action_group(GTK_WIDGET(window_), "win", G_ACTION_GROUP(group));
    g_object_unref(group);
    gtk_window_present(window_);
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(strip_)); }, 5000));
  }
  void TearDown() override { gtk_window_destroy(window_); }

  // A widget's centre in window coordinates.
  std::string centre_of(GtkWidget* widget) {
    graphene_point_t in = GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0F, gtk_widget_get_height(widget) / 2.0F);
    graphene_point_t out;
    EXPECT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(window_), &in, &out));
    return std::to_string(int(out.x)) + " " + std::to_string(int(out.y));
  }

  GtkWindow* window_ = nullptr;
  TwTabStrip* strip_ = nullptr;
  std::vector<std::uint64_t> closed_;
};

TEST_F(TabStripWindow, KeepsUnchangedTabsAndRebuildsRetitledOnes) {
  TabStrip::set_tabs(strip_, {view(1, "alpha", true), view(2, "beta"), view(3, "gamma")});
  const auto first = row_widgets(strip_);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(gtk_widget_has_css_class(first[0], "active"));
  EXPECT_TRUE(gtk_widget_get_focusable(first[0]));
  EXPECT_FALSE(gtk_widget_get_focusable(first[1]));
  EXPECT_STREQ(gtk_label_get_text(TabStrip::title_of_tab(first[1])), "beta");
  EXPECT_TRUE(gtk_widget_get_visible(close_of(first[0])));
  EXPECT_FALSE(gtk_widget_get_visible(close_of(first[1])));

  // Only the active tab changes: every widget stays, the marks move.
  TabStrip::set_tabs(strip_, {view(1, "alpha"), view(2, "beta", true), view(3, "gamma")});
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
  EXPECT_NE(second[2], first[1]);
  EXPECT_STREQ(gtk_label_get_text(TabStrip::title_of_tab(second[2])), "renamed");

  // Two views with one id cannot share the one kept widget.
  TabStrip::set_tabs(strip_, {view(3, "gamma"), view(3, "gamma")});
  const auto twins = row_widgets(strip_);
  ASSERT_EQ(twins.size(), 2u);
  EXPECT_EQ(twins[0], first[2]);
  EXPECT_NE(twins[1], first[2]);

  TabStrip::set_tabs(strip_, {});
  EXPECT_TRUE(row_widgets(strip_).empty());
  EXPECT_TRUE(TabStrip::tab_views(strip_).empty());
}

TEST_F(TabStripWindow, BusyTabSwapsItsIconWithoutANewWidget) {
  TabView loading = view(7, "docs", true);
  TabStrip::set_tabs(strip_, {loading});
  GtkWidget* tab = row_widgets(strip_).at(0);
  EXPECT_FALSE(G_TYPE_CHECK_INSTANCE_TYPE(gtk_widget_get_first_child(tab), ProgressRing::static_type()));
  loading.busy = true;
  TabStrip::set_tabs(strip_, {loading});
  EXPECT_EQ(row_widgets(strip_).at(0), tab);
  EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(gtk_widget_get_first_child(tab), ProgressRing::static_type()));
  loading.busy = false;
  TabStrip::set_tabs(strip_, {loading});
  EXPECT_EQ(row_widgets(strip_).at(0), tab);
  EXPECT_FALSE(G_TYPE_CHECK_INSTANCE_TYPE(gtk_widget_get_first_child(tab), ProgressRing::static_type()));
}

TEST_F(TabStripWindow, MarksMenuFlagsAndSnapshotBadge) {
  TabView old = view(2, "photos");
  old.snapshot_label = "3 May";
  TabStrip::set_tabs(strip_, {view(1, "alpha", true), old});
  const auto tabs = row_widgets(strip_);
  EXPECT_TRUE(gtk_widget_has_css_class(tabs[1], "snapshot-tab"));

  TabStrip::set_drag_source_mark(strip_, true, 2);
  EXPECT_TRUE(gtk_widget_has_css_class(tabs[1], "tab-drag-source"));
  EXPECT_FALSE(gtk_widget_has_css_class(tabs[0], "tab-drag-source"));
  EXPECT_TRUE(gtk_widget_get_visible(close_of(tabs[1])));  // a carried tab keeps its close button
  TabStrip::set_drag_source_mark(strip_, false, 0);
  EXPECT_FALSE(gtk_widget_has_css_class(tabs[1], "tab-drag-source"));
  TabStrip::set_file_drop_mark(strip_, true, 99);  // unknown id marks nothing
  EXPECT_FALSE(gtk_widget_has_css_class(tabs[0], "file-drop-active"));
  EXPECT_FALSE(gtk_widget_has_css_class(tabs[1], "file-drop-active"));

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
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(tabs[2]) > 0; }, 5000));
  ASSERT_TRUE(xdotool("search --sync --name tw-tab-strip-test windowfocus --sync"));

  // The tab under a point, and none on a close button when dragging.
  graphene_point_t in = GRAPHENE_POINT_INIT(4, 4), at;
  ASSERT_TRUE(gtk_widget_compute_point(tabs[1], GTK_WIDGET(strip_), &in, &at));
  ASSERT_TRUE(TabStrip::tab_at(strip_, at.x, at.y).has_value());
  EXPECT_EQ(TabStrip::tab_at(strip_, at.x, at.y)->id, 2u);

  ASSERT_TRUE(xdotool("search --name tw-tab-strip-test mousemove --window %1 " + centre_of(tabs[2])));
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_visible(close_of(tabs[2])); }, 5000));
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(close_of(tabs[2])) > 0; }, 5000));
  graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(close_of(tabs[2])) / 2.0F, 5), on_close;
  ASSERT_TRUE(gtk_widget_compute_point(close_of(tabs[2]), GTK_WIDGET(strip_), &middle, &on_close));
  EXPECT_FALSE(TabStrip::draggable_tab_at(strip_, on_close.x, on_close.y).has_value());
  EXPECT_EQ(TabStrip::tab_at(strip_, on_close.x, on_close.y)->id, 3u);

  ASSERT_TRUE(xdotool("search --name tw-tab-strip-test mousemove --window %1 " + centre_of(close_of(tabs[2]))));
  ASSERT_TRUE(wait_for([&] { return (gtk_widget_get_state_flags(close_of(tabs[2])) & GTK_STATE_FLAG_PRELIGHT) != 0; }, 3000));
  // A real click on an inactive tab's button that the hover just showed.
  ASSERT_TRUE(xdotool("click 1"));
  ASSERT_TRUE(wait_for([&] { return !closed_.empty(); }, 5000));
  EXPECT_EQ(closed_, std::vector<std::uint64_t>{3});
  ASSERT_TRUE(xdotool("search --name tw-tab-strip-test mousemove --window %1 " + centre_of(close_of(tabs[0]))));
  ASSERT_TRUE(xdotool("click 1"));
  ASSERT_TRUE(wait_for([&] { return closed_.size() == 2; }, 5000));
  EXPECT_EQ(closed_.back(), 1u);

  // Leaving the tab hides its button again; the active tab keeps its own.
  ASSERT_TRUE(xdotool("search --name tw-tab-strip-test mousemove --window %1 5 75"));
  EXPECT_TRUE(wait_for([&] { return !gtk_widget_get_visible(close_of(tabs[2])); }, 5000));
  EXPECT_TRUE(gtk_widget_get_visible(close_of(tabs[0])));
}

TEST_F(TabStripWindow, ArrowsShowOnlyWhileTheTabsOverflow) {
  gtk_window_set_default_size(window_, 300, 80);
  gtk_widget_set_size_request(GTK_WIDGET(strip_), 300, -1);
  gtk_widget_set_hexpand(GTK_WIDGET(strip_), FALSE);
  std::vector<TabView> many;
  for (std::uint64_t i = 1; i <= 12; ++i) many.push_back(view(i, "folder number " + std::to_string(i), i == 12));
  TabStrip::set_tabs(strip_, {view(1, "a", true)});
  wait_for([] { return false; }, 200);
  EXPECT_FALSE(gtk_widget_get_visible(TabStrip::scroll_button(strip_, false)));
  TabStrip::set_tabs(strip_, many);
  EXPECT_TRUE(wait_for([&] { return gtk_widget_get_visible(TabStrip::scroll_button(strip_, true)); }, 5000));
  EXPECT_TRUE(gtk_widget_get_visible(TabStrip::scroll_button(strip_, false)));
  TabStrip::set_tabs(strip_, {view(1, "a", true)});
  EXPECT_TRUE(wait_for([&] { return !gtk_widget_get_visible(TabStrip::scroll_button(strip_, true)); }, 5000));
}

}  // namespace
}  // namespace tw
