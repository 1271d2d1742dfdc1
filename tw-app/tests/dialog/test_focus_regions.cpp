/*
 * Checks two functions that move keyboard focus between numbered regions. focus_region_candidates
 * turns a list of usable flags into region numbers, and cycle_focus_region walks such a list from
 * the current region, asking a callback whether each one takes focus. The tests pass plain vectors
 * and lambdas, so no window is needed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tw-app/dialog/focus_regions.hpp"

namespace tw {
namespace {

TEST(FocusRegions, Candidates) {
    const std::vector<bool> usable{true, true, false, true, true, false, true, true, true};
    // Regions 2 and 5 are unusable and drop out. Region 8 is left out although its flag is true,
    // and passing true also removes 1 and 3.
    EXPECT_EQ(focus_region_candidates(usable, false), (std::vector<unsigned>{0, 1, 3, 4, 6, 7}));
    EXPECT_EQ(focus_region_candidates(usable, true), (std::vector<unsigned>{0, 4, 6, 7}));
}

TEST(FocusRegions, CyclesAndWraps) {
    const std::vector<unsigned> c{0, 2, 5, 7};
    auto all = [](unsigned) { return true; };
    const struct {
        unsigned current;
        bool forward;
        unsigned want;
    } cases[] = {
        {0, true, 2},  {2, true, 5},  {7, true, 0},  {kNoFocusRegion, true, 0}, {3, true, 5},
        {8, true, 0},  {0, false, 7}, {5, false, 2}, {kNoFocusRegion, false, 7}, {6, false, 5},
        {42, false, 7},
    };
    // A current region outside the list still has a place by number: from 3, forward gives 5; from
    // 42, backward gives 7.
    for (const auto& k : cases) {
        EXPECT_EQ(cycle_focus_region(c, k.current, k.forward, all), std::optional<unsigned>(k.want))
            << k.current << (k.forward ? " forward" : " backward");
    }
}

TEST(FocusRegions, SkipsRefusingRegions) {
    const std::vector<unsigned> c{0, 2, 5, 7};
    std::vector<unsigned> asked;
    auto only_zero = [&](unsigned r) {
        asked.push_back(r);
        return r == 0;
    };
    EXPECT_EQ(cycle_focus_region(c, 2, true, only_zero), std::optional<unsigned>(0));
    EXPECT_EQ(asked, (std::vector<unsigned>{5, 7, 0}));
    asked.clear();
    EXPECT_EQ(cycle_focus_region(c, 2, true, [&](unsigned r) {
                  asked.push_back(r);
                  return false;
              }),
              std::nullopt);
    EXPECT_EQ(asked.size(), 4u);  // each candidate once, then no region
    // One candidate: F6 focuses it again each time.
    EXPECT_EQ(cycle_focus_region({4}, 4, true, [](unsigned) { return true; }),
              std::optional<unsigned>(4));
    EXPECT_EQ(cycle_focus_region({}, 4, true, [](unsigned) { return true; }), std::nullopt);
}

}  // namespace
}  // namespace tw
