// Handing work from a worker thread back to a main context.
#pragma once

#include <glib.h>

#include <functional>
#include <utility>

#include "tw-core/base/handoff.hpp"

namespace tw {

// Runs `work` once on `context` (the global default context when null), from any thread.
// An attached source rather than g_main_context_invoke: an invoke runs the work on the
// calling thread whenever nobody owns the context at that moment. The work is freed even
// when the context goes away without running it.
inline void post_to_context(GMainContext* context, std::move_only_function<void()> work,
                            int priority = G_PRIORITY_DEFAULT) {
  using Work = std::move_only_function<void()>;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  // The work is the hand-off's key: what the poster wrote before is seen where it runs, and
  // where it is freed (the context's thread, or wherever the context goes).
  auto* posted = new Work(std::move(work));
  g_source_set_callback(
      source,
      +[](gpointer data) -> gboolean {
        handoff_acquire(data);
        (*static_cast<Work*>(data))();
        handoff_release(data);
        return G_SOURCE_REMOVE;
      },
      posted, +[](gpointer data) {
        handoff_acquire(data);
        delete static_cast<Work*>(data);
      });
  handoff_release(posted);
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace tw
