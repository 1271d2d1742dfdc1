// Finding programs on the host: the fixed program folders under the host root, with link chains
// followed as the host would follow them.
// Hook: the terminal choice will own this module; for now it holds only the program lookup
// that the disk tools and terminals share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// "/run/host" inside a sandbox, "/" otherwise.
[[nodiscard]] std::string host_root_prefix(bool sandboxed);

// The host path of the program in "/usr/bin", "/bin" or "/usr/local/bin" (first found), when it
// is, under `root`, a regular executable file. A name with a "/" or an empty name finds nothing.
[[nodiscard]] std::optional<std::string> find_program(std::string_view root, std::string_view name);

}  // namespace tw
