// The helper mode that reads one file's media details and writes them as one JSON line.
#pragma once

#include <string>
#include <vector>

namespace tw {

inline constexpr const char* kMediaDetailsSwitch = "--tw-read-media-details";

// args: program, switch, kind word, URI, optional size. Exit status 0 after the line was
// written, 1 for bad arguments (nothing written).
int run_media_details_helper(const std::vector<std::string>& args);

}  // namespace tw
