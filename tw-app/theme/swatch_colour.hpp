// Colours that widgets paint themselves take from hidden swatch widgets the stylesheet colours.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tw {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;  // not premultiplied
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// A channel of a CSS colour as a byte: above 1 is 255, else rounded, halves away from zero.
[[nodiscard]] inline std::uint8_t colour_channel_byte(float channel) {
  if (channel > 1) return 255;
  const long value = std::lround(std::max(channel, 0.0f) * 255.0f);
  return static_cast<std::uint8_t>(std::clamp<long>(value, 0, 255));
}

// The swatch's current CSS colour; transparent black without a swatch.
[[nodiscard]] inline Rgba8 swatch_colour(GtkWidget* swatch) {
  if (swatch == nullptr) return {};
  GdkRGBA colour{};
  gtk_widget_get_color(swatch, &colour);
  return {colour_channel_byte(colour.red), colour_channel_byte(colour.green), colour_channel_byte(colour.blue),
          colour_channel_byte(colour.alpha)};
}

}  // namespace tw
