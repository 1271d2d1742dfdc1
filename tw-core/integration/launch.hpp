// Starting outside programs: always from an argument list, never through a shell, with the null
// device for standard input, output and error, in a process group of their own, and never
// waited for by the caller (a detached thread reaps each child).
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace tw {

// `argv[0]` is the program's path as found (absolute). The error is the system's sentence.
[[nodiscard]] std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv);

}  // namespace tw
