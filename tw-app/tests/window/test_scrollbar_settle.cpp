// The scroll bars of a new window: thin from their first frame, and changing thickness over
// time once settled.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <vector>

#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/theme/scrollbar_settle.hpp"

namespace tw {
namespace {

using ScrollbarSettle = WindowFixture;

// Every shown scroll bar of a realised scrolled window, mapped or not (one whose content fits is
// kept unmapped, yet its style still follows the window's frames).
void collect_bars(GtkWidget* widget, std::vector<GtkWidget*>& out) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!gtk_widget_get_visible(c)) continue;
    GtkWidget* parent = gtk_widget_get_parent(c);
    if (GTK_IS_SCROLLBAR(c) && GTK_IS_SCROLLED_WINDOW(parent) && gtk_widget_get_realized(parent)) out.push_back(c);
    collect_bars(c, out);
  }
}

GtkWidget* find_slider(GtkWidget* widget) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (std::strcmp(gtk_widget_get_css_name(c), "slider") == 0) return c;
    if (GtkWidget* found = find_slider(c)) return found;
  }
  return nullptr;
}

// The slider's thickness as its style gives it now: its minimum across the bar.
int thickness(GtkWidget* bar) {
  GtkWidget* slider = find_slider(bar);
  const GtkOrientation across = gtk_orientable_get_orientation(GTK_ORIENTABLE(bar)) == GTK_ORIENTATION_VERTICAL
                                    ? GTK_ORIENTATION_HORIZONTAL
                                    : GTK_ORIENTATION_VERTICAL;
  int minimum = 0;
  gtk_widget_measure(slider, across, -1, &minimum, nullptr, nullptr, nullptr);
  return minimum;
}

// Runs `read` right after the window's next painted frame.
void after_next_paint(GtkWidget* window, const std::function<void()>& read) {
  struct Wait {
    std::function<void()> read;
    bool done = false;
  } wait{read};
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  ASSERT_NE(clock, nullptr);
  const gulong handler = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        if (w->done) return;
        w->done = true;
        w->read();
      }),
      &wait);
  gtk_widget_queue_draw(window);
  EXPECT_TRUE(wait_until([&] { return wait.done; }));
  g_signal_handler_disconnect(clock, handler);
}

void run_for(int ms) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  wait_until([&] { return g_get_monotonic_time() >= end; }, ms + 1000);
}

TEST_F(ScrollbarSettle, ABrowserWindowsBarsAreThinFromItsFirstFrame) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow::of(window).present_restored();
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_realized(GTK_WIDGET(window)); }));

  // Each bar as the window's first frame has it, and once any transition would have ended.
  std::vector<GtkWidget*> bars;
  std::vector<int> first;
  after_next_paint(GTK_WIDGET(window), [&] {
    collect_bars(GTK_WIDGET(window), bars);
    for (GtkWidget* bar : bars) first.push_back(thickness(bar));
  });
  ASSERT_GE(bars.size(), std::size_t(2));
  run_for(400);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    EXPECT_TRUE(gtk_widget_has_css_class(bars[i], "overlay-indicator")) << i;
    EXPECT_EQ(first[i], thickness(bars[i])) << "bar " << i << " changed thickness after the first frame";
  }
}

TEST_F(ScrollbarSettle, AShownBarChangesThicknessOverTimeOnceItHasPainted) {
  build();  // the skin, which watches the bars
  GtkWidget* window = gtk_window_new();
  gtk_widget_add_css_class(window, "tw");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
  GtkWidget* scroller = gtk_scrolled_window_new();
  GtkWidget* tall = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(tall, 100, 2000);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), tall);
  gtk_window_set_child(GTK_WINDOW(window), scroller);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_realized(window); }));

  GtkWidget* bar = nullptr;
  int first = 0;
  after_next_paint(window, [&] {
    bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scroller));
    first = thickness(bar);
    EXPECT_TRUE(gtk_widget_get_mapped(bar));
  });
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_has_css_class(bar, kSettledScrollbarClass); }, 5000));
  run_for(400);
  const int thin = thickness(bar);
  EXPECT_EQ(first, thin);

  // Hovered, it grows from its thin thickness rather than at once, and shrinks back the same way.
  int at_start = 0;
  gtk_widget_add_css_class(bar, "hovering");
  after_next_paint(window, [&] { at_start = thickness(bar); });
  run_for(400);
  const int hovered = thickness(bar);
  EXPECT_GT(hovered, thin);
  EXPECT_LT(at_start, hovered);
  gtk_widget_remove_css_class(bar, "hovering");
  after_next_paint(window, [&] { at_start = thickness(bar); });
  run_for(400);
  EXPECT_GT(at_start, thin);
  EXPECT_EQ(thickness(bar), thin);

  // Realised again, it waits for its next frame before it settles again.
  gtk_widget_unrealize(scroller);
  gtk_widget_set_visible(scroller, FALSE);
  gtk_widget_set_visible(scroller, TRUE);
  ASSERT_TRUE(gtk_widget_get_mapped(bar));
  EXPECT_FALSE(gtk_widget_has_css_class(bar, kSettledScrollbarClass));
  after_next_paint(window, [&] { EXPECT_EQ(thickness(bar), thin); });
  EXPECT_TRUE(wait_until([&] { return gtk_widget_has_css_class(bar, kSettledScrollbarClass); }, 5000));
  run_for(400);
  EXPECT_EQ(thickness(bar), thin);
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
