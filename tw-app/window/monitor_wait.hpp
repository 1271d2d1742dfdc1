// What needs every mount waits for the shared volume monitor while it is still being made,
// never on this thread: the step runs again with its window once the monitor is ready.
#pragma once

#include <functional>
#include <utility>

#include <glib.h>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

// True when `again` was put off until the monitor is ready (it is dropped if the window goes
// first); false when the monitor is there to read now.
inline bool later_when_volume_monitor_ready(BrowserWindow& window, std::function<void(BrowserWindow&)> again) {
  if (volume_monitor_phase() != VolumeMonitorPhase::Pending) return false;
  when_volume_monitor_ready([weak = WeakObject<TwBrowserWindow>(window.widget()), again = std::move(again)](GVolumeMonitor*) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    again(BrowserWindow::of(alive.get()));
  });
  return true;
}

}  // namespace tw
