// A release of files held by players, with its guard taken once the main loop hands it over.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/player/busy_files.hpp"

namespace tw::testing {

inline BusyFilesGuard release_now(const std::vector<std::string>& uris) {
  std::optional<BusyFilesGuard> guard;
  release_files_in_use(uris, nullptr, [&](BusyFilesGuard given) { guard = std::move(given); });
  // Helpers end within a second of the quit line or are killed; this is only a fail-safe.
  bool gave_up = false;
  const guint limit = g_timeout_add_seconds_once(30, [](gpointer flag) { *static_cast<bool*>(flag) = true; }, &gave_up);
  while (!guard && !gave_up) g_main_context_iteration(nullptr, TRUE);
  if (!gave_up) g_source_remove(limit);
  EXPECT_TRUE(guard) << "the release never completed";
  return guard ? std::move(*guard) : BusyFilesGuard();
}

}  // namespace tw::testing
