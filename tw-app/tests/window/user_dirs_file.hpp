// A user-dirs.dirs of one test that moves one standard folder, removed when the test ends, and
// the wait for the context to have read it.
#pragma once

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

namespace tw::testing {

class UserDirsFile {
 public:
  // `key` such as "XDG_DOCUMENTS_DIR"; the folder is made under the home folder.
  UserDirsFile(const char* key, const std::string& name)
      : file_(std::filesystem::path(g_get_user_config_dir()) / "user-dirs.dirs"),
        folder_(std::filesystem::path(g_get_home_dir()) / name) {
    std::filesystem::create_directories(folder_);
    std::filesystem::create_directories(file_.parent_path());
    std::ofstream(file_) << key << "=\"$HOME/" << name << "\"\n";
  }
  ~UserDirsFile() { std::filesystem::remove(file_); }
  UserDirsFile(const UserDirsFile&) = delete;
  UserDirsFile& operator=(const UserDirsFile&) = delete;
  const std::filesystem::path& folder() const { return folder_; }
  // True once the context's standard folders hold the folder.
  bool read_by(AppContext& context) const {
    return wait_for([&] {
      return std::ranges::any_of(context.known_folders, [&](const KnownFolder& f) { return f.path == folder_.string(); });
    }, 10000);
  }

 private:
  std::filesystem::path file_, folder_;
};

}  // namespace tw::testing
