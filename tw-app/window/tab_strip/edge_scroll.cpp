// The row scrolls by itself while a dragged tab nears either end of an overflowing strip.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/tab_strip/strip_state.hpp"

namespace tw {

namespace {

constexpr double kEdgeZone = 40;
// Distance per tick: with a tick of 30 ms the top speed is about 800 pixels a second.
constexpr double kTopSpeed = 24;
constexpr guint kTickMs = 30;

void remove_timeout(EdgeScroll& edge) {
  if (edge.source == 0) return;
  // GLib returns false for an id that no longer exists, and g_error ends the program. A timeout
  // that ends by itself must therefore clear `source`, as autoscroll_tick does.
  if (!g_source_remove(edge.source)) g_error("the tab strip's autoscroll timeout was already gone");
  edge.source = 0;
}

}  // namespace

// Speed grows linearly with the depth in the edge zone. In a strip 400 wide, px 10 gives -24 * 30
// / 40 = -18 and px 380 gives +12. A pointer beyond an end counts as at the end. Below a width of
// 81 the two zones would leave no middle, so there is no scrolling.
double edge_scroll_speed(double px, double sw, bool overflows) {
  if (!overflows || sw < 2 * kEdgeZone + 1) return 0;
  if (px < kEdgeZone) return -kTopSpeed * std::clamp((kEdgeZone - std::max(px, 0.0)) / kEdgeZone, 0.0, 1.0);
  if (px > sw - kEdgeZone) return kTopSpeed * std::clamp((kEdgeZone - std::max(sw - px, 0.0)) / kEdgeZone, 0.0, 1.0);
  return 0;
}

// Called by drag_tab_to with every motion of a live drag.
void follow_edge(TwTabStrip* strip, std::uint64_t id, double x) {
  EdgeScroll& edge = strip->drag->edge;
  edge.pointer = EdgeScrollPointer{id, x};
  GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(strip->scroller);
  const double lower = gtk_adjustment_get_lower(adj), upper = gtk_adjustment_get_upper(adj);
  const double page = gtk_adjustment_get_page_size(adj);
  graphene_point_t in = GRAPHENE_POINT_INIT(float(x), 0.0F), out;
  // The zones belong to the visible scroller, so the strip coordinate is converted first.
  const double px = gtk_widget_compute_point(GTK_WIDGET(strip), GTK_WIDGET(strip->scroller), &in, &out) ? out.x : x;
  const double speed =
      edge_scroll_speed(px, gtk_widget_get_width(GTK_WIDGET(strip->scroller)), upper - page > lower + 0.5);
  if (std::abs(speed) < std::numeric_limits<double>::epsilon()) {
    edge.speed = 0;
    remove_timeout(edge);
    return;
  }
  edge.speed = speed;
  // One timeout serves the whole approach: a later motion only changes the speed that the next
  // tick reads.
  if (edge.source != 0) return;
  edge.source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kTickMs,
      +[](gpointer data) -> gboolean {
        auto alive = static_cast<WeakObject<TwTabStrip>*>(data)->lock();
        if (!alive) {
          g_debug("Failed to upgrade `strip`");
          return G_SOURCE_REMOVE;
        }
        return TabStrip::autoscroll_tick(alive.get()) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      new WeakObject<TwTabStrip>(strip), +[](gpointer data) { delete static_cast<WeakObject<TwTabStrip>*>(data); });
}

bool TabStrip::autoscroll_tick(TwTabStrip* strip) {
  EdgeScroll& edge = strip->drag->edge;
  if (edge.pointer && std::abs(edge.speed) >= std::numeric_limits<double>::epsilon() &&
      is_dragging_tab(strip, edge.pointer->id)) {
    GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(strip->scroller);
    const double lower = gtk_adjustment_get_lower(adj);
    // std::clamp needs ordered bounds, so a page wider than the content, or a NaN, falls back to
    // the lower bound.
    double max = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
    if (std::isnan(max) || max < lower) max = lower;
    // The change of value fires the handler from watch_drag_scroll, which moves the dragged tab
    // along.
    gtk_adjustment_set_value(adj, std::clamp(gtk_adjustment_get_value(adj) + edge.speed, lower, max));
    return true;
  }
  // Returning false makes GLib drop the timeout, so the id is cleared here and must not be removed
  // again.
  edge.source = 0;
  return false;
}

void TabStrip::stop_edge_scroll(TwTabStrip* strip) {
  EdgeScroll& edge = strip->drag->edge;
  edge.speed = 0;
  // Until the next motion inside the strip nothing re-arms the scroll, not even the row's
  // own scrolling.
  edge.pointer.reset();
  remove_timeout(edge);
}

// The dragged tab stays under the pointer while the row scrolls beneath it.
void TabStrip::watch_drag_scroll(TwTabStrip* strip) {
  g_signal_connect_object(gtk_scrolled_window_get_hadjustment(strip->scroller), "value-changed",
                          G_CALLBACK(+[](GtkAdjustment*, gpointer data) {
                            auto* self = TW_TAB_STRIP(data);
                            const auto pointer = self->drag->edge.pointer;
                            if (pointer && is_dragging_tab(self, pointer->id)) drag_tab_to(self, pointer->id, pointer->x);
                            placeholder_follow_scroll(self);
                          }),
                          strip, G_CONNECT_DEFAULT);
}

}  // namespace tw
