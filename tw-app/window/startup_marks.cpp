/*
 * Writes trace marks when a window is built, first painted and first listed. mark_window_built
 * picks the three step names, writes the first and registers them all for trace_first_listing.
 * Paint marks run through a one-shot chain of realize, after-paint and an optional idle source,
 * with one heap PaintMarks handed along and freed by the last link that uses it.
 */
#include "tw-app/window/startup_marks.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tw-app/startup_trace/startup_trace.hpp"

namespace tw {

namespace {

struct PaintMarks {
  std::string mark;
  std::optional<std::string> follow_up;
};

void after_paint(GdkFrameClock* clock, gpointer data) {
  // Disconnecting first limits the mark to one frame; matching on data as well leaves other
  // watches on the same clock alone.
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(&after_paint), data);
  std::unique_ptr<PaintMarks> marks(static_cast<PaintMarks*>(data));
  if (!marks->mark.empty()) startup_mark(marks->mark);
  if (!marks->follow_up) return;
  // 300 ranks below GLib's default idle priority of 200, so ordinary idle work goes first.
  g_idle_add_full(
      300,
      +[](gpointer step) -> gboolean {
        startup_mark(*static_cast<std::string*>(step));
        return G_SOURCE_REMOVE;
      },
      new std::string(std::move(*marks->follow_up)), +[](gpointer step) { delete static_cast<std::string*>(step); });
}

void watch_realized(GtkWidget* widget, PaintMarks* marks) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr) {
    delete marks;
    return;
  }
  g_signal_connect(clock, "after-paint", G_CALLBACK(after_paint), marks);
  // Asks for a redraw, so that a frame follows even when nothing else needs painting.
  gtk_widget_queue_draw(widget);
}

void on_realize(GtkWidget* widget, gpointer data) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&on_realize), data);
  watch_realized(widget, static_cast<PaintMarks*>(data));
}

}  // namespace

void mark_window_built(TwBrowserWindow* window) {
  if (!startup_trace_enabled()) return;
  // Main thread only: the first window of the process tells the later ones apart.
  static bool first_marked = false;
  // exchange returns the old value: false on the first call, true from then on.
  const bool first = !std::exchange(first_marked, true);
  PendingPaintSteps steps = first ? PendingPaintSteps{"built", "painted", "listed"}
                                  : PendingPaintSteps{"window-built", "window-painted", "window-listed"};
  startup_mark(steps[0]);
  std::string painted = steps[1];
  add_pending_paint(window, std::move(steps));
  // Every window, however it was opened, marks its first frame.
  watch_first_paint(GTK_WIDGET(window), std::move(painted));
}

void watch_first_paint(GtkWidget* window, std::string mark, std::optional<std::string> follow_up) {
  auto* marks = new PaintMarks{std::move(mark), std::move(follow_up)};
  if (gtk_widget_get_realized(window)) watch_realized(window, marks);
  else g_signal_connect(window, "realize", G_CALLBACK(on_realize), marks);
}

void trace_first_listing(TwBrowserWindow* window) {
  if (!startup_trace_enabled()) return;
  std::optional<PendingPaintSteps> steps = take_pending_paint(window);
  if (!steps) return;
  const std::string& listed = (*steps)[2];
  startup_mark(listed);
  // The step name tells the windows apart: "window-listed" does not match, so later windows stop
  // here.
  if (listed == "listed") watch_first_paint(GTK_WIDGET(window), "list-painted", "idle");
}

}  // namespace tw
