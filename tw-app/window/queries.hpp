// Answers about a window's looks that do not need the window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tw {

// The icon size steps of the views and the sidebar, in pixels (indexes 0 to 13).
inline constexpr std::array<std::uint32_t, 14> kIconSizeSteps = {16, 22, 28, 32, 40, 48, 56, 64, 80, 96, 128, 160, 192, 256};

// The step nearest to a pixel size (the smaller step on a tie).
std::size_t nearest_icon_size_index(std::uint32_t pixels);

}  // namespace tw
