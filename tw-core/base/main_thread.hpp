// The thread the program started on: GTK, every widget and the folder watch registry live
// there, and tearing any of them down elsewhere corrupts what the main loop still uses.
#pragma once

#include <glib.h>
#include <pthread.h>

namespace tw {

namespace detail {
// Set while static objects are made, before main() starts any other thread.
inline GThread* const main_thread = g_thread_self();
}  // namespace detail

[[nodiscard]] inline bool on_main_thread() noexcept { return g_thread_self() == detail::main_thread; }

// A critical (fatal under the tests' fatal criticals) when `what` runs on another thread.
inline void expect_main_thread(const char* what) noexcept {
  if (on_main_thread()) return;
  char name[16] = "?";
  pthread_getname_np(pthread_self(), name, sizeof name);
  g_critical("%s ran on the thread \"%s\", not on the main thread", what, name);
}

}  // namespace tw
