/*
 * Creates GIO's volume monitor on a helper thread and hands it over to the thread that asked. The
 * phase goes from NotStarted to Pending to Ready: callbacks queue while it is Pending, and
 * ready_step stores the monitor and runs them. The helper keeps its own reference until the asking
 * thread has one, so the monitor is not destroyed and created again in between.
 */
#include "tw-app/volume_monitor/volume_monitor.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <variant>

#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"
#include "tw-core/base/main_context.hpp"

namespace tw {

namespace {

struct State {
  VolumeMonitorPhase phase = VolumeMonitorPhase::NotStarted;
  std::vector<VolumeMonitorCallback> queue;
  Ref<GVolumeMonitor> monitor;
};

// Each thread has its own State, so a call from another thread would see NotStarted and an empty
// queue.
State& state() {
  thread_local State s;
  return s;
}

// The thread keeps its reference until the main thread holds one of its own.
struct Release {
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  }
};

void ready_step(GVolumeMonitor* monitor) {
  State& s = state();
  // The queue is moved out and the phase set to Ready before any callback runs. A callback that
  // calls with_volume_monitor is thus served at once and cannot disturb this loop.
  auto queue = std::move(s.queue);
  s.queue.clear();
  s.phase = VolumeMonitorPhase::Ready;
  s.monitor = share(monitor);
  startup_mark("volumes");
  for (auto& callback : queue) callback(monitor);
}

}  // namespace

void shared_volume_monitor() {
  State& s = state();
  if (s.phase != VolumeMonitorPhase::NotStarted) return;
  s.phase = VolumeMonitorPhase::Pending;
  auto release = std::make_shared<Release>();
  // This reference keeps the context alive for the helper thread, which drops it last; if the
  // thread does not start, the failure branch drops it.
  GMainContext* main_context = g_main_context_ref_thread_default();
  auto started = start_detached_thread("tw-volume-monitor", [release, main_context] {
    GVolumeMonitor* monitor = g_volume_monitor_get();
    // The ready signal: resume on the main context.
    post_to_context(main_context, [release] {
      GVolumeMonitor* main_monitor = g_volume_monitor_get();
      release->release();
      ready_step(main_monitor);
      g_object_unref(main_monitor);
    });
    std::unique_lock lock(release->mutex);
    // The predicate covers a release that comes before this wait begins: released is already true,
    // so the thread does not sleep.
    release->cv.wait(lock, [&] { return release->released; });
    lock.unlock();
    g_object_unref(monitor);
    g_main_context_unref(main_context);
  });
  // Without a thread the monitor is created here, which may block, but the phase still reaches
  // Ready.
  if (!started) {
    g_main_context_unref(main_context);
    GVolumeMonitor* monitor = g_volume_monitor_get();
    ready_step(monitor);
    g_object_unref(monitor);
  }
}

void with_volume_monitor(VolumeMonitorCallback callback) {
  State& s = state();
  switch (s.phase) {
    case VolumeMonitorPhase::Ready:
      callback(s.monitor.get());
      return;
    case VolumeMonitorPhase::Pending:
      s.queue.push_back(std::move(callback));
      return;
    case VolumeMonitorPhase::NotStarted:
      return;
  }
}

std::vector<Ref<GMount>> volume_monitor() {
  shared_volume_monitor();
  std::vector<Ref<GMount>> mounts;
  State& s = state();
  if (s.phase != VolumeMonitorPhase::Ready) return mounts;
  GList* list = g_volume_monitor_get_mounts(s.monitor.get());
  // The list owns a reference to each mount. adopt takes it over, so only the list nodes are freed
  // below.
  for (GList* l = list; l != nullptr; l = l->next) mounts.push_back(adopt(G_MOUNT(l->data)));
  g_list_free(list);
  return mounts;
}

VolumeMonitorPhase volume_monitor_phase() { return state().phase; }

Ref<GVolumeMonitor> volume_monitor_to_read() {
  State& s = state();
  switch (s.phase) {
    case VolumeMonitorPhase::Ready:
      return s.monitor;
    case VolumeMonitorPhase::Pending:
      return {};
    case VolumeMonitorPhase::NotStarted:
      break;
  }
  return adopt(g_volume_monitor_get());
}

void when_volume_monitor_ready(VolumeMonitorCallback callback) {
  // Pending is the one phase in which volume_monitor_to_read returns nothing, so queueing here
  // keeps a null monitor from the callback.
  if (volume_monitor_phase() == VolumeMonitorPhase::Pending) return with_volume_monitor(std::move(callback));
  Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
  callback(monitor.get());
}

}  // namespace tw
