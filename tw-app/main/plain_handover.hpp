// A start without arguments while the very same files run: the program hands it to the running
// instance itself, as the application would, without loading the application module (whose
// libraries take most of a second start's time).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tw {

// The running instance's exit status for this start, or none when the start is not that case
// (arguments, nobody running, another build, a failed call): the application module takes it.
// `modules` are the module files the program would load, after the executable in its stamps.
[[nodiscard]] std::optional<int> hand_over_plain_start(int argc, char** argv, const std::vector<std::string>& modules);

}  // namespace tw
