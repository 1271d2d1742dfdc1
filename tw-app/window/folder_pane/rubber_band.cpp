/*
 * Selects items by dragging a rectangle from blank space in a view. The drag gesture starts a band
 * in the window's input state, each motion recomputes the covered positions and the selection, and
 * a timer scrolls while the pointer is near an edge. The band's origin and the remembered cells
 * are kept in content coordinates (view coordinates plus scroll offset), the pointer in view
 * coordinates, so scrolling stretches the band instead of shifting it. Release, cancel, unmapping,
 * a change of the pane's items or a release noticed late all go through the same ending, which
 * also removes the timer.
 */
#include "tw-app/window/folder_pane/rubber_band.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/gallery/gallery_canvas_widget.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/actions/selection_ops.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {

namespace {

// One slot per window, so a window has at most one band, whichever pane it is in.
std::optional<RubberBand>& band_of(BrowserWindow& window) {
  return pane_input_state(window).band;
}

// Draws the rectangle (view coordinates) clipped to the view, at least a pixel each way. A view
// whose place over the pane is unknown gets no box: one drawn at a guessed place would mislead.
void place_rubber_band(RubberBand& band, const BandRect& drawn) {
  GtkWidget* view = band.view.get();
  GtkWidget* drawing = band.drawing.get();
  graphene_point_t zero = GRAPHENE_POINT_INIT(0.f, 0.f), origin;
  GtkWidget* over = gtk_widget_get_parent(drawing);
  // `origin` is the view's top left corner within the parent of the drawing, and `shown` is
  // relative to the view, so the margins below add the two. With the view at x = 200 and the box
  // at x = 10.4, the start margin is 210.
  const bool placed = over != nullptr && gtk_widget_compute_point(view, over, &zero, &origin);
  const auto shown =
      placed ? band_within_view(drawn, gtk_widget_get_width(view), gtk_widget_get_height(view)) : std::nullopt;
  if (!shown) {
    gtk_widget_set_visible(drawing, FALSE);
    band.shown = false;
    return;
  }
  gtk_widget_set_margin_start(drawing, int(std::lround(shown->x + origin.x)));
  gtk_widget_set_margin_top(drawing, int(std::lround(shown->y + origin.y)));
  gtk_widget_set_size_request(drawing, std::max(1, int(std::lround(shown->width))),
                              std::max(1, int(std::lround(shown->height))));
  gtk_widget_set_visible(drawing, TRUE);
  band.shown = true;
}

// Both spans are half-open: a band from 10 to 20 misses a cell starting at 20. A band of no size
// counts as a point, since the overlap test would miss a cell that starts exactly there.
bool axis_hits(double band_start, double band_size, double cell_start, double cell_size) {
  if (band_size > 0)
    return band_start < cell_start + cell_size && cell_start < band_start + band_size;
  return cell_start <= band_start && band_start < cell_start + cell_size;
}

GdkModifierType event_modifiers(GtkGesture* gesture) {
  return gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
}

// Decides at the press whether the drag may become a band. Denying the sequence leaves the press
// to the other gestures, such as item drags and clicks.
void drag_begin(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view, GtkGestureDrag* gesture,
                double x, double y) {
  GtkGesture* g = GTK_GESTURE(gesture);
  if (click_suppressed(window) || !pointer_on_blank_space(window, pane, view, x, y)) {
    gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  // Beside an unselected row's name the press is the band's alone: the row's own selection
  // handling does not see it, so a click there leaves the selection as it is.
  if (owners && item_position_at_point(view, *owners, x, y)) {
    // A touch beside a row's name is refused, so a finger starts a band just where there is no
    // item.
    GdkDevice* device = gtk_gesture_get_device(g);
    if (device != nullptr && gdk_device_get_source(device) == GDK_SOURCE_TOUCHSCREEN) {
      gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_DENIED);
      return;
    }
    gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_CLAIMED);
  }
  begin_rubber_band(window, view, rubber_band_mode(event_modifiers(g)), x, y);
}

// Runs on each motion; `dx` and `dy` are offsets from the press, not from the last event.
void drag_update(BrowserWindow& window, GtkGestureDrag* gesture, double dx, double dy) {
  std::optional<RubberBand>& band = band_of(window);
  // Small movements are ignored until the band has been shown. After that they count, so the band
  // can be drawn back to its start and shrink again.
  if (std::hypot(dx, dy) < kRubberBandThreshold && (!band || !band->shown)) return;
  // The mode follows the keys held now, so pressing or letting go of Control during the drag
  // changes the result at the next motion.
  if (band) band->mode = rubber_band_mode(event_modifiers(GTK_GESTURE(gesture)));
  // A press on empty space is first claimed here, past the threshold, so a plain click there
  // remains available to others.
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  double sx = 0, sy = 0;
  gtk_gesture_drag_get_start_point(gesture, &sx, &sy);
  move_rubber_band(window, sx + dx, sy + dy);
}

}  // namespace

// A band from x = -20, 50 wide, in a view 100 wide becomes x = 0, 30 wide. A band wholly outside
// gives nothing, while one that just touches an edge keeps a zero size. The negated tests also
// refuse a NaN size.
std::optional<BandRect> band_within_view(const BandRect& drawn, double width, double height) {
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  const double x0 = std::max(drawn.x, 0.0), y0 = std::max(drawn.y, 0.0);
  const double x1 = std::min(drawn.x + drawn.width, width), y1 = std::min(drawn.y + drawn.height, height);
  if (x1 < x0 || y1 < y0) return std::nullopt;
  return BandRect{x0, y0, x1 - x0, y1 - y0};
}

// Takes any two opposite corners, so dragging up or left works too: (30, 5) and (10, 25) give x
// 10, y 5, 20 by 20.
BandRect band_rect(double x0, double y0, double x1, double y1) {
  return BandRect{std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

bool rect_hits(const BandRect& band, const BandRect& cell) {
  return axis_hits(band.x, band.width, cell.x, cell.width) &&
         axis_hits(band.y, band.height, cell.y, cell.height);
}

// With 1, 2, 3 selected at the start and 3, 4 covered, Replace gives 3, 4, Add gives 1, 2, 3, 4
// and Toggle gives 1, 2, 4. `covered` must be in ascending order, as the set algorithms require
// sorted input.
std::vector<std::uint32_t> combine_rubber_band_selection(const std::set<std::uint32_t>& initial,
                                                         const std::vector<std::uint32_t>& covered,
                                                         RubberBandMode mode) {
  std::vector<std::uint32_t> out;
  switch (mode) {
    case RubberBandMode::Replace:
      return covered;
    case RubberBandMode::Add:
      std::ranges::set_union(initial, covered, std::back_inserter(out));
      return out;
    case RubberBandMode::Toggle:
      std::ranges::set_symmetric_difference(initial, covered, std::back_inserter(out));
      return out;
  }
  return out;
}

// Control wins when both keys are held.
RubberBandMode rubber_band_mode(GdkModifierType modifiers) {
  if (modifiers & GDK_CONTROL_MASK) return RubberBandMode::Toggle;
  if (modifiers & GDK_SHIFT_MASK) return RubberBandMode::Add;
  return RubberBandMode::Replace;
}

// A widget that cannot scroll, or has no adjustment, counts as unscrolled, so its view and content
// coordinates are the same.
std::pair<double, double> scroll_offsets(GtkWidget* widget) {
  if (!GTK_IS_SCROLLABLE(widget)) return {0, 0};
  GtkAdjustment* h = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(widget));
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(widget));
  return {h != nullptr ? gtk_adjustment_get_value(h) : 0.0,
          v != nullptr ? gtk_adjustment_get_value(v) : 0.0};
}

// Ends any earlier band first, with its timer, so an old timer cannot act on the new one. If no
// pane holds the view, no band starts.
void begin_rubber_band(BrowserWindow& window, GtkWidget* view, RubberBandMode mode, double x,
                       double y) {
  end_rubber_band(window);
  TwFolderPane* pane = active_pane(window);
  // The active pane is taken if it contains the view; otherwise the pane is looked up from the
  // view itself.
  if (pane == nullptr || !gtk_widget_is_ancestor(view, GTK_WIDGET(pane)))
    pane = pane_of_view(window, view);
  if (pane == nullptr) return;
  const auto [sx, sy] = scroll_offsets(view);
  RubberBand band;
  band.pane = Ref<TwFolderPane>::share(pane);
  band.view = Ref<GtkWidget>::share(view);
  // Stored with the scroll offset added. A press at y = 50 with the view scrolled by 300 gives
  // 350; once scrolled to 400, the band is drawn from y = -50.
  band.origin_x = x + sx;
  band.origin_y = y + sy;
  band.pointer_x = x;
  band.pointer_y = y;
  // The selection at the press is the base for Add and Toggle throughout the drag. Combining with
  // the current selection instead would keep items the band has already left and toggle others
  // repeatedly.
  for (guint p : FolderPane::of(pane).selected_positions()) band.initial.insert(p);
  band.mode = mode;
  band.drawing = Ref<GtkWidget>::share(FolderPane::of(pane).rubber_band());
  band_of(window) = std::move(band);
}

void move_rubber_band(BrowserWindow& window, double x, double y) {
  if (std::optional<RubberBand>& band = band_of(window)) {
    band->pointer_x = x;
    band->pointer_y = y;
  }
  apply_rubber_band(window);
  std::optional<RubberBand>& band = band_of(window);
  // A timer that is already running is left alone, so motions near the edge do not stack up
  // several.
  if (!band || band->autoscroll != 0) return;
  const double w = gtk_widget_get_width(band->view.get()),
               h = gtk_widget_get_height(band->view.get());
  // The pointer may also be beyond the view during a drag; the same tests cover that, as x = -5 is
  // below the edge distance.
  if (x < kAutoscrollEdge || x > w - kAutoscrollEdge || y < kAutoscrollEdge ||
      y > h - kAutoscrollEdge)
    band->autoscroll = add_window_timeout(window, kAutoscrollInterval, rubber_band_autoscroll_tick);
}

// Recomputes everything from the band's stored state, so it serves pointer motion and scrolling
// alike.
void apply_rubber_band(BrowserWindow& window) {
  std::optional<RubberBand>& band = band_of(window);
  if (!band) return;
  GtkWidget* view = band->view.get();
  const auto [sx, sy] = scroll_offsets(view);
  // The same rectangle is built twice: in view coordinates for drawing, and below in content
  // coordinates for testing against the cells.
  const BandRect drawn =
      band_rect(band->origin_x - sx, band->origin_y - sy, band->pointer_x, band->pointer_y);
  const BandRect selecting =
      band_rect(band->origin_x, band->origin_y, band->pointer_x + sx, band->pointer_y + sy);
  std::vector<std::uint32_t> covered;
  if (is_gallery_canvas(view)) {
    // Every tile has its place, in sight or not.
    for (guint position : gallery_canvas::tiles_meeting(TW_GALLERY_CANVAS(view), selecting.x, selecting.y,
                                                        selecting.width, selecting.height))
      covered.push_back(position);
  } else {
    // List and grid views are asked for the rows they currently have widgets for. Their places are
    // remembered in content coordinates, so items stay covered after they scroll out of sight.
    if (std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(band->pane.get()))
      for (const auto& [position, cell] : owners->rows_in(view)) {
        graphene_rect_t bounds;
        // A cell whose bounds cannot be computed keeps the place remembered earlier, if it has
        // one.
        if (!gtk_widget_compute_bounds(cell, view, &bounds)) continue;
        band->cells[position] = BandRect{bounds.origin.x + sx, bounds.origin.y + sy,
                                         bounds.size.width, bounds.size.height};
      }
    for (const auto& [position, rect] : band->cells)
      if (rect_hits(selecting, rect)) covered.push_back(position);
  }
  const std::vector<std::uint32_t> chosen =
      combine_rubber_band_selection(band->initial, covered, band->mode);
  // The whole selection is set anew each time, so items drop out again when the band shrinks away
  // from them.
  select_exactly(FolderPane::of(band->pane.get()).model().selection(),
                 std::vector<guint>(chosen.begin(), chosen.end()));
  place_rubber_band(*band, drawn);
}

// Returning false ends the timer, and the id is set to 0 with it. A stale id would stop the next
// motion from starting a new timer and have the ending remove one that is already gone.
bool rubber_band_autoscroll_tick(BrowserWindow& window) {
  std::optional<RubberBand>& band = band_of(window);
  if (!band) return false;
  GtkWidget* view = band->view.get();
  const double w = gtk_widget_get_width(view), h = gtk_widget_get_height(view);
  // Gives the scroll for one axis. In a view too small to keep the two edge strips apart, the
  // start edge wins because it is tested first.
  const auto step = [](double at, double size) {
    if (at < kAutoscrollEdge) return -kAutoscrollStep;
    if (at > size - kAutoscrollEdge) return kAutoscrollStep;
    return 0.0;
  };
  const double dx = step(band->pointer_x, w), dy = step(band->pointer_y, h);
  if ((dx == 0 && dy == 0) || !GTK_IS_SCROLLABLE(view)) {
    band->autoscroll = 0;
    return false;
  }
  bool moved = false;
  const auto scroll = [&](GtkAdjustment* adjustment, double delta) {
    if (adjustment == nullptr || delta == 0) return;
    const double before = gtk_adjustment_get_value(adjustment);
    gtk_adjustment_set_value(adjustment, before + delta);
    // The adjustment clamps its value to its range, so at the end of the content the value stays
    // put. When neither axis moves, the timer stops.
    if (std::abs(gtk_adjustment_get_value(adjustment) - before) > DBL_EPSILON) moved = true;
  };
  scroll(gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(view)), dx);
  scroll(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view)), dy);
  if (!moved) {
    band->autoscroll = 0;
    return false;
  }
  // The content has moved under a pointer that may be still, so coverage and drawing have to be
  // worked out again without a motion event.
  apply_rubber_band(window);
  return true;
}

// Empties the window's slot before cleaning up and does nothing without a band, so several endings
// for one drag do no harm. The selection stays as the band last set it.
void end_rubber_band(BrowserWindow& window) {
  std::optional<RubberBand> band = std::exchange(band_of(window), std::nullopt);
  if (!band) return;
  remove_window_timeout(band->autoscroll);
  if (band->drawing) gtk_widget_set_visible(band->drawing.get(), FALSE);
}

// A band exists from the press on, but it counts as showing once its box has been placed and is
// visible.
bool rubber_band_showing(BrowserWindow& window) {
  const std::optional<RubberBand>& band = band_of(window);
  return band && band->shown && band->drawing && gtk_widget_get_visible(band->drawing.get());
}

void install_rubber_band(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view) {
  WeakObject<TwBrowserWindow> weak(window.widget());
  WeakObject<TwFolderPane> weak_pane(pane);
  // Runs the function with the window if it still exists, otherwise does nothing.
  const auto with_window = [weak](auto&& f) {
    if (Ref<TwBrowserWindow> w = weak.lock()) f(BrowserWindow::of(w.get()));
  };
  GtkGesture* drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
  // In the capture phase the gesture sees the press before the cells inside the view, which lets
  // it claim a press beside a name ahead of the row's selection handling.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drag), GTK_PHASE_CAPTURE);
  connect(drag, "drag-begin", [weak, weak_pane](GtkGestureDrag* g, double x, double y) {
    Ref<TwBrowserWindow> w = weak.lock();
    Ref<TwFolderPane> p = weak_pane.lock();
    if (w && p)
      drag_begin(BrowserWindow::of(w.get()), p.get(),
                 gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(g)), g, x, y);
  }).release();
  connect(drag, "drag-update", [with_window](GtkGestureDrag* g, double dx, double dy) {
    with_window([&](BrowserWindow& w) { drag_update(w, g, dx, dy); });
  }).release();
  connect(drag, "drag-end", [with_window](GtkGestureDrag*, double, double) {
    with_window(end_rubber_band);
  }).release();
  connect(drag, "cancel", [with_window](GtkGesture*, GdkEventSequence*) {
    with_window(end_rubber_band);
  }).release();

  // A band whose release went elsewhere (outside the window) ends when the pointer comes back.
  GtkEventController* watch = gtk_event_controller_motion_new();
  gtk_event_controller_set_name(watch, "rubber-band-release-watch");
  const auto check_release = [with_window, drag](GtkEventController* c) {
    // With the primary button still down the drag is going on, and the band is left alone.
    if (gtk_event_controller_get_current_event_state(c) & GDK_BUTTON1_MASK) return;
    with_window([&](BrowserWindow& w) {
      if (!band_of(w)) return;
      end_rubber_band(w);
      // The gesture also missed the release, so it is reset to be ready for the next press. The
      // band is gone by then, so a cancel signal from the reset finds nothing to end.
      gtk_event_controller_reset(GTK_EVENT_CONTROLLER(drag));
    });
  };
  connect(watch, "motion", [check_release](GtkEventControllerMotion* c, double, double) {
    check_release(GTK_EVENT_CONTROLLER(c));
  }).release();
  connect(watch, "leave", [check_release](GtkEventControllerMotion* c) {
    check_release(GTK_EVENT_CONTROLLER(c));
  }).release();
  gtk_widget_add_controller(view, watch);

  // A view that is hidden or swapped out would otherwise leave its box and timer behind.
  connect(view, "unmap", [with_window](GtkWidget*) { with_window(end_rubber_band); }).release();
  // The band remembers positions, both for the starting selection and for the cells, and these may
  // name other items once the list changes. A change in another pane leaves the band alone.
  connect(FolderPane::of(pane).model().selection(), "items-changed",
          [weak, weak_pane](GListModel*, guint, guint, guint) {
            Ref<TwBrowserWindow> w = weak.lock();
            Ref<TwFolderPane> p = weak_pane.lock();
            if (!w || !p) return;
            BrowserWindow& browser = BrowserWindow::of(w.get());
            if (band_of(browser) && band_of(browser)->pane.get() == p.get())
              end_rubber_band(browser);
          })
      .release();
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(drag));
}

}  // namespace tw
