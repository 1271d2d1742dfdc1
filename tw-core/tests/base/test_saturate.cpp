// Doubles from GTK as whole pixels: NaN, infinities and values beyond int's range never reach
// an undefined cast.
#include "tw-core/base/saturate.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace tw {
namespace {

TEST(Saturate, TruncatedAndRoundedWithinIntsRange) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int truncated;
    int rounded;
  };
  const Case cases[] = {
      {0.0, 0, 0},
      {12.5, 12, 13},
      {-12.5, -12, -13},
      {12.49, 12, 12},
      {-0.7, 0, -1},
      {2147483646.6, 2147483646, INT_MAX},
      {-2147483648.4, INT_MIN, INT_MIN},
      {1e20, INT_MAX, INT_MAX},
      {-1e20, INT_MIN, INT_MIN},
      {kInf, INT_MAX, INT_MAX},
      {-kInf, INT_MIN, INT_MIN},
      {std::nan(""), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saturated_int(c.value), c.truncated) << c.value;
    EXPECT_EQ(saturated_round(c.value), c.rounded) << c.value;
  }
}

}  // namespace
}  // namespace tw
