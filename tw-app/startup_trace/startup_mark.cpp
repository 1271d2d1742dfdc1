// The trace lines alone, with nothing but GLib and the C library: the program writes its "main"
// line itself before it hands a start over, without loading the application module.
#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <format>
#include <mutex>

#include "tw-app/startup_trace/startup_trace.hpp"

namespace tw {

bool startup_trace_enabled() {
  static std::once_flag once;
  static bool enabled = false;
  std::call_once(once, [] {
    const char* value = std::getenv("TW_STARTUP_TRACE");
    enabled = value != nullptr && std::string_view(value) == "1";
  });
  return enabled;
}

std::string startup_trace_line(std::string_view step, gint64 monotonic_us) {
  return std::format("tw-startup {} {}", step, monotonic_us);
}

void startup_mark(std::string_view step) {
  if (!startup_trace_enabled()) return;
  std::string line = startup_trace_line(step, g_get_monotonic_time());
  line.push_back('\n');
  // One write per line, so lines of several threads never mix.
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written <= 0) break;
    rest.remove_prefix(static_cast<size_t>(written));
  }
}

namespace {

std::once_flag main_once;
std::atomic<bool> main_marked{false};

}  // namespace

void startup_mark_main() {
  std::call_once(main_once, [] {
    startup_mark("main");
    main_marked = true;
  });
}

bool startup_main_marked() { return main_marked; }

void note_startup_main_marked() {
  std::call_once(main_once, [] { main_marked = true; });
}

}  // namespace tw
