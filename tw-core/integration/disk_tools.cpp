/*
 * Picks a program for a disk task, builds its argument list and starts it detached on an absolute
 * path. One list of candidate programs per tool feeds both the availability check and the start,
 * so a tool reported as available is looked up the same way when it is run. Failures along the way
 * end as a translated sentence for the user, and success as no text at all.
 */
#include "tw-core/integration/disk_tools.hpp"

#include <glib.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/host_command.hpp"
#include "tw-core/integration/terminal.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

// "tidewell-disk-tool", cut to the kernel's 15 bytes.
constexpr const char* kWaiterName = "tidewell-disk-t";

}  // namespace

// The order is the preference: for DiskUsage, filelight is tried only when baobab is not found.
std::vector<std::string_view> disk_tool_programs(DiskTool tool) {
  switch (tool) {
    case DiskTool::Disks:
      return {"gnome-disks"};
    case DiskTool::DiskImageMounter:
      return {"gnome-disk-image-mounter"};
    case DiskTool::DiskUsage:
      return {"baobab", "filelight"};
  }
  // Reached only by a value outside the enum. The empty list then reads as a tool that is not
  // installed.
  return {};
}

// For the target /dev/sdb1, Disks gives the program, "--block-device" and "/dev/sdb1"; the other
// tools take the target directly after the program.
std::expected<std::vector<std::string>, std::string> disk_tool_arguments(DiskTool tool,
                                                                         std::string_view program,
                                                                         std::string_view target) {
  // The empty test comes first because front() on an empty view is undefined. The leading slash
  // also keeps a target from being taken for an option.
  if (target.empty() || target.front() != '/')
    return std::unexpected(std::string("the target must be an absolute path"));
  std::vector<std::string> argv{std::string(program)};
  if (tool == DiskTool::Disks) argv.emplace_back("--block-device");
  argv.emplace_back(target);
  return argv;
}

bool external_tool_available(DiskTool tool, std::string_view root) {
  for (std::string_view program : disk_tool_programs(tool))
    if (find_program(root, program)) return true;
  return false;
}

std::optional<std::string> run_disk_tool(DiskTool tool, std::string_view target,
                                         std::string_view root, bool sandboxed) {
  std::optional<std::string> found;
  for (std::string_view program : disk_tool_programs(tool))
    if ((found = find_program(root, program))) break;
  if (!found) return translate("The tool is not installed.");
  // File names may hold any bytes, so the base name is made valid UTF-8 before it goes into the
  // sentence.
  const auto start_error = [&](const std::string& error) {
    gchar* base = g_path_get_basename(found->c_str());
    gchar* display = g_utf8_make_valid(base, -1);
    std::string text =
        translate_format("Could not start {display}: {error}", {{"display", display}, {"error", error}});
    g_free(display);
    g_free(base);
    return text;
  };
  auto argv = disk_tool_arguments(tool, *found, target);
  if (!argv) return start_error(system_error_text(IoError::with_text(IoErrorKind::InvalidInput, argv.error())));
  HostCommand command(argv->front());
  // The program was already given to the constructor, so the arguments start at the second
  // element.
  command.args.assign(argv->begin() + 1, argv->end());
  auto started = start_detached_child(sandboxed ? command.to_flatpak_spawn() : command.to_command(), kWaiterName);
  if (!started) {
    const StartFailure& failure = started.error();
    // A code other than 0 is an errno value and gets the system's wording; with 0 only the
    // failure's own message is left to show.
    return start_error(failure.code != 0 ? system_error_text(IoError::from_errno(failure.code))
                                         : system_error_text(IoError::with_text(IoErrorKind::Other, failure.message)));
  }
  return std::nullopt;
}

}  // namespace tw
