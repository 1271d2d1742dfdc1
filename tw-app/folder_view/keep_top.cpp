/*
 * Pulls a scrolled view back to 0 while a shared state is armed. A model change seen at the top
 * arms it and hooks the widget's frame clock; the adjustment handlers then undo any move of the
 * vertical position, and the second painted frame disarms it. A hold arms it without counting
 * frames, and its release starts the same count. The signal closures own the state together, while
 * the control handed to the caller has only a weak pointer.
 */
#include "tw-app/folder_view/keep_top.hpp"

#include <memory>

#include "tw-core/base/gobject.hpp"

namespace tw {

// The after-paint handler gets a raw pointer to this object, so the destructor has to unhook
// before the memory goes.
struct KeepTop {
  bool armed = false;
  bool held = false;  // armed until released; frames are not counted meanwhile
  guint32 frames = 0;
  // Holds a reference while hooked; null means that no after-paint handler is connected.
  GdkFrameClock* clock = nullptr;
  gulong paint_handler = 0;
  bool reset_pending = false;
  GThread* owner = g_thread_self();
  GWeakRef widget;
  VerticalAdjustmentGetter vertical;

  KeepTop() { g_weak_ref_init(&widget, nullptr); }
  ~KeepTop() {
    unhook();
    g_weak_ref_clear(&widget);
  }
  // Keeps nothing any more: neither a hold nor a count of frames.
  void let_go() {
    held = false;
    armed = false;
    unhook();
  }
  void unhook() {
    if (clock == nullptr) return;
    // A clock whose surface went has dropped its handlers already.
    if (g_signal_handler_is_connected(clock, paint_handler)) g_signal_handler_disconnect(clock, paint_handler);
    g_object_unref(std::exchange(clock, nullptr));
    paint_handler = 0;
  }
  void hook(GdkFrameClock* frame_clock);
};

namespace {

// Counting starts at 0: the first paint makes 1 and asks for another, the second makes 2 and
// disarms. A model change in between sets the count back to 0, so two full frames follow the last
// change.
void after_paint(GdkFrameClock* clock, gpointer data) {
  auto* state = static_cast<KeepTop*>(data);
  if (state->held) return state->unhook();
  ++state->frames;
  if (state->frames < 2 && state->armed) {
    // An idle clock may not paint again by itself, and the state would stay armed and undo a later
    // scroll.
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    return;
  }
  state->armed = false;
  state->unhook();
}


struct RealizeWait {
  // Weak, so that a widget which is not realized does not keep the state alive through this wait.
  std::weak_ptr<KeepTop> state;
  gulong handler;
};

void release_wait(gpointer data, GClosure*) { delete static_cast<RealizeWait*>(data); }

void on_realize(GtkWidget* widget, gpointer data) {
  auto* wait = static_cast<RealizeWait*>(data);
  // Locked before the disconnect, after which `wait` must not be touched.
  std::shared_ptr<KeepTop> state = wait->state.lock();
  g_signal_handler_disconnect(widget, wait->handler);  // frees `wait`
  if (!state) return;
  // The keeping may have been stopped while the widget waited to be realized; then nothing is
  // hooked.
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget); clock != nullptr && state->armed) state->hook(clock);
}

// Keeps the top for two painted frames from now.
void count_frames(const std::shared_ptr<KeepTop>& state) {
  state->armed = true;
  state->frames = 0;
  // With the clock hooked already, setting the count back is enough.
  if (state->clock != nullptr) return;
  auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&state->widget));
  if (widget == nullptr) return;
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget)) {
    state->hook(clock);
  } else {
    // Not realized yet: hook the clock once it exists.
    auto* pending = new RealizeWait{state, 0};
    pending->handler = g_signal_connect_data(widget, "realize", G_CALLBACK(on_realize), pending, release_wait,
                                             GConnectFlags(0));
  }
  g_object_unref(widget);
}

void on_model_changed(const std::shared_ptr<KeepTop>& state) {
  if (state->held) return;
  GtkAdjustment* vertical = state->vertical ? state->vertical() : nullptr;
  // Anything under half a pixel counts as the top: 0.3 arms the state, 120 leaves the user's
  // position alone.
  if (vertical == nullptr || gtk_adjustment_get_value(vertical) >= 0.5) return;
  count_frames(state);
}

// The user scrolling, clicking or typing in the widget takes the view over from a hold.
gboolean on_input(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto& state = *static_cast<std::shared_ptr<KeepTop>*>(data);
  // Input ends only a hold; a running two-frame count goes on.
  if (!state->held) return GDK_EVENT_PROPAGATE;
  switch (gdk_event_get_event_type(event)) {
    case GDK_SCROLL:
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
    case GDK_KEY_PRESS:
      state->let_go();
      break;
    default: break;
  }
  // Events are only watched here, so the widget still gets its clicks and keys.
  return GDK_EVENT_PROPAGATE;
}

void on_adjustment_changed(const std::shared_ptr<KeepTop>& state, GtkAdjustment* adjustment) {
  if (!state->armed) return;
  GtkAdjustment* vertical = state->vertical ? state->vertical() : nullptr;
  // Setting 0 emits value-changed and enters this function again. The inner call finds 0 and
  // schedules the idle, so the outer one returns at the `reset_pending` check. Horizontal
  // adjustments are never moved.
  if (gtk_adjustment_get_value(adjustment) > 0 && adjustment == vertical) gtk_adjustment_set_value(adjustment, 0);
  if (state->reset_pending) return;
  state->reset_pending = true;
  // Keeps the state and the adjustment alive until the idle has run.
  struct Reset {
    std::shared_ptr<KeepTop> state;
    Ref<GtkAdjustment> adjustment;
  };
  g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer data) -> gboolean {
    auto* reset = static_cast<Reset*>(data);
    g_assert(reset->state->owner == g_thread_self());
    // Let the view scroll to the corrected position. The mark stays set while the signal
    // runs, or the guard's own handler would schedule this again and again at high priority.
    if (gtk_adjustment_get_value(reset->adjustment.get()) < 0.5)
      g_signal_emit_by_name(reset->adjustment.get(), "value-changed");
    reset->state->reset_pending = false;
    return G_SOURCE_REMOVE;
  }, new Reset{state, share(adjustment)}, +[](gpointer data) { delete static_cast<Reset*>(data); });
}

using Held = std::shared_ptr<KeepTop>;

void release_held(gpointer data, GClosure*) { delete static_cast<Held*>(data); }

void items_changed(GListModel*, guint, guint, guint, gpointer data) { on_model_changed(*static_cast<Held*>(data)); }

void adjustment_changed(GtkAdjustment* adjustment, gpointer data) {
  on_adjustment_changed(*static_cast<Held*>(data), adjustment);
}

}  // namespace

void KeepTop::hook(GdkFrameClock* frame_clock) {
  // Two pending realize waits may both get here; unhooking first leaves one handler connected.
  unhook();
  clock = GDK_FRAME_CLOCK(g_object_ref(frame_clock));
  paint_handler = g_signal_connect(clock, "after-paint", G_CALLBACK(after_paint), this);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

bool KeepTopControl::keeping() const {
  auto state = state_.lock();
  return state && state->armed;
}

void KeepTopControl::stop() const {
  if (auto state = state_.lock()) state->let_go();
}

void KeepTopControl::hold() const {
  if (auto state = state_.lock()) {
    state->held = true;
    // The adjustment handlers look at `armed` alone, so a hold has to set both flags.
    state->armed = true;
    state->unhook();
  }
}

void KeepTopControl::release() const {
  auto state = state_.lock();
  // If input or `stop` has ended the hold already, a late release must not arm the state again.
  if (!state || !state->held) return;
  state->held = false;
  count_frames(state);
}

KeepTopControl install_keep_top(GtkWidget* widget, GListModel* model, std::span<GtkAdjustment* const> adjustments,
                                VerticalAdjustmentGetter vertical, GtkWidget* input_area) {
  auto state = std::make_shared<KeepTop>();
  g_weak_ref_set(&state->widget, widget);
  state->vertical = std::move(vertical);
  // Each handler holds the shared state for as long as its signal stays connected.
  g_signal_connect_data(model, "items-changed", G_CALLBACK(items_changed), new Held(state), release_held,
                        GConnectFlags(0));
  GtkEventController* input = gtk_event_controller_legacy_new();
  // The capture phase sees events before child widgets can consume them.
  gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
  g_signal_connect_data(input, "event", G_CALLBACK(on_input), new Held(state), release_held, GConnectFlags(0));
  gtk_widget_add_controller(input_area != nullptr ? input_area : widget, input);
  for (GtkAdjustment* adjustment : adjustments)
    for (const char* signal : {"changed", "value-changed"})
      g_signal_connect_data(adjustment, signal, G_CALLBACK(adjustment_changed), new Held(state), release_held,
                            GConnectFlags(0));
  return KeepTopControl(state);
}

}  // namespace tw
