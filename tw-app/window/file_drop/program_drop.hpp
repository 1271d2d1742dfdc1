// Starting a program with items handed to it (none when the program itself was opened): the
// target is checked again, a launcher nobody marked as trusted asks first, and the program is
// started detached from the window.
// A program on a share, a removable drive or a drive where every file can run asks first too;
// a text script runs in a terminal that stays open after it.
// Which items are programs is probed in program_probe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class BrowserWindow;

enum class DropProgramKind : std::uint8_t { Executable, Script, Launcher };

struct DropProgram {
  std::string address;
  std::string name;
  DropProgramKind kind = DropProgramKind::Executable;
};

// False for file systems where every file looks runnable (FAT, NTFS, SMB), whatever it is.
[[nodiscard]] bool file_system_keeps_exec_bits(std::string_view type);

// A mount as the volume monitor showed it on the main thread: its root's address and whether
// it can be ejected or sits on a removable drive.
struct MountRoot {
  std::string root;
  bool removable = false;
};

// The volume monitor's mounts now; main thread only.
[[nodiscard]] std::vector<MountRoot> mount_snapshot();

// Whether the deepest of `mounts` holding the address is removable; false when none holds it.
// Safe on any thread.
[[nodiscard]] bool is_on_removable_drive(const std::string& address, const std::vector<MountRoot>& mounts);

// Whether a launcher's folder is one the desktop installs applications into.
[[nodiscard]] bool in_applications_folder(const std::string& path);

// `done` hears a failure text, or none once the program started or the user said no; it runs
// only while the window lives.
void drop_on_program_task(BrowserWindow& window, DropProgram program, std::vector<std::string> items,
                          std::function<void(BrowserWindow&, std::optional<std::string>)> done);

// Starts the program with the dropped items; a failure goes to the window's toast.
void run_program_drop(BrowserWindow& window, DropProgram program, std::vector<std::string> items);

}  // namespace tw
