// Audio and video facts through GStreamer: the discoverer first, then, when it finds no
// stream, a parsing pipeline that reads the file without decoding it. Runs inside the
// media-details helper process only; it may block for about eight seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/media/media_details.hpp"

namespace tw {

void read_media_streams(const std::string& uri, std::optional<std::uint64_t> size, MediaDetails& record);

}  // namespace tw
