// Which items take a drop as a program: executables, scripts and desktop launchers, probed once
// per item while a drag moves and kept in the window's program cache until the drag leaves.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tw-app/window/file_drop/program_drop.hpp"

namespace tw {

class BrowserWindow;
struct Entry;

// A regular, runnable file of a script or executable type; text scripts start in a terminal.
[[nodiscard]] std::optional<DropProgram> is_runnable_file(GFileInfo* info, const std::string& uri,
                                                          const std::string& name);
// A regular file of the desktop launcher type.
[[nodiscard]] bool is_desktop_launcher(GFileInfo* info);
// The name of a launcher that starts an application ("Type=Application", a command, not
// hidden), or none.
[[nodiscard]] std::optional<std::string> read_launcher_name(std::string_view bytes);

// Blocking: the program an item is, or none (every failure is none).
[[nodiscard]] std::optional<DropProgram> probe_drop_program(const std::string& uri, const std::string& name);

enum class ProgramProbe : std::uint8_t { Probing, NotProgram };
using ProgramAnswer = std::variant<ProgramProbe, DropProgram>;

void record_program_probe(BrowserWindow& window, const std::string& uri, ProgramAnswer answer);
// The cached answer for an address, or null when none was asked for.
[[nodiscard]] const ProgramAnswer* program_cache_answer(BrowserWindow& window, const std::string& uri);
void clear_program_cache(BrowserWindow& window);
// Probes the item on GLib's worker pool and records the answer (the window held weakly).
void probe_program_task(BrowserWindow& window, const Entry& entry);
// The program an item under a drag is: from the cache, or none while the probe starts or runs.
[[nodiscard]] std::optional<DropProgram> program_drop_target(BrowserWindow& window, const Entry& entry);

}  // namespace tw
