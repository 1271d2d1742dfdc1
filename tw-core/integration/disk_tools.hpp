// The outside disk programs: which program serves each tool, the arguments it is given, and
// starting it detached from an argument list.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class DiskTool : std::uint8_t { Disks = 0, DiskImageMounter = 1, DiskUsage = 2 };

// The candidate programs of a tool, in the order tried.
[[nodiscard]] std::vector<std::string_view> disk_tool_programs(DiskTool tool);

// The argument list (program first), or an error for a target that is not an absolute path.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> disk_tool_arguments(
    DiskTool tool, std::string_view program, std::string_view target);

// Whether one of the tool's programs is installed under the host root.
[[nodiscard]] bool external_tool_available(DiskTool tool, std::string_view root);

// Finds and starts the tool on the target; none on success, else the sentence to show.
// Blocking (file lookups): run it on a worker.
[[nodiscard]] std::optional<std::string> run_disk_tool(DiskTool tool, std::string_view target,
                                                       std::string_view root, bool sandboxed);

}  // namespace tw
