// Whether the shown folder's file system is read-only: asked once per address, off the main
// loop, and kept with the address it answers for. A newer question makes older answers stale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

class BrowserWindow;

struct FolderReadOnlyCache {
  std::string address;  // the address the flag is for
  bool read_only = false;
  std::uint64_t generation = 0;  // raised by every question
  bool asking = false;           // the question of this generation has no answer yet
};

[[nodiscard]] const FolderReadOnlyCache& folder_read_only_cache(BrowserWindow& window);
// The cached flag, for this address only.
[[nodiscard]] bool folder_read_only(BrowserWindow& window, std::string_view address);
// True when new items may be made in the folder; otherwise "This folder is read-only." in the
// window's toast.
[[nodiscard]] bool ensure_folder_accepts_items(BrowserWindow& window, const std::string& folder);
// A local folder of the user's own whose owner may not write it (mode 555): nobody else stands
// in the way, so no administrator is needed, only the user's own write permission.
[[nodiscard]] bool own_read_only_folder(const std::string& address);
// What the user is told about such a folder, where an item could not be put into it.
[[nodiscard]] std::string own_read_only_folder_message();
// A new active address clears the flag and asks again; the same one changes nothing.
void note_command_address(BrowserWindow& window, const std::string& address);
// An answer (nothing when the question failed): kept only while still current, and the action
// states follow when it changes the flag.
void take_folder_read_only_answer(BrowserWindow& window, std::uint64_t generation, const std::string& address,
                                  std::optional<bool> read_only);

}  // namespace tw
