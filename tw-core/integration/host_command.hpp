// A command for a program on the host, described apart from where it will run: started directly,
// or through "flatpak-spawn --host" when the program itself runs in a Flatpak sandbox.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/integration/launch.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw {

struct HostCommand {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  // Names to remove from the inherited environment (only on the host: flatpak-spawn has no such option).
  std::vector<std::string> env_removed;
  std::optional<std::string> current_dir;

  HostCommand() = default;
  explicit HostCommand(std::string program_name) : program(std::move(program_name)) {}

  HostCommand& arg(std::string_view value) {
    args.emplace_back(value);
    return *this;
  }
  HostCommand& env_remove(std::string_view name) {
    env_removed.emplace_back(name);
    return *this;
  }

  // The program with its arguments, folder and environment changes applied to ours.
  [[nodiscard]] ProcessCommand to_command() const;
  // The same command for "flatpak-spawn --host", which carries the folder and additions as options.
  [[nodiscard]] ProcessCommand to_flatpak_spawn() const;
};

struct HostCommandError {
  enum class Kind { Missing, Failed, TimedOut, Io };
  Kind kind = Kind::Io;
  int wait_status = 0;  // Failed: the raw status of waitpid
  IoError io;           // Io
};

// The time limit written for `timeout`: whole seconds, or the shortest decimal ("8", "2.5").
[[nodiscard]] std::string timeout_seconds_text(std::chrono::nanoseconds limit);

// Runs the command to its end or the time limit (plus 3 s in a sandbox, where the host's `timeout`
// enforces the limit itself) and returns its output without surrounding white space. Blocks: call
// it on a worker thread.
[[nodiscard]] std::expected<std::string, HostCommandError> run_host_command(const HostCommand& command, bool in_flatpak,
                                                                            std::chrono::nanoseconds limit);

}  // namespace tw
