// A picture folder of the user's made for a test: one square picture per name, in the light
// standard variant, read and in use once the call returns true.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/icons/picture_set.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

namespace tw::testing {

inline bool use_picture_folder(const std::filesystem::path& root, const std::vector<std::string>& names) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "contrast-standard/theme-light");
  for (const std::string& name : names)
    std::ofstream(root / "contrast-standard/theme-light" / (name + ".svg"))
        << R"(<?xml version="1.0"?><svg width="16" height="16" viewBox="0 0 16 16"><rect width="16" height="16"/></svg>)";
  set_picture_variant(0);
  const PictureFolderChange change = set_explorer_folder(root.string());
  load_explorer_icon_set_task(root.string(), change.generation);
  return wait_for([] { return explorer_icon_status().kind == ExplorerIconStatus::Kind::Coverage; }, 30000);
}

}  // namespace tw::testing
