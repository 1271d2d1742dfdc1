// The date and time of an Exif field ("YYYY:MM:DD hh:mm:ss"), shared by the photo facts of the
// views and the media details of the helper.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tw {

// Year, month, day, hour, minute, second of "YYYY:MM:DD hh:mm:ss", or none.
[[nodiscard]] std::optional<std::array<int, 6>> parse_exif_datetime(std::string_view text);
// The digits 0 to 9 only, no sign or space.
[[nodiscard]] std::optional<int> parse_decimal_field(std::string_view text, std::size_t from, std::size_t to);

}  // namespace tw
