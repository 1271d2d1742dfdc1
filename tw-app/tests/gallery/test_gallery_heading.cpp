// The months the gallery's heading names, and its timeline: marks from the rows, year labels
// built only when the marks change, the month under the pointer, and the arrows that ask to
// scroll.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/gallery/gallery_scrubber.hpp"
#include "tw-app/gallery/gallery_view.hpp"

namespace tw {
namespace {

// Noon on the 15th, so that no time zone moves the month.
std::int64_t mid_month(int year, int month) {
  GDateTime* at = g_date_time_new_local(year, month, 15, 12, 0, 0);
  const std::int64_t seconds = g_date_time_to_unix(at);
  g_date_time_unref(at);
  return seconds;
}

TEST(GalleryHeading, NamesTheMonthsOfTheFirstAndLastPhotoOnScreen) {
  EXPECT_EQ(month_label(mid_month(2024, 7)), "July 2024");
  EXPECT_EQ(month_label(std::nullopt), std::nullopt);
  const struct {
    std::optional<std::int64_t> first, last;
    std::string heading;
  } cases[] = {
      {mid_month(2024, 7), mid_month(2024, 7), "July 2024"},
      {mid_month(2024, 7), mid_month(2024, 3), "July 2024 \u2013 March 2024"},
      {std::nullopt, mid_month(2024, 3), "March 2024"},
      {mid_month(2023, 12), std::nullopt, "December 2023"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gallery_heading_text(month_label(c.first), month_label(c.last)), c.heading) << c.heading;
}

TEST(GalleryTimeline, RowMarksBecomeThousandthsWithTheirMonthAndYear) {
  const auto marks = timeline_marks({{-0.5, mid_month(2024, 7)}, {0.25, std::nullopt}, {0.3336, mid_month(2023, 3)},
                                     {7.0, mid_month(2021, 1)}});
  ASSERT_EQ(marks.size(), 4u);
  EXPECT_EQ(marks[0].position, 0u);
  EXPECT_EQ(marks[0].label, "July 2024");
  EXPECT_TRUE(marks[0].has_date);
  EXPECT_EQ(marks[0].year, 2024);
  EXPECT_EQ(marks[1].position, 250u);
  EXPECT_FALSE(marks[1].has_date);
  EXPECT_FALSE(marks[1].label.has_value());
  EXPECT_EQ(marks[2].position, 334u);
  EXPECT_EQ(marks[3].position, 1000u);
  EXPECT_EQ(marks[3].year, 2021);
}

TEST(GalleryTimeline, TheScrubberShowsTheYearsAndReportsWhatItIsAsked) {
  TwGalleryScrubber* widget = GalleryScrubber::create();
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 80, 400);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(widget));
  GalleryScrubber& scrubber = GalleryScrubber::of(widget);
  std::vector<double> seeks;
  std::vector<bool> steps;
  std::vector<std::optional<std::string>> hovered;
  scrubber.on_seek = [&](double f) { seeks.push_back(f); };
  scrubber.on_step = [&](bool up) { steps.push_back(up); };
  scrubber.on_hover = [&](std::optional<std::string> label, double) { hovered.push_back(std::move(label)); };

  const std::vector<ScrubberMark> marks =
      timeline_marks({{0.0, mid_month(2024, 7)}, {0.2, mid_month(2024, 2)}, {0.5, mid_month(2023, 6)},
                      {0.9, std::nullopt}});
  scrubber.set_marks(marks, 1.5);
  EXPECT_EQ(scrubber.scroll_fraction(), 1.0);
  ASSERT_EQ(scrubber.year_labels().size(), 2u);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(scrubber.year_labels()[0])), "2024");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(scrubber.year_labels()[1])), "2023");
  // The same marks again move only the thumb: the labels stay the same widgets.
  const GtkWidget* first = scrubber.year_labels()[0];
  scrubber.set_marks(marks, 0.25);
  EXPECT_EQ(scrubber.year_labels()[0], first);
  EXPECT_EQ(scrubber.scroll_fraction(), 0.25);

  gtk_window_present(GTK_WINDOW(window));
  for (int i = 0; i < 50 && gtk_widget_get_height(scrubber.track()) <= 1; ++i) g_main_context_iteration(nullptr, TRUE);
  // Every shown label lies on the track, below its top.
  graphene_rect_t track{}, label{};
  ASSERT_TRUE(gtk_widget_compute_bounds(scrubber.track(), GTK_WIDGET(widget), &track));
  for (GtkWidget* year : scrubber.year_labels()) {
    if (!gtk_widget_get_child_visible(year)) continue;
    ASSERT_TRUE(gtk_widget_compute_bounds(year, GTK_WIDGET(widget), &label));
    EXPECT_GE(label.origin.y, track.origin.y);
    EXPECT_LE(label.origin.y + label.size.height, track.origin.y + track.size.height);
  }

  // The month under the pointer: before the first mark the first, then the last one passed.
  scrubber.hover(0.0);
  scrubber.hover(0.3);
  scrubber.hover(0.95);
  scrubber.hover(std::nullopt);
  EXPECT_EQ(hovered, (std::vector<std::optional<std::string>>{"July 2024", "February 2024", std::nullopt,
                                                              std::nullopt}));
  EXPECT_FALSE(scrubber.pointer_shown());

  ASSERT_TRUE(testing::press(GTK_WIDGET(scrubber.up_arrow())));
  ASSERT_TRUE(testing::press(GTK_WIDGET(scrubber.down_arrow())));
  EXPECT_EQ(steps, (std::vector<bool>{true, false}));

  // Marks without a date give no labels.
  scrubber.set_marks(timeline_marks({{0.0, std::nullopt}, {1.0, std::nullopt}}), 0);
  EXPECT_TRUE(scrubber.year_labels().empty());
  scrubber.set_marks({}, 0);
  EXPECT_FALSE(scrubber.mark_at(0.5).has_value());
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
