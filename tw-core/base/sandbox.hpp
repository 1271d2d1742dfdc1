// Whether the program runs inside a Flatpak sandbox.
#pragma once

#include <glib.h>

namespace tw {

// FLATPAK_ID set or /.flatpak-info present.
[[nodiscard]] inline bool running_in_flatpak() {
  return g_getenv("FLATPAK_ID") != nullptr || g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS);
}

}  // namespace tw
