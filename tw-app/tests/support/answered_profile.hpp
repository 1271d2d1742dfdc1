// A fresh profile asks once whether to become the default file explorer, which adds a window
// to the first start. Programs started by tests and benchmarks begin with that answered.
#pragma once

#include <glib.h>

#include <filesystem>
#include <fstream>

namespace tw::test {

inline void answer_default_prompt(const std::filesystem::path& config_home = g_get_user_config_dir()) {
  const auto settings = config_home / "orvalend" / "settings.json";
  if (std::filesystem::exists(settings)) return;
  std::filesystem::create_directories(settings.parent_path());
  std::ofstream(settings) << R"({"version": 2, "preferences": {"askToMakeDefault": false}})";
  std::filesystem::permissions(settings, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace);
}

}  // namespace tw::test
