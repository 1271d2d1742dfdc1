// The details pane's construction and its one width request.
#include <gtest/gtest.h>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"

namespace tw {
namespace {

int width_request(TwDetailsPane* pane) {
  int w = 0;
  g_object_get(pane, "width-request", &w, nullptr);
  return w;
}

TEST(DetailsPane, ANewPaneIsBuiltInDetailsModeAndAsksForItsWidthOnce) {
  auto* pane = TW_DETAILS_PANE(g_object_ref_sink(g_object_new(TW_TYPE_DETAILS_PANE, nullptr)));
  EXPECT_EQ(width_request(pane), 262);
  EXPECT_FALSE(DetailsPane::preview_mode(pane));
  EXPECT_FALSE(DetailsPane::wanted_width(pane));
  DetailsPane::Parts p = DetailsPane::parts(pane);
  EXPECT_EQ(gtk_image_get_pixel_size(p.preview), 96);
  EXPECT_EQ(gtk_image_get_pixel_size(p.small_art), 32);
  EXPECT_EQ(glyph_image_id(p.hint_glyph), "Info");
  EXPECT_EQ(glyph_image_id(p.share_glyph), "Share");
  EXPECT_EQ(glyph_image_id(p.properties_glyph), "Repair");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.share_button)));
  EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(p.share_button)), "win.share");
  EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(p.properties_button)), "win.properties");

  // Following the window: the same width twice applies once.
  unsigned applied = DetailsPane::width_applications(pane);
  DetailsPane::set_requested_width(pane, 262);
  EXPECT_EQ(DetailsPane::width_applications(pane), applied);

  // The user's width in force: the pane may shrink to 180 and wants the asked width.
  DetailsPane::set_user_width(pane, 300);
  struct Step {
    int ask, request;
    std::optional<int> wanted;
    bool applies;
  } steps[] = {{300, 180, 300, true}, {300, 180, 300, false}, {320, 180, 320, true}};
  for (const Step& s : steps) {
    applied = DetailsPane::width_applications(pane);
    DetailsPane::set_requested_width(pane, s.ask);
    EXPECT_EQ(width_request(pane), s.request) << s.ask;
    EXPECT_EQ(DetailsPane::wanted_width(pane), s.wanted) << s.ask;
    EXPECT_EQ(DetailsPane::width_applications(pane) != applied, s.applies) << s.ask;
  }
  gtk_widget_set_visible(GTK_WIDGET(pane), TRUE);
  int minimum = 0, natural = 0;
  gtk_widget_measure(GTK_WIDGET(pane), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  EXPECT_EQ(natural, std::max(minimum, 319));

  DetailsPane::set_user_width(pane, std::nullopt);
  DetailsPane::set_requested_width(pane, 300);
  EXPECT_EQ(width_request(pane), 300);
  EXPECT_FALSE(DetailsPane::wanted_width(pane));
  g_object_unref(pane);
}

}  // namespace
}  // namespace tw
