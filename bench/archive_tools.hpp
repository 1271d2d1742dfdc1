// Shared by the archive benchmarks: timing one piece of work, running a tool in a folder, and a
// path's address.
#pragma once

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace bench {

inline double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void shell(const std::filesystem::path& in, const std::string& command) {
  const std::string full = "cd '" + in.string() + "' && " + command + " > /dev/null 2>&1";
  const char* argv[] = {"sh", "-c", full.c_str(), nullptr};
  gint status = 0;
  g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
               &status, nullptr);
}

inline std::string uri_of(const std::filesystem::path& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

}  // namespace bench
