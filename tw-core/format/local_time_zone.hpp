// The local time zone, remade at most once a second so that a change of the system's zone is
// seen soon without asking the system on every date text.
#pragma once

#include <glib.h>

namespace tw {

// A new reference; the caller releases it with g_time_zone_unref.
[[nodiscard]] GTimeZone* cached_local_time_zone();

}  // namespace tw
