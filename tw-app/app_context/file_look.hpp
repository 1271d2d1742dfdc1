// Bounded folder checks: a short-lived thread answers whether a path is a folder, and the
// caller waits at most 400 ms (a hung mount never stalls the main loop for longer).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <string>

namespace tw {

enum class FolderLook { Yes, No, Unknown };

// Blocking, on the look-up thread: whether GIO reports the location as a folder. Takes the file.
[[nodiscard]] bool look_up_is_folder(GFile* location);

FolderLook look_is_folder(const std::string& path,
                          std::chrono::milliseconds wait = std::chrono::milliseconds(400));
FolderLook look_is_not_folder(const std::string& path,
                              std::chrono::milliseconds wait = std::chrono::milliseconds(400));

}  // namespace tw
