// Starting outside programs: always from an argument list, never through a shell, with the null
// device for standard input, output and error, in a process group of their own, and never
// waited for by the caller (a detached thread reaps each child).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// `argv[0]` is the program's path as found (absolute). The error is the system's sentence.
[[nodiscard]] std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv);

// The desktop ids of the system information program to try, in order, for the value of
// XDG_CURRENT_DESKTOP (KDE's own first on a desktop named kde in any case).
[[nodiscard]] std::vector<std::string_view> system_info_app_ids(std::string_view current_desktops);

}  // namespace tw
