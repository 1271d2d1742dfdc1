// Starting outside programs: always from an argument list, never through a shell, with the null
// device for standard input, output and error, in a process group of their own, and never
// waited for by the caller (a detached thread reaps each child).
#pragma once

#include <glib.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// One process to start. `argv[0]` is the program: an absolute path, or a bare name looked up in
// PATH; a relative path is refused.
struct ProcessCommand {
  std::vector<std::string> argv;
  std::optional<std::string> directory;
  // The child's whole environment ("NAME=value"); none: ours.
  std::optional<std::vector<std::string>> environment;
};

struct StartedChild {
  GPid pid = 0;
  int output_fd = -1;  // standard output, when asked for; the caller closes it
};
struct StartFailure {
  bool missing = false;  // the program file was not found
  int code = 0;          // errno where known
  std::string message;   // the system's sentence
};

// Starts the child with standard input and error (and output unless `capture_output`) on the null
// device, in a process group of its own. The caller reaps it.
[[nodiscard]] std::expected<StartedChild, StartFailure> start_child(const ProcessCommand& command, bool capture_output);
// A program the user asked to run: standard input on the null device, its output and error
// output ours, in a process group of its own. The caller reaps it.
[[nodiscard]] std::expected<StartedChild, StartFailure> start_program_child(const ProcessCommand& command);

// Starts the command and leaves a detached thread, named `waiter`, to reap it.
[[nodiscard]] std::expected<void, StartFailure> start_detached_child(const ProcessCommand& command,
                                                                     const char* waiter = "tidewell-child");
// The same, the error being the system's sentence.
[[nodiscard]] std::expected<void, std::string> start_detached(const ProcessCommand& command,
                                                              const char* waiter = "tidewell-child");
// The same for a program the user asked to run (start_program_child), reaped by "tidewell-program".
[[nodiscard]] std::expected<void, std::string> run_program_detached(const ProcessCommand& command);

// The desktop ids of the system information program to try, in order, for the value of
// XDG_CURRENT_DESKTOP (KDE's own first on a desktop named kde in any case).
[[nodiscard]] std::vector<std::string_view> system_info_app_ids(std::string_view current_desktops);

}  // namespace tw
