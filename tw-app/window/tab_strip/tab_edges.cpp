/*
 * Works out where the strip's separators and flares belong and paints them there, outside the
 * row's layout. Three plain boxes are built once and given their natural size at each allocation.
 * At snapshot time the tab rectangles are collected from the row, place_tab_edges picks the
 * points, and the boxes are drawn there by shifting the snapshot. One separator widget is drawn
 * again for each gap, so the widget count does not grow with the tabs.
 */
#include "tw-app/window/tab_strip/tab_edges.hpp"

#include <algorithm>
#include <cmath>

#include "tw-app/window/tab_strip/strip_state.hpp"

namespace tw {

namespace {

GtkWidget* new_edge(TwTabStrip* strip, std::initializer_list<const char*> classes) {
  GtkWidget* edge = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "can-target", FALSE, "halign", GTK_ALIGN_START, "valign",
                                            GTK_ALIGN_START, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  for (const char* css : classes) gtk_widget_add_css_class(edge, css);
  gtk_widget_set_parent(edge, GTK_WIDGET(strip));
  return edge;
}

graphene_size_t natural_size(GtkWidget* widget) {
  int width = 0, height = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, -1, nullptr, &height, nullptr, nullptr);
  return GRAPHENE_SIZE_INIT(float(width), float(height));
}

// Draws the edge with its origin at the point.
void draw_edge_at(TwTabStrip* strip, GtkWidget* edge, GtkSnapshot* snapshot, graphene_point_t at) {
  // The edge draws itself where its allocation put it, so the shift is the wanted point minus that
  // place. With the edge at (3, 2) and the target at (120, 10), the snapshot moves by (117, 8).
  graphene_point_t origin = GRAPHENE_POINT_INIT(0.0F, 0.0F);
  graphene_point_t in_strip;
  if (!gtk_widget_compute_point(edge, GTK_WIDGET(strip), &origin, &in_strip)) in_strip = origin;
  gtk_snapshot_save(snapshot);
  const graphene_point_t by = GRAPHENE_POINT_INIT(at.x - in_strip.x, at.y - in_strip.y);
  gtk_snapshot_translate(snapshot, &by);
  gtk_widget_snapshot_child(GTK_WIDGET(strip), edge, snapshot);
  gtk_snapshot_restore(snapshot);
}

}  // namespace

TabEdgePlaces place_tab_edges(std::vector<TabRect> tabs, double left, double right, graphene_size_t separator,
                              graphene_size_t flare) {
  // Neighbours are pairs by position on the strip, not by the caller's order; tabs with the same x
  // keep the order they came in.
  std::ranges::stable_sort(tabs, {}, [](const TabRect& r) { return r.bounds.origin.x; });
  TabEdgePlaces places;
  for (std::size_t i = 1; i < tabs.size(); ++i) {
    const TabRect& a = tabs[i - 1];
    const TabRect& b = tabs[i];
    if (a.active || a.hovered || b.active || b.hovered) continue;
    // The left side of a one-pixel column on the middle of the gap. For a tab ending at 100 and
    // the next starting at 104 this is floor(102 - 0.5) = 101.
    const double x = std::floor((double(a.bounds.origin.x) + a.bounds.size.width + b.bounds.origin.x) / 2 - 0.5);
    // A separator that would stick out of the visible range is dropped, not clipped.
    if (x < left || x + 1 > right) continue;
    const double y = a.bounds.origin.y + std::round((a.bounds.size.height - separator.height) / 2);
    places.separators.push_back(GRAPHENE_POINT_INIT(float(x), float(y)));
  }
  const auto active = std::ranges::find_if(tabs, &TabRect::active);
  if (active != tabs.end()) {
    const graphene_rect_t& r = active->bounds;
    const float y = r.origin.y + r.size.height - flare.height;
    const double start = r.origin.x;
    const double end = double(r.origin.x) + r.size.width;
    // Each flare is judged by its own side of the tab, so a tab scrolled half out keeps the flare
    // at its visible side. The half pixel absorbs fractional positions: with left at 40, a tab
    // starting at 39.6 still gets its flare.
    if (left - 0.5 <= start && start <= right + 0.5) places.start_flare = GRAPHENE_POINT_INIT(r.origin.x - flare.width, y);
    if (left - 0.5 <= end && end <= right + 0.5) places.end_flare = GRAPHENE_POINT_INIT(float(end), y);
  }
  return places;
}

void build_tab_edges(TwTabStrip* strip) {
  strip->separator = new_edge(strip, {"tab-separator"});
  strip->start_flare = new_edge(strip, {"tab-flare", "start"});
  strip->end_flare = new_edge(strip, {"tab-flare", "end"});
}

void allocate_tab_edges(TwTabStrip* strip) {
  for (GtkWidget* edge : {strip->separator, strip->start_flare, strip->end_flare}) {
    // The pointers are null once the strip has been disposed.
    if (edge == nullptr) continue;
    const graphene_size_t size = natural_size(edge);
    gtk_widget_allocate(edge, int(size.width), int(size.height), -1, nullptr);
  }
}

void snapshot_tab_edges(TwTabStrip* strip, GtkSnapshot* snapshot) {
  if (strip->separator == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(strip);
  std::vector<TabRect> tabs;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(strip->tab_list)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // The dragged tab's own widget is left out, so its former neighbours count as adjacent and it
    // gets no flares.
    if (!gtk_widget_has_css_class(child, "tab") || !gtk_widget_should_layout(child) ||
        gtk_widget_has_css_class(child, "tab-drag-source"))
      continue;
    TabRect rect;
    if (!gtk_widget_compute_bounds(child, widget, &rect.bounds)) continue;
    rect.active = gtk_widget_has_css_class(child, "active");
    rect.hovered = (gtk_widget_get_state_flags(child) & GTK_STATE_FLAG_PRELIGHT) != 0;
    tabs.push_back(rect);
  }
  graphene_rect_t visible;
  // The strip's full width stands in when the scroller's bounds cannot be computed.
  double left = 0, right = gtk_widget_get_width(widget);
  if (gtk_widget_compute_bounds(GTK_WIDGET(strip->scroller), widget, &visible)) {
    left = visible.origin.x;
    right = double(visible.origin.x) + visible.size.width;
  }
  const TabEdgePlaces places =
      place_tab_edges(std::move(tabs), left, right, natural_size(strip->separator), natural_size(strip->start_flare));
  for (const graphene_point_t& at : places.separators) draw_edge_at(strip, strip->separator, snapshot, at);
  if (places.start_flare) draw_edge_at(strip, strip->start_flare, snapshot, *places.start_flare);
  if (places.end_flare) draw_edge_at(strip, strip->end_flare, snapshot, *places.end_flare);
}

}  // namespace tw
