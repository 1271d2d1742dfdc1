/*
 * Holds a view's scroll position at zero while its list fills. A change in a watched model starts
 * the keeping if the active adjustment is still at the top; from then on a move of that adjustment
 * is written back to zero, until the frame count runs out or stop() is called. Watches are added
 * first, since signals drive it all.
 */
#include "tw-app/gallery/top_keeper.hpp"

namespace tw {

namespace {

// A value of 0.3 still counts as the top, 0.5 does not.
constexpr double kAtTop = 0.5;
constexpr int kKeptFrames = 2;
constexpr int kRepeatPriority = -100;

}  // namespace

TopKeeper::TopKeeper(GtkWidget* widget, std::function<GtkAdjustment*()> active)
    : widget_(widget), active_(std::move(active)) {}

// The tick callback and the idle source hold a bare `this`, so both must go with the object.
TopKeeper::~TopKeeper() {
  end_frame_watch();
  if (idle_ != 0) g_source_remove(idle_);
}

void TopKeeper::watch_items(GListModel* model) {
  connections_.push_back(connect(model, "items-changed", [this](GListModel*, guint, guint, guint) { items_changed(); }));
}

void TopKeeper::watch_adjustment(GtkAdjustment* adjustment) {
  for (const char* signal : {"changed", "value-changed"})
    connections_.push_back(connect(adjustment, signal, [this](GtkAdjustment* a) { adjustment_moved(a); }));
}

void TopKeeper::stop() {
  keeping_ = false;
  end_frame_watch();
}

void TopKeeper::items_changed() {
  GtkAdjustment* adjustment = active_ ? active_() : nullptr;
  if (adjustment == nullptr || gtk_adjustment_get_value(adjustment) >= kAtTop) return;
  keeping_ = true;
  // A new batch restarts the count, and a tick callback already running serves it too.
  frames_ = 0;
  if (tick_ != 0) return;
  // Counted per painted frame: the rows may move the view while they settle.
  tick_ = gtk_widget_add_tick_callback(
      widget_,
      +[](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
        auto* self = static_cast<TopKeeper*>(data);
        if (++self->frames_ < kKeptFrames && self->keeping_) {
          gtk_widget_queue_draw(widget);
          return G_SOURCE_CONTINUE;
        }
        self->keeping_ = false;
        self->tick_ = 0;
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_widget_queue_draw(widget_);
}

void TopKeeper::adjustment_moved(GtkAdjustment* adjustment) {
  // Writing 0 emits "value-changed" and comes back here; the test for <= 0 ends that recursion.
  if (!keeping_ || !active_ || active_() != adjustment || gtk_adjustment_get_value(adjustment) <= 0) return;
  gtk_adjustment_set_value(adjustment, 0);
  if (idle_ != 0) return;
  // Once more after the view has heard of the change, for views that cached the old value.
  idle_adjustment_ = share(adjustment);
  idle_ = g_idle_add_full(
      kRepeatPriority,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<TopKeeper*>(data);
        self->idle_ = 0;
        Ref<GtkAdjustment> adjustment = std::move(self->idle_adjustment_);
        // The view may have been scrolled away before the idle ran, so the value is tested again.
        if (adjustment && gtk_adjustment_get_value(adjustment.get()) < kAtTop)
          g_signal_emit_by_name(adjustment.get(), "value-changed");
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void TopKeeper::end_frame_watch() {
  if (tick_ != 0) gtk_widget_remove_tick_callback(widget_, tick_);
  tick_ = 0;
}

}  // namespace tw
