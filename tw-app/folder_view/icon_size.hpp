// View modes of a pane and their words, the fourteen icon sizes, and the zoom ladder that Ctrl
// and the scroll wheel step along.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tw {

struct ViewMode {
  enum class Kind : std::uint8_t { Details = 0, Compact = 1, Icons = 2, Tiles = 3, Content = 4 };
  Kind kind = Kind::Details;
  std::uint8_t icon_size = 9;  // for Icons
  friend bool operator==(const ViewMode& a, const ViewMode& b) {
    return a.kind == b.kind && (a.kind != Kind::Icons || a.icon_size == b.icon_size);
  }
};

struct IconSize {
  std::string_view word;
  std::string_view name;
  std::string_view label;  // empty for the unnamed sizes
  int pixels;
};

inline constexpr std::array<IconSize, 14> kViewIconSizes{{
    {"small", "icons-small", "Small icons", 16},   {"icons-22", "icons-22", "", 22},
    {"icons-28", "icons-28", "", 28},             {"icons-32", "icons-32", "", 32},
    {"icons-40", "icons-40", "", 40},             {"medium", "icons-medium", "Medium icons", 48},
    {"icons-56", "icons-56", "", 56},             {"icons-64", "icons-64", "", 64},
    {"icons-80", "icons-80", "", 80},             {"large", "icons-large", "Large icons", 96},
    {"icons-128", "icons-128", "", 128},          {"icons-160", "icons-160", "", 160},
    {"icons-192", "icons-192", "", 192},          {"extra-large", "icons-extra-large", "Extra large icons", 256},
}};

[[nodiscard]] std::string_view view_word(ViewMode mode);
[[nodiscard]] std::optional<ViewMode> view_mode_from_word(std::string_view word);
[[nodiscard]] std::uint8_t nearest_named_size(std::uint8_t index);
// Along Details, Compact and the fourteen icon sizes; Tiles and Content start at Details.
[[nodiscard]] ViewMode zoom_step(ViewMode current, int steps);
[[nodiscard]] ViewMode gallery_zoom_step(ViewMode current, int steps);
[[nodiscard]] int gallery_row_height(std::uint8_t index);

}  // namespace tw
