// The details pane as the stylesheets lay it out: its buttons and heading keep clear of the
// rows next to them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/pane_details.hpp"

namespace tw {
namespace {

constexpr float kLeastGap = 8;

graphene_rect_t bounds_in(GtkWidget* widget, GtkWidget* root) {
  graphene_rect_t r{};
  EXPECT_TRUE(gtk_widget_compute_bounds(widget, root, &r));
  return r;
}

TEST(DetailsPaneLook, ButtonsAndTheHeadingStandApartFromTheRows) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw");
  gtk_window_set_default_size(window, 300, 900);
  auto* pane = TW_DETAILS_PANE(g_object_new(TW_TYPE_DETAILS_PANE, nullptr));
  gtk_window_set_child(window, GTK_WIDGET(pane));
  gtk_widget_set_visible(GTK_WIDGET(pane), TRUE);
  gtk_window_present(window);
  DetailsSummary details;
  details.name = "meeting notes.txt";
  details.rows = {{"Type", "Text Document", "type"}, {"Size", "1.21 KB", "size"}, {"Modified", "Today", "modified"}};
  details.offer_share = true;
  DetailsPane::show_details(pane, details);
  DetailsPane::set_share_enabled(pane, true);
  const DetailsPane::Parts parts = DetailsPane::parts(pane);
  ASSERT_TRUE(testing::wait_for(
      [&] {
        return gtk_widget_get_mapped(GTK_WIDGET(parts.properties_button)) &&
               gtk_widget_get_first_child(GTK_WIDGET(parts.rows)) != nullptr;
      },
      3000));
  test::spin_for(200);
  GtkWidget* root = GTK_WIDGET(window);
  ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(parts.share_button)));
  ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(parts.details_heading)));
  // Top to bottom: the name, Share, the heading, the rows, Properties.
  const std::pair<GtkWidget*, GtkWidget*> neighbours[] = {
      {parts.title_row, GTK_WIDGET(parts.share_button)},
      {GTK_WIDGET(parts.share_button), GTK_WIDGET(parts.details_heading)},
      {GTK_WIDGET(parts.details_heading), GTK_WIDGET(parts.rows)},
      {GTK_WIDGET(parts.rows), GTK_WIDGET(parts.properties_button)},
  };
  for (const auto& [above, below] : neighbours) {
    const graphene_rect_t a = bounds_in(above, root), b = bounds_in(below, root);
    EXPECT_GE(b.origin.y - (a.origin.y + a.size.height), kLeastGap)
        << G_OBJECT_TYPE_NAME(above) << " above " << G_OBJECT_TYPE_NAME(below);
  }
  // The buttons hold their label off their own edges.
  for (GtkButton* button : {parts.share_button, parts.properties_button})
    EXPECT_GE(gtk_widget_get_height(GTK_WIDGET(button)), 28) << gtk_widget_get_name(GTK_WIDGET(button));
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
