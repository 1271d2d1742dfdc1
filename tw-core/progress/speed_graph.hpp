// The picture of a transfer's speed across its progress: the done part shaded, a grid of tenths
// and quarters, the area under the speed curve up to the progress point, and a line at the
// current speed. Pure pixels: the widget supplies the size and the theme's colours.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tw {

// Red in the lowest byte, then green, blue and alpha.
using PackedColour = std::uint32_t;
[[nodiscard]] PackedColour pack_colour(double red, double green, double blue, double alpha);

struct SpeedGraphColours {
  PackedColour area = 0;
  PackedColour reached = 0;
  PackedColour grid = 0;
  PackedColour line = 0;
  friend bool operator==(const SpeedGraphColours&, const SpeedGraphColours&) = default;
};

class SpeedSamples {
 public:
  // A report: the fraction never goes back; a speed within 0.002 of the last sample replaces it.
  void add(std::optional<std::uint64_t> speed, double fraction);
  void reset() { *this = SpeedSamples(); }
  [[nodiscard]] double fraction() const noexcept { return fraction_; }
  [[nodiscard]] std::optional<std::uint64_t> current() const noexcept { return current_; }
  [[nodiscard]] const std::vector<std::pair<double, std::uint64_t>>& samples() const noexcept { return samples_; }
  // 1.3 times the peak (the current speed counted), none without any speed.
  [[nodiscard]] std::optional<double> scale() const;

 private:
  std::vector<std::pair<double, std::uint64_t>> samples_;
  std::optional<std::uint64_t> current_;
  double fraction_ = 0.0;
};

// W × H premultiplied RGBA bytes, rows of 4 W bytes.
[[nodiscard]] std::vector<std::uint8_t> render_speed_graph(int width, int height, const SpeedSamples& samples,
                                                           const SpeedGraphColours& colours);

}  // namespace tw
