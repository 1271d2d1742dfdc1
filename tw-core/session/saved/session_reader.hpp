// Reading the text of session.json straight into window records while it is parsed: no JSON
// value of the whole file is built, which would cost more than the records themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tw-core/session/tab/tab_record.hpp"

namespace tw {

// The first window and the readable other windows, at most 20; empty when the text is not
// JSON or the first window is refused. The same records as saved_session_from_json over the
// parsed text.
std::vector<WindowSession> saved_session_from_text(std::string_view text);
// The same read in two halves, so that the first window can be shown before the others are
// read: the first window (the whole text is still checked, and a later key still counts), and
// the readable other windows whether or not the first is refused. Both cost the scan of the
// whole text, but only the half they read builds records.
std::optional<WindowSession> first_saved_window(std::string_view text);
std::vector<WindowSession> other_saved_windows(std::string_view text);

// The text of session.json, or nothing (missing, not a private file, over 4 MiB, not UTF-8).
std::optional<std::string> read_session_text(const std::string& config_folder);
// session.json of the configuration folder as JSON, or nothing (refused as above, or not JSON).
std::optional<nlohmann::json> read_session_file(const std::string& config_folder);
// The saved windows of session.json, read into records as the file is parsed: none when the
// file is refused as above or its first window is.
std::vector<WindowSession> read_saved_session(const std::string& config_folder);

// The first window and the readable other windows, at most 20; empty when the first is refused.
std::vector<WindowSession> saved_windows(const std::optional<nlohmann::json>& session);

}  // namespace tw
