// The longest turn of the main loop while a window works, seen by a 1 ms tick.
#pragma once

#include <glib.h>

#include <algorithm>
#include <chrono>

namespace bench {

inline double steady_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Ticks from before `begin` runs until `running` says no more, iterating the default context.
template <typename Begin, typename Running>
double longest_main_loop_gap(Begin begin, Running running) {
  struct Tick {
    double last;
    double longest = 0;
  } tick{steady_ms()};
  const guint source = g_timeout_add(1, +[](gpointer data) -> gboolean {
    auto* t = static_cast<Tick*>(data);
    const double now = steady_ms();
    t->longest = std::max(t->longest, now - t->last);
    t->last = now;
    return G_SOURCE_CONTINUE;
  }, &tick);
  begin();
  while (running()) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(source);
  return tick.longest;
}

}  // namespace bench
