// Reading session.json at activation: the windows of the last run, at most 20.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw {

// One saved window as far as reopening it needs: the location of each tab's active pane.
struct SavedWindow {
  std::vector<std::string> tabs;
  std::size_t active_tab = 0;
};

// session.json of the configuration folder as JSON, or nothing (missing, not a private file,
// over 4 MiB, not UTF-8, not JSON).
std::optional<nlohmann::json> read_session_file(const std::string& config_folder);

// A window record, or nothing when it is refused.
std::optional<SavedWindow> read_window_session(const nlohmann::json& value);

// The first window and the readable other windows, at most 20; empty when the first is refused.
std::vector<SavedWindow> saved_windows(const std::optional<nlohmann::json>& session);

}  // namespace tw
