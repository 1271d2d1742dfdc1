// The soft open-files limit raised to a finite hard limit: a copy of many small files or a
// large folder watch holds more descriptors than the usual soft 1,024. The program raises it
// before any helper dispatch; the application module's own start does too.
#pragma once

#include <sys/resource.h>

namespace tw {

inline void raise_open_files_limit() {
  struct rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace tw
