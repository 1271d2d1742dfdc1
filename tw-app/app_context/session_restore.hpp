// Reading session.json at activation: the windows of the last run, at most 20.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tw-app/window/session/tab_record.hpp"

namespace tw {

// session.json of the configuration folder as JSON, or nothing (missing, not a private file,
// over 4 MiB, not UTF-8, not JSON).
std::optional<nlohmann::json> read_session_file(const std::string& config_folder);

// The first window and the readable other windows, at most 20; empty when the first is refused.
std::vector<WindowSession> saved_windows(const std::optional<nlohmann::json>& session);

}  // namespace tw
