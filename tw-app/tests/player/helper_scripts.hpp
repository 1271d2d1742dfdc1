// Pieces the player tests share: a main-loop wait, file URIs and stand-in helper programs.
#pragma once

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tw-app/picture_guard/vector.hpp"

namespace tw::testing {

inline bool spin_until(const std::function<bool()>& done, int ms) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done() && g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE) && g_get_monotonic_time() < end) {
    }
    g_usleep(2000);
  }
  return done();
}

inline std::string uri_of(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out(uri);
  g_free(uri);
  return out;
}

// Helper modes start `body` as a shell script in `folder` from now on.
inline void stand_in_helper(const std::filesystem::path& folder, const std::string& body) {
  const std::filesystem::path script = folder / "helper.sh";
  std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  use_helper_program(script);
}

}  // namespace tw::testing
