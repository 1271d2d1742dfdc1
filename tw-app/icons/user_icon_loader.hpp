// Loads the user icon set from the chosen Windows icon files: the import runs on a worker
// thread (it reads executables and writes the cache), the pictures are read there too, and the
// set is installed on the main thread only while the choice it was made for is still current.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/icons/user_icons.hpp"
#include "tw-core/icon_files/windows_icons.hpp"

namespace tw {

// The icon kinds 0 to 35 stand for the user-icon slots of the same numbers; the last kind has
// no slot. Pictures that cannot be read are left out.
[[nodiscard]] UserIconSet user_icon_set_from(const WindowsIconSet& icons);

// Starts the import; `still_current` is asked on the main thread before the set is installed.
// `done` (if given) runs after that, whether or not the set was installed.
void load_user_icon_set(std::vector<std::string> files, std::filesystem::path cache,
                        std::function<bool()> still_current, std::function<void(bool installed)> done = {});

struct UserIconSetRequest {
  unsigned generation = 0;
  std::vector<std::string> files;
  std::filesystem::path cache;
};
// The import for a choice of icon files: the set is installed with `install_user_icon_set`, so
// a set that finishes after a newer choice is dropped.
void load_user_icon_set_task(UserIconSetRequest request, std::function<void(bool installed)> done = {});

}  // namespace tw
