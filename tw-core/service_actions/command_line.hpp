// Turning a service action and the items it runs on into a program command. No shell ever
// runs: each argument reaches the program as one argument.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

struct ServiceCommand {
  std::vector<std::string> arguments;  // the program first; never empty
  std::vector<std::pair<std::string, std::string>> environment;  // set over the inherited one
  std::optional<std::string> working_folder;
};

// The parts of an action that its command needs.
struct ServiceCommandSource {
  std::string_view name;
  std::string_view path;
  std::optional<std::string_view> exec;  // absent for a script, which runs itself
};

// Splits an Exec line and refuses what is not run: interpreter commands, a program holding a
// field code, field codes glued to other text. Gives the arguments or a translated message.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> check_exec_line(std::string_view line);

// Bytes as text, invalid sequences replaced (names, paths and ids shown or stored as text).
[[nodiscard]] std::string lossy_text(std::string_view bytes);

// True for the program names treated as interpreters (by file name).
[[nodiscard]] bool is_interpreter_name(std::string_view file_name);

// Expands the field codes of the action's Exec line over `uris`, or builds a script's
// environment; `shown_address` is the active tab's folder address (empty when none).
[[nodiscard]] std::expected<ServiceCommand, std::string> build_service_command(
    const ServiceCommandSource& action, std::span<const std::string> uris, std::string_view shown_address);

}  // namespace tw
