// Turning a PNG a quarter turn. The file is outside input: its pixels are decoded through the
// picture guard (in a decoder helper where one runs), turned and encoded again as 8-bit RGB or
// RGBA, which holds every colour of a picture of 8 bits or fewer exactly. The chunks that a turn
// and that encoding leave true (colour space, texts, time, EXIF) are carried over in their
// places, and the pixel density's two axes swap. Pictures of 16-bit samples, which would lose
// precision, animated pictures and unknown critical chunks are refused. Blocking.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

// The turned file, or none when the picture is damaged, too large or of a kind refused here.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> rotated_png(const std::vector<std::uint8_t>& png,
                                                                  bool clockwise);

}  // namespace tw
