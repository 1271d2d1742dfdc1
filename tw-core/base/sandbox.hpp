// Whether the program runs inside a Flatpak sandbox.
#pragma once

#include <glib.h>

namespace tw {

// FLATPAK_ID set to something or /.flatpak-info present; looked at on every call.
[[nodiscard]] inline bool running_in_flatpak() {
  const char* id = g_getenv("FLATPAK_ID");
  return (id != nullptr && *id != '\0') || g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS);
}

}  // namespace tw
