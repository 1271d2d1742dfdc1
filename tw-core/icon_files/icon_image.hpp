// One icon image out of a Windows resource: a PNG file (its header checked, its bytes kept) or
// a device-independent bitmap with its transparency mask (turned into RGBA); and RGBA pixels
// written as a plain PNG file. Anything unusual is refused rather than guessed at.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace tw {

struct IconPng {
  std::vector<std::uint8_t> bytes;
  int width;
  int height;
};

struct IconRgba {
  std::vector<std::uint8_t> pixels;  // width x height x 4, rows from the top, R G B A
  int width;
  int height;
};

using DecodedIcon = std::variant<IconPng, IconRgba>;

inline constexpr std::size_t kIconImageInputLimit = 1048576;

// The image checked and decoded, or nothing when it is refused.
[[nodiscard]] std::optional<DecodedIcon> decode_icon_image(std::span<const std::uint8_t> data);
// An 8-bit RGBA PNG: IHDR, one IDAT (zlib level 6, no filter) and IEND, nothing else.
[[nodiscard]] std::vector<std::uint8_t> encode_icon_png(const IconRgba& picture);
[[nodiscard]] bool has_alpha(std::span<const std::uint8_t> rgba);

}  // namespace tw
