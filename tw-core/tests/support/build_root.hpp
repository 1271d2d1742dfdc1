// The build root installs every tool and service the tests use (build-aux/packages): there a
// missing one, or one that did not start, is a fault to see, not a case to pass over. Elsewhere
// the case is skipped.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace tw::testing_support {

inline bool in_build_root() { return g_strcmp0(g_getenv("TW_IN_ROOT"), "1") == 0; }

}  // namespace tw::testing_support

// Ends the case: a failure in the build root, a skip elsewhere. Use as:
//   if (!have_tool) TW_SKIP_UNLESS_IN_ROOT("pdftoppm is not installed");
#define TW_SKIP_UNLESS_IN_ROOT(why)                                                      \
  do {                                                                                   \
    const std::string tw_missing_ = (why);                                               \
    if (::tw::testing_support::in_build_root()) FAIL() << tw_missing_ << " in the build root"; \
    GTEST_SKIP() << tw_missing_;                                                         \
  } while (false)
