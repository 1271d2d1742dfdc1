#include "tw-app/dialog/focus_regions.hpp"

#include <algorithm>

namespace tw {

std::vector<unsigned> focus_region_candidates(const std::vector<bool>& usable, bool f6_like_windows) {
    std::vector<unsigned> out;
    for (unsigned region = 0; region < 8 && region < usable.size(); ++region) {
        if (!usable[region]) continue;
        if (f6_like_windows && region >= 1 && region <= 3) continue;
        out.push_back(region);
    }
    return out;
}

std::optional<unsigned> cycle_focus_region(const std::vector<unsigned>& candidates, unsigned current,
                                           bool forward,
                                           const std::function<bool(unsigned)>& take_focus) {
    if (candidates.empty()) return std::nullopt;
    const bool none = current == kNoFocusRegion;
    current = std::min(current, 8u);
    const std::size_t n = candidates.size();
    std::size_t index;
    if (forward) {
        auto after = std::find_if(candidates.begin(), candidates.end(),
                                  [&](unsigned r) { return r > current; });
        index = none || after == candidates.end() ? 0 : std::size_t(after - candidates.begin());
    } else {
        auto before = std::find_if(candidates.rbegin(), candidates.rend(),
                                   [&](unsigned r) { return r < current; });
        index = none || before == candidates.rend() ? n - 1
                                                    : std::size_t(candidates.rend() - before) - 1;
    }
    for (std::size_t tries = 0; tries < n; ++tries) {
        const unsigned target = candidates[index];
        if (take_focus(target)) return target;
        index = forward ? (index + 1) % n : (index + n - 1) % n;
    }
    return std::nullopt;
}

}  // namespace tw
