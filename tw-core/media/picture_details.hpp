// Picture facts from the first bytes of a file: the container's size, depth and density (PNG,
// JPEG, GIF, BMP), PNG texts, and an XMP rating. Runs in the media-details helper; every read
// stays inside the given bytes.
#pragma once

#include <string_view>

#include "tw-core/media/media_details.hpp"

namespace tw {

void read_picture_details(std::string_view bytes, MediaDetails& record);

}  // namespace tw
