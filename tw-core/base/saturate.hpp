// Pointer and layout coordinates (doubles from GTK) as whole pixels without undefined casts:
// NaN is 0, values beyond int's range are its nearest end, the rest truncated toward zero.
#pragma once

#include <cmath>
#include <limits>

namespace tw {

[[nodiscard]] inline int saturated_int(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace tw
