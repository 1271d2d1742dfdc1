// The helper mode that plays one file with GStreamer's playbin: events and RGBA frames go to
// standard output, commands come from standard input (see player_protocol.hpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tw {

// Whether the arguments select the player mode, and then its exit status.
[[nodiscard]] std::pair<bool, int> play_media_mode(const std::vector<std::string>& args);

}  // namespace tw
