// Shell commands of the benchmarks' baselines: run one, and quote a path into one.
#pragma once

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// True when the command ran and exited with 0.
inline bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

inline std::string quoted(const std::filesystem::path& path) {
  gchar* q = g_shell_quote(path.c_str());
  std::string out(q);
  g_free(q);
  return out;
}

}  // namespace bench
