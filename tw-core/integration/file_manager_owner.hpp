// Who answers Show in folder on the session bus: the owner of org.freedesktop.FileManager1 and
// the command name its process has, for the Default apps page and the diagnosis.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct FileManagerOwner {
  std::string process_name;  // "Tidewell" for our own running service; empty when unknown
  std::optional<std::string> owner;  // the owner's unique bus name
  bool ours = false;
  bool operator==(const FileManagerOwner&) const = default;
};

// The kernel's command name of a process, trimmed and cut to 80 characters; empty when unreadable.
[[nodiscard]] std::string process_command_name(std::uint32_t pid);
// `comm` text as shown: white space trimmed at both ends, at most 80 characters, empty unless UTF-8.
[[nodiscard]] std::string command_name_text(std::string_view comm);

// Never fails: every failure leaves a partial or empty answer. `service_holds_name` is whether our
// own FileManager1 service, run on `connection`, holds the name. `done` runs on this thread's main
// context; each bus question waits at most one second.
void lookup_file_manager_owner(GDBusConnection* connection, bool service_holds_name,
                               std::function<void(FileManagerOwner)> done);

}  // namespace tw
