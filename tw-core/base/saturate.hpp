// Pointer and layout coordinates (doubles from GTK) as whole pixels without undefined casts:
// NaN is 0 and values beyond int's range are its nearest end.
#pragma once

#include <cmath>
#include <limits>

namespace tw {

// Truncated toward zero.
[[nodiscard]] inline int saturated_int(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Rounded half away from zero.
[[nodiscard]] inline int saturated_round(double value) noexcept { return saturated_int(std::round(value)); }

}  // namespace tw
