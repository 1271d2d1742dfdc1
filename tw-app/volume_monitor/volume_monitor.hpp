// GIO's shared volume monitor, warmed up on the thread tw-volume-monitor so that the main
// thread never waits for its first creation. Main thread only.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

using VolumeMonitorCallback = std::function<void(GVolumeMonitor*)>;

// Starts the warm-up on this thread once.
void shared_volume_monitor();

// Runs the callback now when the monitor is ready, queues it while the warm-up runs, and
// drops it when the warm-up was never started.
void with_volume_monitor(VolumeMonitorCallback callback);

// The current mounts when the monitor is ready, else nothing.
std::vector<Ref<GMount>> volume_monitor();

enum class VolumeMonitorPhase { NotStarted, Pending, Ready };
VolumeMonitorPhase volume_monitor_phase();

// The monitor whose drives and mounts this thread shows: the shared one once ready, GIO's own
// when no warm-up was started, none while it runs (asking GIO then waits for the warm-up; its
// watchers gather again once it is ready).
Ref<GVolumeMonitor> volume_monitor_to_read();

// Runs the callback with the monitor to read: at once when there is one, else once the shared
// monitor is ready, so that what needs every mount never waits for it on this thread.
void when_volume_monitor_ready(VolumeMonitorCallback callback);

}  // namespace tw
