/*
 * Keeps the order of the tabs while one is dragged, works out where each is shown and animates the
 * moves. The state is the LiveLayout in the layout's cells: begin_live_layout creates it,
 * live_reflow re-orders it, settle gives it a final order, and stop_live_layout or drop_live_state
 * ends it. Each animated change takes the shown positions, alters the state, makes slides from the
 * difference and calls schedule_frames. A tick callback then asks for a new layout every frame
 * until the slides are over, and queues the completion of the settle.
 */
#include "tw-app/window/tab_layout/live.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/tab_layout/layout_state.hpp"

namespace tw {

namespace live_geometry {

// Gives the left edge of each widget. The one at no_room gets an edge but takes no width: widths
// 100, 50, 80 with spacing s give 0, 100+s, 150+2s, and with no_room 1 they give 0, 100+s, 100+s.
// An empty no_room equals no index, so then every width counts.
std::vector<double> slots(const std::vector<double>& widths, std::optional<std::size_t> no_room) {
  std::vector<double> out;
  out.reserve(widths.size());
  double x = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    out.push_back(x);
    if (no_room != i) x += widths[i] + kSpacing;
  }
  return out;
}

// Scales with the tab: 16 pixels for a width of 215, 32 for 430.
double drag_threshold(double dragged_width) { return dragged_width * 16.0 / 215.0; }

// Keeps the dragged tab between 0 and the end of the row, or the end of the last tab if the tabs
// overflow it. In a row of 300 that the tabs do not exceed, a tab of 100 at x 250 is held at 200.
// The inner max keeps the limit at 0 for a tab wider than the row.
double clamp_drag_x(double x, const std::vector<double>& widths, double dragged_width, double row_width) {
  double row_end = row_width;
  if (!widths.empty()) row_end = std::max(row_end, slots(widths).back() + widths.back());
  return std::min(std::max(x, 0.0), std::max(0.0, row_end - dragged_width));
}

// Returns the new order as indices into widths, moving the dragged tab one neighbour at a time
// once its leading edge passes that neighbour's middle. Leaving out spacing, three tabs of 100
// with the first at cx 60 have a right edge of 160, beyond 150, so the result is 1, 0, 2; the next
// middle, 250, is not reached.
std::vector<std::size_t> reordered(const std::vector<double>& widths, std::size_t dragged, double cx) {
  std::vector<std::size_t> order(widths.size());
  std::iota(order.begin(), order.end(), 0);
  if (dragged >= widths.size()) return order;
  const double dw = widths[dragged];
  std::size_t i = dragged;
  const std::size_t n = order.size();
  for (;;) {
    std::vector<double> w;
    for (std::size_t k : order) w.push_back(widths[k]);
    // Recomputed after each swap, since tabs of different widths move the edges. With spacing of
    // zero or more a swap cannot make the opposite one due, so the loop ends.
    const auto s = slots(w);
    if (i + 1 < n && cx + dw > s[i + 1] + w[i + 1] / 2) {
      std::swap(order[i], order[i + 1]);
      ++i;
    } else if (i > 0 && cx < s[i - 1] + w[i - 1] / 2) {
      std::swap(order[i - 1], order[i]);
      --i;
    } else {
      break;
    }
  }
  return order;
}

// What is left of a slide: the full offset at the start, falling fast and then slowly to 0. An
// offset of 100 has 25 left at half time. A duration of zero or less returns before the division.
double slide_displacement(double offset, gint64 start, gint64 duration, gint64 now) {
  if (now - start >= duration || duration <= 0) return 0;
  const double p = std::clamp(double(now - start) / double(duration), 0.0, 1.0);
  return offset * (1 - p) * (1 - p);
}

}  // namespace live_geometry

namespace {

namespace geo = live_geometry;

// One reading of width and time for a whole operation, so that positions before and after a change
// are compared at the same moment.
struct Timing {
  double width = 0;
  gint64 now = 0;
  gint64 duration = 0;
};

GtkWidget* row_of(TwTabLayout* layout) { return gtk_layout_manager_get_widget(GTK_LAYOUT_MANAGER(layout)); }

bool animations_on(GtkWidget* row) {
  GtkSettings* settings = row != nullptr ? gtk_widget_get_settings(row) : gtk_settings_get_default();
  gboolean on = TRUE;
  if (settings != nullptr) g_object_get(settings, "gtk-enable-animations", &on, nullptr);
  return on != FALSE;
}

// Prefers the frame time, which on_tick also measures by; the monotonic fallback runs on the same
// time scale, so slide starts stay comparable.
gint64 now_of(GtkWidget* row) {
  GdkFrameClock* clock = row != nullptr ? gtk_widget_get_frame_clock(row) : nullptr;
  return clock != nullptr ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time();
}

Timing timing_of(TwTabLayout* layout) {
  GtkWidget* row = row_of(layout);
  // A duration of 0 when animations are off makes make_slides record nothing, and the tabs jump to
  // their slots.
  return {row != nullptr ? double(gtk_widget_get_width(row)) : 0.0, now_of(row),
          animations_on(row) ? gint64(geo::kSlideMicros) : 0};
}

std::vector<double> widths_of(TwTabLayout* layout, const std::vector<Ref<GtkWidget>>& order) {
  std::vector<double> out;
  for (const auto& w : order) out.push_back(TabLayout::width_of(layout, w.get()));
  return out;
}

std::optional<std::size_t> index_of(const std::vector<Ref<GtkWidget>>& order, GtkWidget* widget) {
  for (std::size_t i = 0; i < order.size(); ++i)
    if (order[i].get() == widget) return i;
  return std::nullopt;
}

std::vector<double> slots_of(TwTabLayout* layout, const LiveLayout& live) {
  return geo::slots(widths_of(layout, live.order), live.lifted ? index_of(live.order, live.dragged.get()) : std::nullopt);
}

struct Shown {
  GtkWidget* widget;
  double x;
};

// Must be called before the order or the flags change, as it records where each tab is now.
std::vector<Shown> shown_before(TwTabLayout* layout, const LiveLayout& live, const Timing& t) {
  const auto xs = live_shown_positions(layout, live, t.width, t.now);
  std::vector<Shown> out;
  for (std::size_t i = 0; i < live.order.size(); ++i) out.push_back({live.order[i].get(), xs[i]});
  return out;
}

// Every tab that moved starts from where it was shown; an interrupted slide thus continues.
void make_slides(TwTabLayout* layout, LiveLayout& live, const std::vector<Shown>& before, const Timing& t) {
  // A tab that follows the pointer has no slide; once it is lifted or settling it slides like the
  // others.
  GtkWidget* excluded = !live.settling && !live.lifted ? live.dragged.get() : nullptr;
  const auto after = slots_of(layout, live);
  std::vector<Slide> slides;
  if (t.duration >= 1) {
    for (std::size_t i = 0; i < live.order.size(); ++i) {
      GtkWidget* w = live.order[i].get();
      if (w == excluded) continue;
      for (const Shown& old : before) {
        if (old.widget != w) continue;
        // The slide starts with the whole distance to the new slot: a tab shown at 120 whose slot
        // is now 0 gets 120 and is drawn where it was. Moves under half a pixel are dropped, and a
        // tab missing from before simply appears in its slot.
        const double offset = old.x - after[i];
        if (std::abs(offset) >= 0.5) slides.push_back({w, offset, t.now, t.duration});
        break;
      }
    }
  }
  live.slides = std::move(slides);
}

bool slide_runs(const LiveLayout& live, gint64 now) {
  return std::ranges::any_of(live.slides, [now](const Slide& s) { return now - s.start < s.duration; });
}

// An idle source may already share this function, so it is emptied first, which cancels that run,
// and only then let go.
void forget_completion(LiveLayout& live) {
  if (live.completion) *live.completion = nullptr;
  live.completion.reset();
}

void run_completion(const LayoutCompletion& completion) {
  if (!completion) return;
  // Emptied before the call, so that the action runs at most once even if several idle sources
  // were queued for it.
  std::function<void()> action = std::exchange(*completion, nullptr);
  if (action) action();
}

// The idle source holds its own share of the completion, so it stays valid if the live state goes
// first, and the action runs after the current caller has returned.
void schedule_completion(const LayoutCompletion& completion) {
  if (!completion) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        run_completion(*static_cast<LayoutCompletion*>(data));
        return G_SOURCE_REMOVE;
      },
      new LayoutCompletion(completion), +[](gpointer data) { delete static_cast<LayoutCompletion*>(data); });
}

gboolean on_tick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto alive = static_cast<WeakObject<TwTabLayout>*>(data)->lock();
  if (!alive) {
    g_debug("Failed to upgrade `layout`");
    return G_SOURCE_REMOVE;
  }
  // Shown positions depend on the time, so each frame needs a new layout, including the last one,
  // which puts the tabs exactly in their slots.
  gtk_layout_manager_layout_changed(GTK_LAYOUT_MANAGER(alive.get()));
  LiveLayout* live = alive->cells->live.get();
  if (live == nullptr) return G_SOURCE_REMOVE;
  if (slide_runs(*live, gdk_frame_clock_get_frame_time(clock))) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE ends the callback, so its id is cleared here; otherwise
  // drop_live_state would try to remove it again.
  live->tick = 0;
  g_weak_ref_set(&live->tick_row, nullptr);
  schedule_completion(live->completion);
  return G_SOURCE_REMOVE;
}

void schedule_frames(TwTabLayout* layout) {
  gtk_layout_manager_layout_changed(GTK_LAYOUT_MANAGER(layout));
  LiveLayout* live = layout->cells->live.get();
  if (live == nullptr) return;
  GtkWidget* row = row_of(layout);
  // Frames are needed only for running slides on a mapped row with animations on. In other cases
  // the completion is queued at once, as no tick may come to do it.
  if (row != nullptr && slide_runs(*live, now_of(row)) && gtk_widget_get_mapped(row) && animations_on(row)) {
    // A callback that is already running serves the new slides too, so there is at most one for
    // each live state.
    if (live->tick == 0) {
      live->tick = gtk_widget_add_tick_callback(row, on_tick, new WeakObject<TwTabLayout>(layout), +[](gpointer data) {
        delete static_cast<WeakObject<TwTabLayout>*>(data);
      });
      g_weak_ref_set(&live->tick_row, row);
    }
    return;
  }
  schedule_completion(live->completion);
}

std::vector<Ref<GtkWidget>> held(const std::vector<GtkWidget*>& widgets) {
  std::vector<Ref<GtkWidget>> out;
  for (GtkWidget* w : widgets) out.push_back(share(w));
  return out;
}

std::vector<GtkWidget*> plain(const std::vector<Ref<GtkWidget>>& widgets) {
  std::vector<GtkWidget*> out;
  for (const auto& w : widgets) out.push_back(w.get());
  return out;
}

}  // namespace

std::vector<double> live_shown_positions(TwTabLayout* layout, const LiveLayout& live, double row_width, gint64 now) {
  const auto widths = widths_of(layout, live.order);
  const auto s = geo::slots(widths, live.lifted ? index_of(live.order, live.dragged.get()) : std::nullopt);
  std::vector<double> out;
  for (std::size_t i = 0; i < live.order.size(); ++i) {
    GtkWidget* w = live.order[i].get();
    // The dragged tab is shown at the pointer's position, held within the row; its slot stays open
    // under it for the others to make way.
    if (!live.settling && !live.lifted && w == live.dragged.get()) {
      out.push_back(std::clamp(live.drag_x, 0.0, std::max(0.0, row_width - widths[i])));
      continue;
    }
    double x = s[i];
    for (const Slide& slide : live.slides)
      if (slide.widget == w) x += geo::slide_displacement(slide.offset, slide.start, slide.duration, now);
    out.push_back(x);
  }
  return out;
}

void LiveTabLayout::begin_live_layout(TwTabLayout* layout, const std::vector<GtkWidget*>& order, GtkWidget* dragged,
                                      double x) {
  LiveLayout* live = layout->cells->live.get();
  // Picking up the same tab again keeps the current state and ignores the order passed in. The
  // completion of an earlier settle is dropped without being run.
  if (live != nullptr && live->dragged.get() == dragged) {
    forget_completion(*live);
    live_reflow(layout, x);
    return;
  }
  drop_live_state(layout);
  auto fresh = std::make_unique<LiveLayout>();
  fresh->order = held(order);
  fresh->drag_x = x;
  fresh->dragged = share(dragged);
  layout->cells->live = std::move(fresh);
  live_reflow(layout, x);
}

void LiveTabLayout::live_reflow(TwTabLayout* layout, double x) {
  const Timing t = timing_of(layout);
  LiveLayout* live = layout->cells->live.get();
  if (live == nullptr) return schedule_frames(layout);
  live->drag_x = x;
  // Starts at minus infinity, so the first re-order always passes the threshold. Afterwards, a tab
  // of 215 last re-ordered at 300 has to go below 284 or above 316.
  const double prev = live->last_reorder_x;
  if (live->settling) {
    // A new drag caught a tab that was still settling: that settle's order is the way back.
    live->settling = false;
    live->base_order = live->order;
    forget_completion(*live);
  }
  bool came_back = false;
  if (live->lifted) {
    // Taken while lifted is still set, so that the others slide from the closed gap to the opened
    // one. Coming back also lets the tab re-order at once, whatever the threshold.
    const auto before = shown_before(layout, *live, t);
    live->lifted = false;
    make_slides(layout, *live, before, t);
    came_back = true;
  }
  const auto widths = widths_of(layout, live->order);
  const auto at = index_of(live->order, live->dragged.get());
  if (at) {
    const double dw = widths[*at];
    const double cx = geo::clamp_drag_x(x, widths, dw, t.width);
    const auto candidate = geo::reordered(widths, *at, cx);
    // The candidate holds indices into the current order, so a sorted one means that nothing
    // moved.
    const bool changed = !std::ranges::is_sorted(candidate);
    // After a re-order the tab must travel past the threshold, so a tab hovering at a
    // middle does not flip back and forth.
    if (changed && (std::abs(cx - prev) > geo::drag_threshold(dw) || came_back)) {
      const auto before = shown_before(layout, *live, t);
      std::vector<Ref<GtkWidget>> next;
      for (std::size_t k : candidate) next.push_back(live->order[k]);
      live->order = std::move(next);
      live->last_reorder_x = cx;
      make_slides(layout, *live, before, t);
    }
  }
  schedule_frames(layout);
}

void LiveTabLayout::lift_dragged_tab(TwTabLayout* layout) {
  if (row_of(layout) == nullptr) return;
  LiveLayout* live = layout->cells->live.get();
  if (live == nullptr) return schedule_frames(layout);
  const Timing t = timing_of(layout);
  const auto before = shown_before(layout, *live, t);
  // The lifted tab stays in the order but takes no room, so the tabs after it slide over to close
  // the gap.
  live->lifted = true;
  make_slides(layout, *live, before, t);
  schedule_frames(layout);
}

void LiveTabLayout::settle(TwTabLayout* layout, const std::vector<GtkWidget*>& final_order,
                           std::function<void()> completion) {
  layout->cells->pointer_hold.reset();
  LiveLayout* live = layout->cells->live.get();
  // With no row or no live state the completion runs directly, inside this call; otherwise it
  // comes later from an idle source. Callers must be ready for both.
  if (row_of(layout) == nullptr || live == nullptr) {
    if (completion) completion();
    return;
  }
  const Timing t = timing_of(layout);
  const auto before = shown_before(layout, *live, t);
  live->order = held(final_order);
  live->settling = true;
  live->lifted = false;
  make_slides(layout, *live, before, t);
  forget_completion(*live);
  live->completion = std::make_shared<std::function<void()>>(std::move(completion));
  schedule_frames(layout);
}

void LiveTabLayout::stop_live_layout(TwTabLayout* layout) {
  LayoutCompletion completion;
  // Taken out first because drop_live_state would empty it. It runs last, when the state is gone,
  // so the action may begin a new live layout.
  if (LiveLayout* live = layout->cells->live.get()) completion = std::exchange(live->completion, nullptr);
  drop_live_state(layout);
  run_completion(completion);
}

void LiveTabLayout::drop_live_state(TwTabLayout* layout) {
  layout->cells->pointer_hold.reset();
  // Moved out of the cells first, so that the layout counts as having no live state during the
  // clean-up.
  std::unique_ptr<LiveLayout> live = std::move(layout->cells->live);
  if (!live) return;
  if (live->tick != 0) {
    // The weak reference gives a strong one, which has to be released, or null when the row is
    // gone and its tick callback with it.
    if (auto* row = static_cast<GtkWidget*>(g_weak_ref_get(&live->tick_row))) {
      gtk_widget_remove_tick_callback(row, live->tick);
      g_object_unref(row);
    }
  }
  gtk_layout_manager_layout_changed(GTK_LAYOUT_MANAGER(layout));
  forget_completion(*live);
}

void LiveTabLayout::follow_pointer(TwTabLayout* layout, double x, double fraction) {
  layout->cells->pointer_hold = PointerHold{x, fraction};
  LiveLayout* live = layout->cells->live.get();
  if (live == nullptr) return live_reflow(layout, x);
  // fraction is the part of the tab's width left of the pointer: at x 300 with 0.25 of a tab of
  // 200, the left edge goes to 250.
  live_reflow(layout, x - fraction * TabLayout::width_of(layout, live->dragged.get()));
}

// Repeats the last pointer position with the tab's present width. It is skipped while settling or
// lifted, because live_reflow would turn either one back into a drag.
void LiveTabLayout::reapply_pointer(TwTabLayout* layout) {
  // A copy, since follow_pointer writes the stored hold anew.
  const auto hold = layout->cells->pointer_hold;
  const LiveLayout* live = layout->cells->live.get();
  if (hold && live != nullptr && !live->settling && !live->lifted) follow_pointer(layout, hold->x, hold->fraction);
}

bool LiveTabLayout::has_live_state(TwTabLayout* layout) { return layout->cells->live != nullptr; }
bool LiveTabLayout::settling(TwTabLayout* layout) {
  return layout->cells->live != nullptr && layout->cells->live->settling;
}
bool LiveTabLayout::lifted(TwTabLayout* layout) { return layout->cells->live != nullptr && layout->cells->live->lifted; }
GtkWidget* LiveTabLayout::dragged(TwTabLayout* layout) {
  return layout->cells->live != nullptr ? layout->cells->live->dragged.get() : nullptr;
}

// The returned pointers carry no references, unlike the live order they come from, so they are for
// use at once.
std::optional<std::vector<GtkWidget*>> LiveTabLayout::live_order(TwTabLayout* layout) {
  if (!layout->cells->live) return std::nullopt;
  return plain(layout->cells->live->order);
}

std::optional<std::vector<GtkWidget*>> LiveTabLayout::base_order(TwTabLayout* layout) {
  if (!layout->cells->live || !layout->cells->live->base_order) return std::nullopt;
  return plain(*layout->cells->live->base_order);
}

// None when there is no live state, and also when the widget is not in the live order.
std::optional<double> LiveTabLayout::shown_x(TwTabLayout* layout, GtkWidget* widget) {
  const LiveLayout* live = layout->cells->live.get();
  if (live == nullptr) return std::nullopt;
  GtkWidget* row = row_of(layout);
  const auto xs = live_shown_positions(layout, *live, row != nullptr ? gtk_widget_get_width(row) : 0, now_of(row));
  if (const auto at = index_of(live->order, widget)) return xs[*at];
  return std::nullopt;
}

}  // namespace tw
