// The process entry: helper-process dispatch, the start-up steps before GTK, the
// running-instance commands and running the application.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

// The whole process: returns its exit code.
int process_main(int argc, char** argv);

// Helper entries: (handled, exit code). Each matches its switch only as the first argument.
std::pair<bool, int> media_details_child_main(const std::vector<std::string>& args);
std::pair<bool, int> play_media_child_main(const std::vector<std::string>& args);
std::pair<bool, int> decode_picture_child_main(const std::vector<std::string>& args);
std::pair<bool, int> vector_picture_child_main(const std::vector<std::string>& args);

// Runs the first helper that recognises the arguments.
std::optional<int> run_helper_process(const std::vector<std::string>& args);

// Sets GSK_RENDERER=cairo for --software-rendering when the variable is absent.
void choose_renderer(const std::vector<std::string>& options);

// Refuses the administrator (uid 0); true means end the process with code 1.
bool refuse_administrator(unsigned user_id);

// With "--gapplication-service": 60 s inactivity time-out and the service-mode flag.
void enable_service_mode(GApplication* application, const std::vector<std::string>& args);
bool service_mode();

// The argument list without "--restart", except the program name and what follows a lone "--".
std::vector<std::string> without_restart(const std::vector<std::string>& args);

// Before GTK: --version, --check, --diagnose, --quit and the restart guard. Either the exit
// code, or the argument list to go on with (without "--restart").
std::variant<int, std::vector<std::string>> run_instance_commands(std::vector<std::string> args);

}  // namespace tw
