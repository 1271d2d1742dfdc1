#pragma once
// F6 and Shift+F6: the keyboard focus moves between the large regions of a browser window
// (numbered 0 to 7 in the window's order), wrapping around and skipping regions that refuse.

#include <functional>
#include <optional>
#include <vector>

namespace tw {

inline constexpr unsigned kNoFocusRegion = 9;

// The regions whose widget is usable (mapped and sensitive), in order; with the Windows-like
// F6 preference regions 1 to 3 are left out.
std::vector<unsigned> focus_region_candidates(const std::vector<bool>& usable, bool f6_like_windows);

// One F6 step from `current` (kNoFocusRegion or anything above 8 counts as 8). `take_focus`
// asks a region to take the focus; the result is the region that took it, or nothing.
std::optional<unsigned> cycle_focus_region(const std::vector<unsigned>& candidates, unsigned current,
                                           bool forward,
                                           const std::function<bool(unsigned)>& take_focus);

}  // namespace tw
