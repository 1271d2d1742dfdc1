// A start without arguments while the very same program file runs: the program hands it to the running
// instance itself, as the application would, without loading the application module (whose
// libraries take most of a second start's time).
#pragma once

#include <optional>
#include <string>

namespace tw {

// The running instance's exit status for this start, or none when the start is not that case
// (arguments, nobody running, another build, a failed call): the application module takes it.
[[nodiscard]] std::optional<int> hand_over_plain_start(int argc, char** argv);

}  // namespace tw
