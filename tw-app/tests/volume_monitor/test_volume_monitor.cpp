#include <gtest/gtest.h>
#include <gio/gio.h>

#include <vector>

#include "tw-app/volume_monitor/volume_monitor.hpp"

namespace {

bool iterate_until(const std::function<bool()>& done, int timeout_ms = 10000) {
  gint64 end = g_get_monotonic_time() + timeout_ms * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// One process, one warm-up: the phases are checked in order in a single test.
TEST(VolumeMonitor, CallbacksWaitForTheWarmUpThenRunAtOnce) {
  std::vector<int> order;
  tw::with_volume_monitor([&](GVolumeMonitor*) { order.push_back(-1); });  // never started: dropped
  EXPECT_EQ(tw::volume_monitor_phase(), tw::VolumeMonitorPhase::NotStarted);
  tw::shared_volume_monitor();
  tw::shared_volume_monitor();  // a second call starts nothing new
  ASSERT_EQ(tw::volume_monitor_phase(), tw::VolumeMonitorPhase::Pending);
  EXPECT_TRUE(tw::volume_monitor().empty());  // nothing until the ready step ran
  tw::with_volume_monitor([&](GVolumeMonitor* monitor) {
    EXPECT_NE(monitor, nullptr);
    order.push_back(1);
  });
  tw::with_volume_monitor([&](GVolumeMonitor*) { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(iterate_until([] { return tw::volume_monitor_phase() == tw::VolumeMonitorPhase::Ready; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  tw::with_volume_monitor([&](GVolumeMonitor*) { order.push_back(3); });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));  // ran within the call
  // Both references are the one shared monitor.
  GVolumeMonitor* shared = g_volume_monitor_get();
  tw::with_volume_monitor([&](GVolumeMonitor* monitor) { EXPECT_EQ(monitor, shared); });
  g_object_unref(shared);
}

}  // namespace
