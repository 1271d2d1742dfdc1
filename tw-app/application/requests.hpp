// The command line of the single-instance application and the launch request it becomes.
#pragma once

#include <gio/gio.h>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/network/fuse_paths.hpp"

namespace tw {

enum class AppOption : int {
  NewWindow = 0,
  Windows,
  Settings,
  Select,
  FileManagerService,
  SoftwareRendering,
  Quit,
  Split,
  Check,
  Restart,
  Diagnose,
  Version,
};

struct AppOptionInfo {
  const char* name;
  const char* description;
  bool translated;  // the running-instance commands keep their English help text
};

inline constexpr std::array<AppOptionInfo, 12> kAppOptions{{
    {"new-window", "Create a separate Tidewell window", true},
    {"windows", "Show existing Tidewell windows", true},
    {"settings", "Open Settings", true},
    {"select", "Reveal files in their parent folders", true},
    {"filemanager-service", "Start the opted-in FileManager1 service", true},
    {"software-rendering", "Use software rendering for a new window", true},
    {"quit", "Close all Tidewell windows after file operations finish", true},
    {"split", "Show the locations side by side in split view", true},
    {"check", "Check native libraries without opening a window", false},
    {"restart",
     "Safely quit the current process and launch the installed build; never force active "
     "transfers",
     false},
    {"diagnose", "Print installed and running build identities without filenames or credentials",
     false},
    {"version", "Print the installed application version", false},
}};

struct SplitArgs {
  std::vector<std::string> options;  // "--name" words
  std::vector<std::string> others;   // positional arguments
};

// Splits the arguments after the program name; a lone "--" is dropped and everything after it
// is positional.
SplitArgs split_command_line_args(const std::vector<std::string>& args);

bool option_given(const std::vector<std::string>& options, AppOption option);

struct CommandLineError {
  enum class Kind { SelectNeedsPath, BadLocation } kind;
  std::string message;
};

// Each argument as GIO resolves a command-line argument (relative to cwd, or to the current
// folder when cwd is empty), as a normalised location; as items to select when `items` is set.
std::expected<std::vector<std::string>, CommandLineError> locations_from_arguments(
    const std::vector<std::string>& args, const std::string& cwd = {}, bool items = false);

// The normaliser that every location from outside passes (command line, D-Bus open, actions).
std::expected<std::string, std::string> normalise_outside_location(std::string_view text);

enum class LaunchKind {
  Quit,
  FileManagerService,
  Select,
  Windows,
  Settings,
  Split,
  NewWindow,
  Open,
  Present,
};

struct LaunchRequest {
  LaunchKind kind = LaunchKind::Present;
  std::vector<std::string> locations;
  bool new_window = false;  // Split only

  // The local form used by the pre-check.
  static std::expected<LaunchRequest, CommandLineError> from_arguments(
      const std::vector<std::string>& options, std::vector<std::string> locations);
  // The primary instance's form, for a local or forwarded command line.
  static std::expected<LaunchRequest, CommandLineError> from_command_line(
      GApplicationCommandLine* command_line);
  // The choice by precedence, given which options are present.
  template <typename Given>
  static std::expected<LaunchRequest, CommandLineError> choose(Given&& given,
                                                               std::vector<std::string> locations);

  friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;
};

// Local pre-check of a whole argument list (program name first): the refusal, if any.
std::expected<void, CommandLineError> precheck_command_line(const std::vector<std::string>& argv);

}  // namespace tw
