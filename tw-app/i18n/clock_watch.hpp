// Keeps the date texts' clock preference in step with the desktop's "clock-format" setting.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>

#include "tw-core/base/gobject.hpp"

namespace tw {

// 1 for the user's own value "24h", 2 for "12h", 0 for anything else or no user value.
[[nodiscard]] std::uint8_t clock_preference_from(GSettings* settings);

class ClockPreferenceWatch {
 public:
  // Reads the preference now and again on every change, on the main thread. Without the
  // desktop's interface schema (or its key) the preference stays 0 and nothing is watched.
  [[nodiscard]] static std::unique_ptr<ClockPreferenceWatch> start();

  ClockPreferenceWatch(const ClockPreferenceWatch&) = delete;
  ClockPreferenceWatch& operator=(const ClockPreferenceWatch&) = delete;

 private:
  ClockPreferenceWatch() = default;
  Ref<GSettings> settings_;
  Connection changed_;
};

}  // namespace tw
