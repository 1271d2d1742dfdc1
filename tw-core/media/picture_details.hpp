// Picture facts from the first bytes of a file: the container's size, depth and density (PNG,
// JPEG, GIF, BMP), PNG texts, the Exif fields of any container libexiv2 reads, and an XMP rating. Runs in the media-details helper; every read
// stays inside the given bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tw-core/media/media_details.hpp"

namespace tw {

void read_picture_details(std::string_view bytes, MediaDetails& record);
// The Exif part alone: false when the bytes hold no Exif.
bool read_exif_details(std::string_view bytes, MediaDetails& record);
// An exposure time stored as a plain number of seconds: 1/n below a second, else tenths.
[[nodiscard]] std::optional<U32Pair> exposure_time_from_number(double seconds);
// A UserComment's bytes: an 8-byte code ("ASCII" or "UNICODE") and the text.
[[nodiscard]] std::optional<std::string> user_comment_text(std::string_view bytes);

}  // namespace tw
