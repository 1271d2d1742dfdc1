// Whether a picker may save where the user points it: a real test write in the folder, the
// chosen name's own entry, and an existing file's write access, each as one code the picker
// turns into its sentence. All of these block: run them on a worker.
#pragma once

#include <cstdint>
#include <string>

namespace tw {

enum class SaveCheck : std::uint8_t {
  Free = 0,          // writable, and no file of that name
  Exists = 1,        // a file of that name is there
  Denied = 2,        // permission denied or a read-only file system
  ReadOnlyFile = 3,  // the existing file is read-only
  NoSpace = 4,       // no space left or quota exceeded
  Failed = 5,        // anything else
  NotAnswering = 6,  // no answer in time
};

[[nodiscard]] SaveCheck classify_save_error(int error);
// Writes and removes a one-byte file of a fresh random name in the folder.
[[nodiscard]] SaveCheck save_test(const std::string& folder);
// The save test, then whether the target's own entry (a link not followed) exists.
[[nodiscard]] SaveCheck save_target_check(const std::string& folder, const std::string& target);
// Free when the existing file may be written, ReadOnlyFile when not, Failed otherwise.
[[nodiscard]] SaveCheck file_writable_check(const std::string& path);

}  // namespace tw
