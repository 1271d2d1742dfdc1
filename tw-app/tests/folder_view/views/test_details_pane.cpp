// The details pane's construction and its one width request.
#include <gtest/gtest.h>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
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
  EXPECT_EQ(ArtImage::art(p.preview), art_code(ArtKind::PlainFolder));
  EXPECT_EQ(ArtImage::pixel_size(p.preview), 96);
  EXPECT_EQ(gtk_image_get_pixel_size(ArtImage::image(p.small_art)), 32);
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

std::string target_of(const MenuItem& item) {
  return item.target ? g_variant_get_string(item.target.get(), nullptr) : "";
}

TEST(DetailsPane, OptionsMenuListsTheOptionsAndEachEntryFlipsOne) {
  DetailsPaneOptions options;
  options.hidden_fields = {"Size", "Length"};
  options.auto_play = true;
  const std::vector<MenuItem> items = details_pane_options_menu(options);
  struct Row {
    const char* label;
    const char* target;
    bool ticked;
  } rows[] = {{"Show the item under the pointer", "follow-hover", false}, {"", "", false},
              {"Type", "Type", true}, {"Size", "Size", false}, {"File location", "Location", true},
              {"Date modified", "Modified", true}, {"Dimensions", "Dimensions", true}, {"Length", "Length", false},
              {"", "", false}, {"Condensed dates", "condensed-dates", false},
              {"Play audio and video automatically", "auto-play", true}};
  ASSERT_EQ(items.size(), std::size(rows));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].separator, std::string(rows[i].label).empty()) << i;
    if (items[i].separator) continue;
    EXPECT_EQ(items[i].label, rows[i].label);
    EXPECT_EQ(items[i].action, "win.details-pane-option");
    EXPECT_EQ(target_of(items[i]), rows[i].target);
    EXPECT_EQ(items[i].checked, rows[i].ticked) << rows[i].label;
  }

  // Switches flip; a row key is hidden at the end, or shown again wherever it stood (all copies).
  DetailsPaneOptions twice = options;
  twice.hidden_fields = {"Size", "Type", "Size"};
  struct Flip {
    const char* key;
    DetailsPaneOptions from;
    std::vector<std::string> hidden;
  } flips[] = {{"Type", options, {"Size", "Length", "Type"}}, {"Size", twice, {"Type"}},
               {"follow-hover", options, {"Size", "Length"}}};
  for (const Flip& f : flips)
    EXPECT_EQ(toggle_details_pane_option(f.from, f.key).hidden_fields, f.hidden) << f.key;
  EXPECT_TRUE(toggle_details_pane_option(options, "follow-hover").follow_hover);
  EXPECT_FALSE(toggle_details_pane_option(options, "auto-play").auto_play);
  EXPECT_TRUE(toggle_details_pane_option(options, "condensed-dates").condensed_dates);
}

TEST(DetailsPane, ASecondaryPressOpensTheOptionsMenuUnlessItIsOff) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  auto* pane = TW_DETAILS_PANE(g_object_new(TW_TYPE_DETAILS_PANE, nullptr));
  gtk_widget_set_visible(GTK_WIDGET(pane), TRUE);
  gtk_window_set_child(window, GTK_WIDGET(pane));
  gtk_window_present(window);
  DetailsPaneOptions options;
  options.follow_hover = true;
  DetailsPane::set_options(pane, options);
  TwMenuPopover* menu = DetailsPane::popup_options_menu(pane, 20.7, 30.2);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(menu)), GTK_WIDGET(pane));
  EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(menu)), "details-options-menu");
  GdkRectangle rect{};
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(menu), &rect));
  EXPECT_EQ(rect.x, 20);
  EXPECT_EQ(rect.y, 30);
  EXPECT_EQ(rect.width, 1);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  // Switching the menu off closes it.
  DetailsPane::set_options_menu_enabled(pane, false);
  EXPECT_TRUE(DetailsPane::options_menu_off(pane));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
