// Judging a picture's header before any byte reaches a pixbuf loader: too many pixels and
// malformed icon directories are refused, short headers wait for more input, and markup goes
// to the vector road. Pure functions over the bytes that have arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "tw-app/picture_guard/protocol.hpp"

namespace tw {

namespace header_probe {
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool is_jpeg = false;
};
struct NeedMore {};
struct Refuse {};
struct Unrecognised {};
}  // namespace header_probe
using HeaderProbe =
    std::variant<header_probe::Size, header_probe::NeedMore, header_probe::Refuse, header_probe::Unrecognised>;

namespace header_verdict {
struct Go {};
struct Wait {};
struct Stop {
  PictureError error;
};
}  // namespace header_verdict
using HeaderVerdict = std::variant<header_verdict::Go, header_verdict::Wait, header_verdict::Stop>;

inline constexpr std::size_t kHeaderWaitLimit = 262'144;
inline constexpr std::size_t kIconWaitLimit = 67'108'864;

[[nodiscard]] HeaderProbe probe_picture_header(std::span<const unsigned char> bytes);
// `appended` is the length of the piece just added, 0 on the final call at the end of input.
[[nodiscard]] HeaderVerdict judge_picture_header(std::span<const unsigned char> bytes, std::size_t appended,
                                                 std::uint64_t pixel_limit, std::uint64_t jpeg_pixel_limit);
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size_from_header(
    std::span<const unsigned char> bytes);
// SVG and other markup (and UTF-16 text) is drawn on the vector road.
[[nodiscard]] bool is_vector_picture(std::span<const unsigned char> bytes);

}  // namespace tw
