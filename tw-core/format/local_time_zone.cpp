/*
 * Hands out one shared zone under a mutex, timing its age by the monotonic clock so that setting
 * the wall clock has no effect.
 */
#include "tw-core/format/local_time_zone.hpp"

#include <mutex>

namespace tw {

GTimeZone* cached_local_time_zone() {
  static std::mutex mutex;
  static GTimeZone* zone = nullptr;
  static gint64 made_at = 0;
  std::lock_guard lock(mutex);
  const gint64 now = g_get_monotonic_time();
  if (zone == nullptr || now - made_at >= G_USEC_PER_SEC) {
    if (zone != nullptr) g_time_zone_unref(zone);
    zone = g_time_zone_new_local();
    made_at = now;
  }
  // Taken under the lock, so a later remake cannot free the zone before the caller holds its
  // reference.
  return g_time_zone_ref(zone);
}

}  // namespace tw
