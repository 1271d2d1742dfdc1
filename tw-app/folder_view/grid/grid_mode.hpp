// The icon view's modes: icons at one of fourteen sizes, List (compact), Tiles and Content.
#pragma once

#include <cstdint>

namespace tw {

struct GridMode {
  enum class Kind : std::uint8_t { Icons, Compact, Tiles, Content };
  Kind kind = Kind::Icons;
  std::uint8_t icon_size = 9;  // index into the fourteen sizes, for Icons
  friend bool operator==(const GridMode&, const GridMode&) = default;
};

}  // namespace tw
