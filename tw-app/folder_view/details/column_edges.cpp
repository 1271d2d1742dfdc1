// The lines between the details column titles: a drag on one resizes the column before it, a
// double click fits that column, and the pointer shows the resize cursor over them.
#include "tw-app/folder_view/details/column_edges.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

// The line after a visible title, in header coordinates: where the next visible title begins,
// else the title's own right edge.
struct TitleLine {
  Column column;
  double x;
};
std::vector<TitleLine> title_lines(TwDetailsView* view) {
  std::vector<TitleLine> out;
  GtkWidget* header = column_view_header(DetailsView::column_view(view));
  if (header == nullptr) return out;
  std::optional<Column> open;
  for (auto [column, title] : DetailsView::header_titles(view)) {
    GtkColumnViewColumn* c = DetailsView::column_by_id(view, column);
    if (c == nullptr || !gtk_column_view_column_get_visible(c) || !gtk_widget_get_visible(title)) continue;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(title, header, &bounds)) continue;
    if (open) out.back().x = bounds.origin.x;
    out.push_back({column, double(bounds.origin.x + bounds.size.width)});
    open = column;
  }
  return out;
}

// The edge a header point lies on: the pixels from 12 left of a title's line to 7 right of it.
std::optional<Column> edge_at(TwDetailsView* view, double x) {
  for (const TitleLine& line : title_lines(view))
    if (x >= line.x - 12.5 && x < line.x + 7.5) return line.column;
  return std::nullopt;
}

// A point of the column view in its header's coordinates, when it lies on the header.
std::optional<graphene_point_t> header_point(TwDetailsView* view, double x, double y) {
  GtkWidget* header = column_view_header(DetailsView::column_view(view));
  graphene_point_t out;
  const graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y));
  if (header == nullptr || !gtk_widget_compute_point(GTK_WIDGET(DetailsView::column_view(view)), header, &in, &out) ||
      out.y < 0 || out.y >= gtk_widget_get_height(header))
    return std::nullopt;
  return out;
}

}  // namespace

void install_column_edges(TwDetailsView* view) {
  GtkWidget* header = column_view_header(DetailsView::column_view(view));
  if (header == nullptr) return;
  struct EdgeDrag {
    WeakObject<TwDetailsView> view;
    std::optional<Column> column;
    int start = 0;
    // The last press on an edge, for a second one that makes a double click.
    guint32 pressed_at = 0;
    double pressed_x = 0;
  };
  auto drag_state = std::make_shared<EdgeDrag>();
  drag_state->view = WeakObject<TwDetailsView>(view);
  GtkGesture* drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drag), GTK_PHASE_CAPTURE);
  connect(drag, "drag-begin", [drag_state](GtkGestureDrag* g, double x, double y) {
    drag_state->column.reset();
    Ref<TwDetailsView> v = drag_state->view.lock();
    if (!v) return;
    const auto at = header_point(v.get(), x, y);
    const auto column = at ? edge_at(v.get(), at->x) : std::nullopt;
    if (!column) return gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_DENIED), void();
    GtkColumnViewColumn* c = DetailsView::column_by_id(v.get(), *column);
    int start = gtk_column_view_column_get_fixed_width(c);
    if (start < 1) {
      // An expanding column: its width is the distance to the next title.
      for (const TitleLine& line : title_lines(v.get()))
        if (line.column == *column)
          for (auto [kind, title] : DetailsView::header_titles(v.get())) {
            graphene_rect_t bounds;
            if (kind == *column && gtk_widget_compute_bounds(title, gtk_widget_get_parent(title), &bounds))
              start = int(std::lround(line.x - bounds.origin.x));
          }
    }
    gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
    // The drag claims the press, so it also tells a double click on the line, which fits the
    // column instead.
    const guint32 now = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(g));
    int double_time = 400, double_distance = 5;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(v.get())), "gtk-double-click-time", &double_time,
                 "gtk-double-click-distance", &double_distance, nullptr);
    if (drag_state->pressed_at != 0 && now - drag_state->pressed_at <= guint32(double_time) &&
        std::abs(at->x - drag_state->pressed_x) <= double_distance) {
      drag_state->pressed_at = 0;
      (void)DetailsView::fit_column_at_divider(v.get(), at->x);
      return;
    }
    drag_state->pressed_at = now;
    drag_state->pressed_x = at->x;
    drag_state->column = column;
    drag_state->start = start;
  }).release();
  connect(drag, "drag-update", [drag_state](GtkGestureDrag*, double dx, double) {
    Ref<TwDetailsView> v = drag_state->view.lock();
    if (!v || !drag_state->column) return;
    GtkColumnViewColumn* c = DetailsView::column_by_id(v.get(), *drag_state->column);
    if (c == nullptr) return;
    // The column's limits put a width below its minimum back at once.
    gtk_column_view_column_set_expand(c, FALSE);
    gtk_column_view_column_set_fixed_width(c, std::max(0, drag_state->start + int(std::lround(dx))));
  }).release();
  connect(drag, "drag-end", [drag_state](GtkGestureDrag*, double, double) { drag_state->column.reset(); }).release();
  gtk_widget_add_controller(GTK_WIDGET(DetailsView::column_view(view)), GTK_EVENT_CONTROLLER(drag));

  auto weak = std::make_shared<WeakObject<TwDetailsView>>(view);

  GtkEventController* motion = gtk_event_controller_motion_new();
  connect(motion, "motion", [weak, header](GtkEventControllerMotion*, double x, double) {
    Ref<TwDetailsView> v = weak->lock();
    if (!v) return;
    const bool on_edge = edge_at(v.get(), x).has_value();
    gtk_widget_set_cursor_from_name(header, on_edge ? "col-resize" : nullptr);
  }).release();
  connect(motion, "leave", [header](GtkEventControllerMotion*) { gtk_widget_set_cursor(header, nullptr); }).release();
  gtk_widget_add_controller(header, motion);
}

bool DetailsView::fit_column_at_divider(TwDetailsView* view, double x) {
  // A title's right edge is the line where the next title begins.
  for (const TitleLine& line : title_lines(view))
    if (std::abs(line.x - x) <= 8) {
      fit_column(view, line.column);
      return true;
    }
  return false;
}

}  // namespace tw
