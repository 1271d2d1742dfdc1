// Turning a PNG a quarter turn without losing what it holds: the pixels are decoded at their own
// depth (16-bit samples stay 16-bit, palette indices stay indices) and encoded again, and every
// chunk that a turn leaves true (colour profile, gamma, texts, transparency, palette) is carried
// over in its place. The pixel density's two axes swap. Animated pictures and unknown critical
// chunks are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

// The turned file, or none when the picture is damaged, too large or of a kind refused here.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> rotated_png(const std::vector<std::uint8_t>& png,
                                                                  bool clockwise);

}  // namespace tw
