// Whether xdotool is here to give real keys and pointer events. The build root installs it, so
// there a missing one fails the test that needs it, as a missing window manager does, instead of
// skipping it unseen; elsewhere the caller skips.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

namespace tw::testing {

inline bool have_xdotool() {
  gchar* tool = g_find_program_in_path("xdotool");
  const bool found = tool != nullptr;
  g_free(tool);
  if (!found && g_strcmp0(g_getenv("TW_IN_ROOT"), "1") == 0) ADD_FAILURE() << "xdotool is not installed in the build root";
  return found;
}

}  // namespace tw::testing
