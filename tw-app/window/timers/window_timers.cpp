/*
 * Schedules a window's deferred work as main-loop sources whose ids sit in a WindowTimers record
 * attached to the window object. start_window_timers connects the signals and arms the midnight
 * tick; mapping and recycle-bin notices add one-shot sources of their own. These sources run
 * through fire, which looks the window up again, clears the stored id and then does the work, so a
 * non-zero id means that a source is pending. stop_window_timers removes what is left.
 * when_window_idle goes another way, and its work has no id here to cancel.
 */
#include "tw-app/window/timers/window_timers.hpp"

#include "tw-app/window/pane_view/pane_view.hpp"

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/window/recycle_bin_place.hpp"
#include "tw-core/base/main_context.hpp"

namespace tw {

namespace {

constexpr const char* kTimersKey = "tw-window-timers";

struct WindowTimers {
  guint midnight = 0;
  guint recycle_bin = 0;
  guint settle = 0;
  TimerCounts counts;
};

WallClock& clock_slot() {
  static WallClock clock = [] { return g_date_time_new_now_local(); };
  return clock;
}

WindowTimers* timers_of(GObject* window) { return static_cast<WindowTimers*>(g_object_get_data(window, kTimersKey)); }

// Creates the record on first use, so callers need no set-up order; the window's object data owns
// it and deletes it.
WindowTimers& need_timers(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  if (WindowTimers* timers = timers_of(object)) return *timers;
  auto* timers = new WindowTimers;
  g_object_set_data_full(object, kTimersKey, timers, +[](gpointer data) { delete static_cast<WindowTimers*>(data); });
  return *timers;
}

struct WeakRef {
  GWeakRef ref;
};

// Gives the source its own weak record. free_weak goes along as destroy notify, so the record is
// freed whether the source ran or was removed.
gpointer weak_window(BrowserWindow& window) {
  auto* weak = new WeakRef;
  g_weak_ref_init(&weak->ref, window.widget());
  return weak;
}

void free_weak(gpointer data) {
  auto* weak = static_cast<WeakRef*>(data);
  g_weak_ref_clear(&weak->ref);
  delete weak;
}

// The window behind a source's data, or null when it went (a new reference).
TwBrowserWindow* upgrade(gpointer data) {
  return static_cast<TwBrowserWindow*>(g_weak_ref_get(&static_cast<WeakRef*>(data)->ref));
}

// The reference from upgrade keeps the window alive until the work is done, even if the work
// closes it.
template <typename Work>
gboolean fire(gpointer data, guint WindowTimers::*slot, Work work) {
  TwBrowserWindow* window = upgrade(data);
  if (window == nullptr) return G_SOURCE_REMOVE;
  BrowserWindow& browser = BrowserWindow::of(window);
  if (WindowTimers* timers = timers_of(G_OBJECT(window))) {
    // Cleared before the work, because the midnight work stores a new id in the same slot, which
    // clearing afterwards would lose.
    timers->*slot = 0;
    work(browser, *timers);
  }
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

void on_map(GtkWidget* widget, gpointer) {
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(widget));
  WindowTimers& timers = need_timers(window);
  if (timers.settle != 0) return;
  timers.settle = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) {
        return fire(data, &WindowTimers::settle, [](BrowserWindow& w, WindowTimers& t) {
          ++t.counts.focus_settlings;
          settle_focus_after_load(w);
        });
      },
      weak_window(window), free_weak);
}

// A window that becomes active regroups by date too (the day may have changed meanwhile).
void on_active(GtkWindow* widget, GParamSpec*, gpointer) {
  // The signal comes for losing activity as well; that needs no regrouping.
  if (!gtk_window_is_active(widget)) return;
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(widget));
  ++need_timers(window).counts.date_group_refreshes;
  refresh_relative_dates(window);
}

}  // namespace

// One clock serves all windows. A timer already armed keeps its delay until it is armed again.
void set_window_clock(WallClock clock) { clock_slot() = std::move(clock); }

MidnightDelay time_to_next_midnight(GDateTime* now) {
  if (now == nullptr) return {};
  GDateTime* midnight = g_date_time_new(g_date_time_get_timezone(now), g_date_time_get_year(now),
                                        g_date_time_get_month(now), g_date_time_get_day_of_month(now), 0, 0, 0);
  if (midnight == nullptr) return {};
  // Adding a calendar day, not 24 hours, keeps this right on days when the clocks change.
  GDateTime* next = g_date_time_add_days(midnight, 1);
  g_date_time_unref(midnight);
  if (next == nullptr) return {};
  const GTimeSpan difference = g_date_time_difference(next, now);  // microseconds
  g_date_time_unref(next);
  if (difference < 0) return {};
  // The extra second puts the tick past midnight: at 23:59:30.25 the difference is 29,750,000
  // microseconds, which gives 30 s and 750,000,000 ns, so 30,750 ms.
  return {difference / G_USEC_PER_SEC + 1, (difference % G_USEC_PER_SEC) * 1000};
}

void arm_midnight_timer(BrowserWindow& window) {
  WindowTimers& timers = need_timers(window);
  // Arming again replaces the pending tick, so a window has at most one midnight source.
  if (timers.midnight != 0) g_source_remove(timers.midnight);
  GDateTime* now = clock_slot()();
  const MidnightDelay delay = time_to_next_midnight(now);
  if (now != nullptr) g_date_time_unref(now);
  timers.midnight = g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay.milliseconds(),
      +[](gpointer data) {
        return fire(data, &WindowTimers::midnight, [](BrowserWindow& w, WindowTimers& t) {
          ++t.counts.date_group_refreshes;
          refresh_relative_dates(w);
          arm_midnight_timer(w);
        });
      },
      weak_window(window), free_weak);
}

void schedule_recycle_bin_refresh(BrowserWindow& window) {
  WindowTimers& timers = need_timers(window);
  // Later notices do not push the refresh back: those at 0, 100 and 250 ms share the one at 300
  // ms, and one at 310 ms starts the next wait.
  if (timers.recycle_bin != 0) return;
  timers.recycle_bin = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kRecycleBinRefreshMs,
      +[](gpointer data) {
        return fire(data, &WindowTimers::recycle_bin,
                    [](BrowserWindow& w, WindowTimers& t) {
                      ++t.counts.recycle_bin_refreshes;
                      // The recount updates the command states itself, and only for a new count.
                      refresh_recycle_bin_place(w);
                    });
      },
      weak_window(window), free_weak);
}

void start_window_timers(BrowserWindow& window) {
  need_timers(window);
  request_focus_after_load(window);
  g_signal_connect(window.widget(), "map", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window.widget(), "notify::is-active", G_CALLBACK(on_active), nullptr);
  arm_midnight_timer(window);
}

void stop_window_timers(BrowserWindow& window) {
  WindowTimers* timers = timers_of(G_OBJECT(window.widget()));
  if (timers == nullptr) return;
  for (guint* source : {&timers->midnight, &timers->recycle_bin, &timers->settle}) {
    // Removing a source also frees its weak record; the zero keeps a second stop from removing a
    // dead id.
    if (*source != 0) g_source_remove(*source);
    *source = 0;
  }
  g_signal_handlers_disconnect_by_func(window.widget(), reinterpret_cast<gpointer>(on_map), nullptr);
  g_signal_handlers_disconnect_by_func(window.widget(), reinterpret_cast<gpointer>(on_active), nullptr);
}

TimerCounts timer_counts(BrowserWindow& window) { return need_timers(window).counts; }

bool recycle_bin_refresh_pending(BrowserWindow& window) { return need_timers(window).recycle_bin != 0; }

void when_window_idle(BrowserWindow& window, std::move_only_function<void(BrowserWindow&)> work) {
  post_to_context(
      nullptr,
      [weak = WeakObject<TwBrowserWindow>(window.widget()), work = std::move(work)]() mutable {
        if (Ref<TwBrowserWindow> alive = weak.lock()) work(BrowserWindow::of(alive.get()));
      },
      G_PRIORITY_DEFAULT_IDLE);
}

}  // namespace tw
