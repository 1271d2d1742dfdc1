// A font file's sample picture: its name, the alphabet, digits and a sentence at three sizes,
// painted anti-aliased in the caller's colour into a transparent canvas of at most
// 2,400 x 4,096 device pixels.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

inline constexpr std::size_t kFontByteLimit = 33'554'432;

struct FontPreview {
  std::string name;
  std::vector<std::uint8_t> pixels;  // premultiplied RGBA, stride width * 4
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Blocking: run off the main thread. `colour` is red | green << 8 | blue << 16.
[[nodiscard]] std::optional<FontPreview> render_font_preview(const std::string& path, int width, int scale,
                                                             std::uint32_t colour, GCancellable* cancellable);

}  // namespace tw
