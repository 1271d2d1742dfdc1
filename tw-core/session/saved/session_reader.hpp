// Reading the text of session.json straight into window records while it is parsed: no JSON
// value of the whole file is built, which would cost more than the records themselves.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tw-core/session/tab/tab_record.hpp"

namespace tw {

// Called at most once, on the reading thread, with the first window as read so far once the
// other windows begin: a look ahead only, since the rest of the text may still refuse or change
// it; what the read returns is what counts.
using FirstWindowRead = std::function<void(WindowSession)>;

// The first window and the readable other windows, at most 20; empty when the text is not
// JSON or the first window is refused. The same records as saved_session_from_json over the
// parsed text.
std::vector<WindowSession> saved_session_from_text(std::string_view text, const FirstWindowRead& first_read = {});

// session.json of the configuration folder as JSON, or nothing (missing, not a private file,
// over 4 MiB, not UTF-8, not JSON).
std::optional<nlohmann::json> read_session_file(const std::string& config_folder);
// The saved windows of session.json, read into records as the file is parsed: none when the
// file is refused as above or its first window is.
std::vector<WindowSession> read_saved_session(const std::string& config_folder, const FirstWindowRead& first_read = {});

// The first window and the readable other windows, at most 20; empty when the first is refused.
std::vector<WindowSession> saved_windows(const std::optional<nlohmann::json>& session);

}  // namespace tw
