// Work a window does a little later: at local midnight (date groups), 300 ms after a burst of
// recycle-bin changes, and once idle after it is mapped. Each source holds the window weakly,
// and dispose removes the pending ones, so a closed window leaves nothing behind.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>

#include "tw-app/window/browser_window.hpp"

namespace tw {

inline constexpr guint kRecycleBinRefreshMs = 300;

// The clock the timers read; tests set their own.
using WallClock = std::function<GDateTime*()>;  // a new reference to "now" in local time
void set_window_clock(WallClock clock);

struct MidnightDelay {
  std::int64_t seconds = 3600;
  std::int64_t nanoseconds = 0;
  guint milliseconds() const { return static_cast<guint>(seconds * 1000 + nanoseconds / 1000000); }
};
// From `now` to one second after the next local midnight; 3600 s when that cannot be made.
MidnightDelay time_to_next_midnight(GDateTime* now);

void arm_midnight_timer(BrowserWindow& window);
// A change notice of the recycle bin: one refresh 300 ms after the first of a burst.
void schedule_recycle_bin_refresh(BrowserWindow& window);
// Marks the focus to be settled after the first load, connects "map" (which settles it at the
// next idle) and arms the midnight tick.
void start_window_timers(BrowserWindow& window);
void stop_window_timers(BrowserWindow& window);

// What the sources did so far.
// The recycle-bin timer recounts the bin (recycle_bin_place); midnight and the window becoming
// active regroup the panes grouped by date; the idle run after mapping settles the focus
// (settle_focus_after_load).
struct TimerCounts {
  int date_group_refreshes = 0;
  int recycle_bin_refreshes = 0;
  int focus_settlings = 0;
};
TimerCounts timer_counts(BrowserWindow& window);
bool recycle_bin_refresh_pending(BrowserWindow& window);

// Runs `work` once the main loop is next idle, with the window if it still exists by then.
void when_window_idle(BrowserWindow& window, std::move_only_function<void(BrowserWindow&)> work);

}  // namespace tw
