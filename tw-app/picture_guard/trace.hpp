// The picture and thumbnail trace: with TW_THUMBNAIL_TRACE naming a file, one line per event
// ("<monotonic us> <event> <detail>") is appended to it; otherwise calls cost one test.
#pragma once

#include <string_view>

namespace tw {

[[nodiscard]] bool picture_trace_on();
void picture_trace(std::string_view event, std::string_view detail);

}  // namespace tw
