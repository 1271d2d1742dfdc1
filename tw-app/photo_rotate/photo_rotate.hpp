// Turning a photo file a quarter turn in place. A JPEG is not re-encoded: only its EXIF
// orientation changes and every other byte stays. A PNG's pixels are turned at their own depth
// with its other chunks kept (png_rotate.hpp). A link is followed and its photo turned; a name
// that is not a regular file is refused, and so is a photo the user may not write. The new
// content, with the photo's owner, group, mode and user attributes, replaces the file in one
// rename, so a failure leaves the photo as it was; a photo whose owner or group the new file
// cannot take is left as it was too. Only a file that starts as a JPEG or a PNG, of at most
// kMaxRotatedBytes, is read.
// Blocking: call it on a worker thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tw {

struct PhotoRotateDone {};
// The picture's kind or structure is not one this rotates; the file is unchanged.
struct PhotoRotateRefused {};
struct PhotoRotateFailed {
  std::string error;
};
using PhotoRotateResult = std::variant<PhotoRotateDone, PhotoRotateRefused, PhotoRotateFailed>;

inline constexpr std::uint64_t kMaxRotatedBytes = 256ull << 20;

[[nodiscard]] PhotoRotateResult photo_rotate(const std::string& path, bool clockwise);

// The EXIF orientation after a quarter turn.
[[nodiscard]] std::uint16_t rotated_orientation(std::uint16_t current, bool clockwise);
// The APP1 segment for TIFF data; none when it would pass 65,535 bytes.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> exif_app1_segment(const std::vector<std::uint8_t>& tiff);
// The 12-byte entries of one image file directory: `count` of them from `first` (as many as
// the data holds).
[[nodiscard]] std::vector<std::vector<std::uint8_t>> read_ifd_entries(const std::vector<std::uint8_t>& tiff,
                                                                      std::size_t first, std::size_t count);
// By tag number in the file's byte order, equal tags kept in order.
void sort_ifd_entries(std::vector<std::vector<std::uint8_t>>& entries, bool little_endian);
// The JPEG with its orientation turned, or none when its structure is not one handled here.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> rotated_jpeg(const std::vector<std::uint8_t>& jpeg,
                                                                   bool clockwise);

}  // namespace tw
