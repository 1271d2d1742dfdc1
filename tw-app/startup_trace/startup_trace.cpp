#include "tw-app/startup_trace/startup_trace.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <format>
#include <memory>
#include <mutex>
#include <vector>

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

struct PendingPaint {
  std::unique_ptr<GWeakRef, void (*)(GWeakRef*)> widget{nullptr, nullptr};
  PendingPaintSteps steps;
};

void clear_weak(GWeakRef* ref) {
  g_weak_ref_clear(ref);
  delete ref;
}

std::vector<PendingPaint>& pending_paints() {
  thread_local std::vector<PendingPaint> list;
  return list;
}

}  // namespace

void add_pending_paint(gpointer widget, PendingPaintSteps steps) {
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, widget);
  pending_paints().push_back(PendingPaint{{ref, &clear_weak}, std::move(steps)});
}

std::optional<PendingPaintSteps> take_pending_paint(gpointer widget) {
  auto& list = pending_paints();
  for (auto it = list.begin(); it != list.end();) {
    gpointer alive = g_weak_ref_get(it->widget.get());
    if (alive == nullptr) {
      it = list.erase(it);
      continue;
    }
    g_object_unref(alive);
    if (alive != widget) {
      ++it;
      continue;
    }
    PendingPaintSteps steps = std::move(it->steps);
    list.erase(it);
    return steps;
  }
  return std::nullopt;
}

}  // namespace tw
