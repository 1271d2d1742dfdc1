// Starting a picture helper: pipes for its input and output, standard error to /dev/null, the
// environment it is given, and (unless asked otherwise) a process group of its own so that it
// and anything it started are ended together.
#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

struct HelperChild {
  pid_t pid = -1;
  int pidfd = -1;
  int input = -1;   // write end of its standard input
  int output = -1;  // read end of its standard output
  bool reaped = false;
};

struct HelperCommand {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // NAME=value
  bool own_group = true;  // false: it stays in the caller's process group
};

// Sets each pair that `keep` accepts by name in the command's environment, a later equal name
// replacing an earlier one.
void pass_decoder_environment(HelperCommand& command,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              const std::function<bool(std::string_view)>& keep);
// The application's own variables that a helper keeps.
[[nodiscard]] std::vector<std::string> helper_environment();

[[nodiscard]] std::expected<HelperChild, std::string> spawn_helper(const HelperCommand& command);

// The application's whole environment but its display variables.
[[nodiscard]] std::vector<std::string> environment_without_display();

// SIGKILL to the child alone, unless it was reaped.
void kill_helper(const HelperChild& child);
// SIGKILL to its process group (or to the child alone when that fails), then reaps it and
// closes its descriptors.
void end_helper(HelperChild& child);
// Whether it still runs (without reaping it).
[[nodiscard]] bool helper_alive(const HelperChild& child);

}  // namespace tw
