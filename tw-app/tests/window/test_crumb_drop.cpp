// A drag resting on a breadcrumb divider opens the subfolder menu of the crumb before it;
// leaving the bar closes it shortly after, other targets at once.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_bar/crumb_strip.hpp"
#include "tw-app/window/crumb_drop.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {
namespace {

using CrumbDrops = WindowFixture;
using testing::uri_of;
namespace fs = std::filesystem;

// The centres of the dividers of the strip, in bar coordinates, in order.
std::vector<graphene_point_t> divider_points(TwAddressBar* bar) {
  std::vector<graphene_point_t> out;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(AddressBar::crumbs(bar))); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    if (!gtk_widget_has_css_class(c, "crumb-divider") || !gtk_widget_get_child_visible(c)) continue;
    graphene_rect_t b;
    if (gtk_widget_compute_bounds(c, GTK_WIDGET(bar), &b))
      out.push_back(GRAPHENE_POINT_INIT(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
  }
  return out;
}

TEST_F(CrumbDrops, ADividerOpensItsMenuAfterTheDelayAndLeavingClosesIt) {
  const fs::path home = g_get_home_dir();
  for (const char* name : {"Alpha", "Beta"}) fs::create_directories(home / "drops" / name / "deep");
  auto [context, window, browser] = open_browser();
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "drops" / "Beta" / "deep")));
  ASSERT_TRUE(testing::wait_for([&] { return divider_points(bar).size() >= 2; }, 5000));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  const auto points = divider_points(bar);

  // The end divider: the last crumb's folder, nothing marked.
  const auto end = divider_at(bar, points.back().x, points.back().y);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->folder, uri_of(home / "drops" / "Beta" / "deep"));
  EXPECT_EQ(end->next, "");
  // The divider before the last crumb: Beta's menu, with deep marked.
  const graphene_point_t before_last = points[points.size() - 2];
  const auto hover = divider_at(bar, before_last.x, before_last.y);
  ASSERT_TRUE(hover);
  EXPECT_EQ(hover->folder, uri_of(home / "drops" / "Beta"));

  // One step further up: "drops", with Beta marked.
  const graphene_point_t up = points[points.size() - 3];
  crumb_drag_motion(browser, up.x, up.y);
  ASSERT_TRUE(pending_divider_hover(browser));
  EXPECT_EQ(pending_divider_hover(browser)->folder, uri_of(home / "drops"));
  ASSERT_TRUE(testing::wait_for([&] { return crumb_drop_menu(browser) != nullptr; }, 5000));
  TwMenuPopover* menu = crumb_drop_menu(browser);
  const auto& items = MenuPopover::of(menu).items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].label, "Beta");
  EXPECT_TRUE(items[1].bold);
  EXPECT_FALSE(gtk_popover_get_autohide(GTK_POPOVER(menu)));
  // Its rows take drops into their folders.
  GtkListBox* rows = MenuPopover::of(menu).list();
  GtkListBoxRow* beta = MenuPopover::of(menu).row_at(1);
  ASSERT_NE(beta, nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(beta)) > 0; }, 5000));
  graphene_rect_t row_bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(beta), GTK_WIDGET(rows), &row_bounds));
  const auto spot = drop_target_spot(browser, DropTargetKind::CrumbMenu, GTK_WIDGET(rows), row_bounds.origin.x + 4,
                                     row_bounds.origin.y + row_bounds.size.height / 2);
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->destination, uri_of(home / "drops" / "Beta"));
  // The hovered row is marked until the drag moves off it.
  drop_target_highlight(browser, DropTargetKind::CrumbMenu, GTK_WIDGET(rows), spot, 0, 0);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(beta), "file-drop-active"));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(MenuPopover::of(menu).row_at(0)), "file-drop-active"));
  drop_target_label(browser, DropTargetKind::CrumbMenu, std::nullopt);
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(beta), "file-drop-active"));

  // Leaving the bar closes it after a short wait; coming back in time keeps it.
  crumb_drag_leave_bar(browser);
  EXPECT_TRUE(crumb_drop_close_pending(browser));
  crumb_drag_motion_over_menu(browser);
  EXPECT_FALSE(crumb_drop_close_pending(browser));
  crumb_drag_leave_bar(browser);
  ASSERT_TRUE(testing::wait_for([&] { return crumb_drop_menu(browser) == nullptr; }, 5000));

  // Moving on before the delay, or over another target, opens nothing.
  const std::uint64_t generation = crumb_drop_generation(browser);
  crumb_drag_motion(browser, up.x, up.y);
  crumb_drag_motion(browser, 1, 1);  // off the dividers
  EXPECT_FALSE(pending_divider_hover(browser));
  crumb_drag_motion(browser, up.x, up.y);
  crumb_drag_motion_elsewhere(browser);
  EXPECT_GT(crumb_drop_generation(browser), generation);
}

}  // namespace
}  // namespace tw
