/*
 * Keeps a per-thread list of weakly held widgets with their trace steps: adding appends an entry,
 * and taking scans from the front, removes the first match and hands its steps over.
 */
#include "tw-app/startup_trace/startup_trace.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <format>
#include <memory>
#include <mutex>
#include <vector>

namespace tw {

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
    // g_weak_ref_get returned a strong reference. Only the address is compared from here on, so it
    // is dropped at once.
    g_object_unref(alive);
    if (alive != widget) {
      ++it;
      continue;
    }
    // The steps are moved out first, because erase destroys the entry.
    PendingPaintSteps steps = std::move(it->steps);
    list.erase(it);
    return steps;
  }
  return std::nullopt;
}

}  // namespace tw
