// Reading the text of session.json straight into window records while it is parsed: no JSON
// value of the whole file is built, which would cost more than the records themselves.
#pragma once

#include <string_view>
#include <vector>

#include "tw-core/session/tab/tab_record.hpp"

namespace tw {

// The first window and the readable other windows, at most 20; empty when the text is not
// JSON or the first window is refused. The same records as saved_session_from_json over the
// parsed text.
std::vector<WindowSession> saved_session_from_text(std::string_view text);

}  // namespace tw
