/*
 * Pins down the eight text size steps, 0 to 7, and the pixel figures that follow from them:
 * percentages and labels, the stylesheet text, item and page metrics, and the sidebar's width.
 * Step 2 is 100% and the default, so most cases use it as the base and compare it with 125% (step
 * 4) or 200% (step 7). Stylesheet rules are compared as exact text, spaces included, so a change
 * in formatting fails them just as a changed number does. Some metrics must agree with the
 * stylesheet, and the paging test ties the two together at every step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-app/text_size/text_size.hpp"

namespace tw {
namespace {

// True when the text stands as a whole line, at the very start or right after a newline, and ends
// with a newline. A plain search would also accept the tail of a rule with a longer selector, such
// as ".sidebar .pill" inside "window.compact-density .sidebar .pill".
bool has_line(const std::string& css, const std::string& line) {
    return css.find(line + "\n") != std::string::npos &&
           (css.starts_with(line + "\n") || css.find("\n" + line + "\n") != std::string::npos);
}

TEST(TextSizeSteps, PercentagesAndPreferenceMapping) {
    const unsigned expected[] = {80, 90, 100, 110, 125, 150, 175, 200};
    for (unsigned step = 0; step < 8; ++step) {
        EXPECT_EQ(TextSize(step).percent(), expected[step]);
        EXPECT_EQ(TextSize::from_percent(expected[step]).step(), step);
    }
    // Only an exact percentage selects its step; other values give step 2 instead of the nearest
    // or the last one. So 95 does not become 90%, and 300 does not become 200%.
    for (long other : {0L, 95L, 100L, 300L, -80L}) {
        EXPECT_EQ(TextSize::from_percent(other).step(), 2u) << other;
    }
    // The constructor aborts on a step past 7 and does not clamp it, so callers must check a
    // number first.
    EXPECT_DEATH(TextSize(8), "outside");
}

TEST(TextSizeSteps, ChoiceLabels) {
    std::vector<TextSize> steps;
    for (unsigned i = 0; i < 8; ++i) steps.emplace_back(i);
    const std::vector<std::string> want{"80%", "90%", "100% (default)", "110%",
                                        "125%", "150%", "175%", "200%"};
    // Labels come back in the order of the steps given, and only 100% carries the default mark.
    EXPECT_EQ(text_size_choice_labels(steps), want);
}

// One expected stylesheet line at one step; the line must be the full rule without its newline.
struct RuleCase {
    unsigned step;
    std::string line;
};

class TextSizeStylesheetRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(TextSizeStylesheetRules, ContainsLine) {
    // Builds the stylesheet afresh for each case, so the cases are independent and a failure
    // prints the rule that was not found.
    const std::string css = text_size_stylesheet(TextSize(GetParam().step));
    EXPECT_TRUE(has_line(css, GetParam().line)) << GetParam().line;
}

// Not all sizes scale in the same way. The normal details row keeps its 30 px at steps 0, 1 and 2
// and grows to 36 px at step 4. The title bar goes from 42 to 62 px between 100% and 200%, well
// short of double, and the inset shadow painted behind it stays 3 px taller: 45 and 65. Whoever
// changes one of these two figures must change the other.
INSTANTIATE_TEST_SUITE_P(
    Steps, TextSizeStylesheetRules,
    ::testing::Values(
        RuleCase{2, "window.tw { font-size: 13px; }"},
        RuleCase{2, "columnview.files .group-slot .group-title, gridview.files .group-slot "
                    ".group-title { line-height: 20px; margin: -2px 0; }"},
        RuleCase{2, ".tw-titlebar { min-height: 42px; }"},
        RuleCase{2, "window.tw.solid-csd:not(.tw-dialog) { box-shadow: inset 0 45px @tw_title, "
                    "inset 0 0 0 3px @tw_border; }"},
        RuleCase{2, "columnview.files > listview > row { min-height: 30px; }"},
        RuleCase{0, "columnview.files > listview > row { min-height: 30px; }"},
        RuleCase{1, "columnview.files > listview > row { min-height: 30px; }"},
        RuleCase{4, "columnview.files > listview > row { min-height: 36px; }"},
        RuleCase{2, "popover.tw-menu list > row, popover.menu.tw-menu modelbutton { min-height: 32px; }"},
        RuleCase{2, "popover.tw-menu > contents, popover.menu.tw-menu > contents { min-width: 256px; }"},
        RuleCase{4, "popover.tw-menu list > row, popover.menu.tw-menu modelbutton { min-height: 38px; }"},
        RuleCase{7, "popover.tw-menu > contents, popover.menu.tw-menu > contents { min-width: 462px; }"},
        RuleCase{2, "window.compact-density columnview.files > listview > row { min-height: 22px; "
                    "margin-top: 0; margin-bottom: -1px; }"},
        RuleCase{7, "window.compact-density columnview.files > listview > row { min-height: 43px; "
                    "margin-top: 0; margin-bottom: -1px; }"},
        RuleCase{2, "gridview.files.tiles > child > .item-cell:not(.group-slot) { min-height: 53px; }"},
        RuleCase{2, "gridview.files.content > child > .item-cell:not(.group-slot) { min-height: 35px; }"},
        RuleCase{2, "gridview.files > child > .item-cell.group-slot.heading-row { min-height: 17px; }"},
        RuleCase{2, ".sidebar .pill { margin-top: 8px; }"},
        RuleCase{2, "window.compact-density .sidebar .pill { margin-top: 4px; }"},
        RuleCase{7, ".tw-titlebar { min-height: 62px; }"},
        RuleCase{7, "window.tw.solid-csd:not(.tw-dialog) { box-shadow: inset 0 65px @tw_title, "
                    "inset 0 0 0 3px @tw_border; }"},
        // a 10 px base at 125 % is 12.5, which rounds away from zero
        RuleCase{4, ".statusbar .status-mode { font-size: 13px; }"},
        RuleCase{2, "gridview.files.icons-medium > child { min-width: 48px; min-height: 81px; }"},
        RuleCase{2, "gridview.files.icons-medium > child > filecell:not(.group-slot) { margin: 0 3px 0 "
                    "2px; padding: 2px 11px 3px; }"},
        RuleCase{2, "gridview.files.icons-medium > child .icon-name { margin: 0 -6px; }"},
        RuleCase{2, "gridview.files.icons-medium > child label { line-height: 15px; }"},
        RuleCase{2, "gridview.files.icons-extra-large > child { min-width: 256px; min-height: 289px; }"},
        RuleCase{2, "gridview.files.icons-extra-large > child > filecell:not(.group-slot) { margin: 0 "
                    "12px 0 12px; padding: 2px 5px 3px; }"},
        RuleCase{2, "gridview.files.icons-extra-large > child .icon-name { margin: 0 -0px; }"},
        RuleCase{2, "gridview.files.icons-small > child { min-width: 306px; min-height: 25px; }"},
        RuleCase{2, "gridview.files.icons-small.icon-groups > child { min-height: 0; }"},
        RuleCase{2, "gridview.files.compact > child { min-height: 25px; }"},
        RuleCase{2, "window.compact-density columnview.files.grouped > listview { padding-top: 4px; }"},
        RuleCase{2, "window.tw tw-dialog-frame.message-box .message-box-caption { min-height: 32px; }"},
        RuleCase{2, "window.tw.tw-dialog .dialog-actions button, window.tw.tw-dialog .sign-in-choices "
                    "button { min-height: 20px; }"}));

TEST(TextSizeStylesheet, EveryStepIsWellFormed) {
    for (unsigned step = 0; step < 8; ++step) {
        const std::string css = text_size_stylesheet(TextSize(step));
        // Stops here on failure. With a newline at the end and no blank lines, the newline count
        // below equals the number of lines.
        ASSERT_TRUE(css.ends_with("}\n")) << step;
        EXPECT_EQ(css.find("\n\n"), std::string::npos) << "empty rule at step " << step;
        EXPECT_EQ(css.find("{ }"), std::string::npos);
        // 80 fonts + 1 group title + 14 heights + 1 band + 2 details + 10 menus + 14 icon blocks
        // (3 + 13 x 5 lines) + 1 compact + 3 tiles + 13 compact density lines + 2 pills
        std::size_t lines = 0;
        for (char c : css) lines += c == '\n';
        // The sum is 195 and is the same at every step, so a step may change numbers but not add
        // or drop a line. Adding a rule to the stylesheet means raising the matching term here.
        EXPECT_EQ(lines, 80u + 1 + 14 + 1 + 2 + 10 + 3 + 13 * 5 + 1 + 3 + 13 + 2) << step;
        std::size_t open = 0, close = 0;
        for (char c : css) {
            open += c == '{';
            close += c == '}';
        }
        // Compares totals only; it does not check that the braces are in the right order.
        EXPECT_EQ(open, close);
    }
}

TEST(TextSizeStylesheet, FontTableBasesScaleWithTheStep) {
    // Spot checks across the table, including the last entry.
    const std::string at100 = text_size_stylesheet(TextSize(2));
    const std::string at200 = text_size_stylesheet(TextSize(7));
    EXPECT_TRUE(has_line(at100, ".settings-heading { font-size: 28px; }"));
    EXPECT_TRUE(has_line(at200, ".settings-heading { font-size: 56px; }"));
    EXPECT_TRUE(has_line(at100, ".tw-dialog .dialog-title { font-size: 20px; }"));
    EXPECT_TRUE(has_line(at100, ".size-scan { font-size: 12px; }"));
    // 13 px at 80% is 10.4, which rounds down to 10.
    EXPECT_TRUE(has_line(text_size_stylesheet(TextSize(0)), "window.tw { font-size: 10px; }"));
}

// At index 5 the width doubles from 75 to 150 between 100% and 200%, but the height only grows
// from 81 to 110, so the two cannot share one scale factor. The 75 is also what the icons-medium
// rules add up to: 48 of content, 2 x 11 of padding and 3 + 2 of margin.
TEST(TextSizeMetrics, IconCells) {
    struct Case {
        std::size_t index;
        unsigned step;
        long width, height;
    } cases[] = {
        {5, 2, 75, 81}, {5, 7, 150, 110}, {0, 2, 310, 25}, {13, 2, 291, 289},
    };
    for (const Case& c : cases) {
        const CellSize cell = icon_cell_size(c.index, TextSize(c.step));
        EXPECT_EQ(cell.width, c.width) << c.index << "@" << c.step;
        EXPECT_EQ(cell.height, c.height) << c.index << "@" << c.step;
    }
}

TEST(TextSizeMetrics, ItemGeometry) {
    EXPECT_EQ(view_item_metrics(ItemMode::Details, false, 0, TextSize(0)).row_height, 32);
    EXPECT_EQ(view_item_metrics(ItemMode::Details, false, 0, TextSize(2)).row_height, 32);
    // Compact rows are 21 px high: the stylesheet's 22 px minimum less the 1 px taken by the
    // negative bottom margin.
    EXPECT_EQ(view_item_metrics(ItemMode::Details, true, 0, TextSize(2)).row_height, 21);
    EXPECT_EQ(view_item_metrics(ItemMode::Details, true, 0, TextSize(0)).row_height, 21);
    const ItemMetrics small = view_item_metrics(ItemMode::Icons, false, 0, TextSize(2));
    EXPECT_EQ(small.column_width, 310);
    EXPECT_EQ(small.row_height, 25);
    EXPECT_EQ(small.icon_pixels, 0);
    const ItemMetrics medium = view_item_metrics(ItemMode::Icons, false, 5, TextSize(2));
    EXPECT_EQ(medium.icon_pixels, 48);
    EXPECT_EQ(medium.column_width, 75);
    const ItemMetrics tiles = view_item_metrics(ItemMode::Tiles, false, 0, TextSize(2));
    EXPECT_EQ(tiles.column_width, 254);
    EXPECT_EQ(tiles.row_height, 75);
    // The stylesheet's 35 px minimum plus 13 px.
    EXPECT_EQ(view_item_metrics(ItemMode::Content, false, 0, TextSize(2)).row_height, 48);
}

TEST(TextSizeMetrics, PagingFollowsTheStylesheet) {
    // The content item of the page metrics is the stylesheet's min-height plus its 13 px.
    for (unsigned step = 0; step < 8; ++step) {
        const PageMetrics content = page_metrics(ItemMode::Content, false, 0, TextSize(step));
        const std::string css = text_size_stylesheet(TextSize(step));
        // Rebuilds the rule from the metric: at step 2 the item height is 48, so the line must say
        // 35px. If either side changes alone, the exact match fails.
        const std::string rule = "gridview.files.content > child > .item-cell:not(.group-slot) { "
                                 "min-height: " + std::to_string(content.item_height - 13) + "px; }";
        EXPECT_TRUE(has_line(css, rule)) << step;
    }
    EXPECT_EQ(page_metrics(ItemMode::Content, true, 0, TextSize(2)).line_step, 17 + 15);
    EXPECT_EQ(page_metrics(ItemMode::Icons, false, 5, TextSize(2)).item_height, 81);
    EXPECT_EQ(page_metrics(ItemMode::Tiles, true, 0, TextSize(2)).item_height, 57);
    // In compact tiles the line step is not the item height: 26 against 57.
    EXPECT_EQ(page_metrics(ItemMode::Tiles, true, 0, TextSize(2)).line_step, 26);
}

// The width is 210 times the scale, rounded, but never under 210 or over 560 in these cases. So
// 1.25 gives 262.5 and then 263, 0.8 stays at 210, and 5.0 would be 1050 but is cut to 560. Zero
// and negative scales also give 210.
TEST(TextSizeMetrics, DefaultSidebarWidth) {
    const struct {
        double scale;
        int width;
    } cases[] = {{0.8, 210}, {0.9, 210}, {1.0, 210}, {1.1, 231}, {1.25, 263},
                 {1.5, 315}, {1.75, 368}, {2.0, 420}, {0.0, 210}, {-1.0, 210}, {5.0, 560}};
    for (const auto& c : cases) EXPECT_EQ(default_sidebar_width(c.scale), c.width) << c.scale;
}

// Combines a step's percentage with a further scale. Step 2 at 1.5 is 150%, which is step 5; step
// 7 at 1.5 would be 300% and stays at the last step. For the ties, 137.5 lies midway between 125
// and 150 and gives step 4, and 162.5 gives step 5. The 11/13 case is about 84.6%, a little closer
// to 80 than to 90.
TEST(TextSizeMetrics, EffectiveStep) {
    const struct {
        unsigned step;
        double scale;
        unsigned want;
    } cases[] = {
        {2, 1.0, 2},  {2, 1.5, 5},  {7, 1.5, 7}, {0, 0.8, 0}, {3, 1.0, 3},
        // exactly half-way between two percentages: the smaller wins
        {2, 1.375, 4}, {2, 1.625, 5}, {4, 0.5, 2}, {2, 11.0 / 13.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(effective_text_size_step(c.step, c.scale), c.want) << c.step << " x " << c.scale;
    }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Larger and Smaller move by one step and stay put at the ends, so neither can reach the
// constructor's abort. Reset goes to step 2 from wherever it is.
TEST(WindowTextSize, Commands) {
    EXPECT_EQ(step_after(TextSizeCommand::Larger, TextSize(7)).step(), 7u);
    EXPECT_EQ(step_after(TextSizeCommand::Larger, TextSize(2)).step(), 3u);
    EXPECT_EQ(step_after(TextSizeCommand::Smaller, TextSize(0)).step(), 0u);
    EXPECT_EQ(step_after(TextSizeCommand::Smaller, TextSize(5)).step(), 4u);
    EXPECT_EQ(step_after(TextSizeCommand::Reset, TextSize(6)).step(), 2u);
}

// These figures fit the first argument less the second less 300, held between 140 and 560: 1200
// gives 900, cut to 560; 800 gives 500; 741 with 300 gives 141; 800 with 400 would give 100 and is
// raised to 140. With a first argument of 0 there is no limit at all.
TEST(WindowTextSize, SidebarFollowsUnlessMoved) {
    EXPECT_EQ(side_parts_width(0, 0), std::nullopt);
    EXPECT_EQ(side_parts_width(1200, 0), std::optional<int>(560));
    EXPECT_EQ(side_parts_width(800, 0), std::optional<int>(500));
    EXPECT_EQ(side_parts_width(800, 400), std::optional<int>(140));  // narrow: 400 < 441
    EXPECT_EQ(side_parts_width(741, 300), std::optional<int>(141));

    // A sidebar counts as unmoved when its position equals the default for the old scale. 210 is
    // the default at 1.0, so it follows to the 1.25 default, 263.
    auto moved = sidebar_after_text_size(210, 1.0, 1.25, std::nullopt);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->default_width, 263);
    EXPECT_EQ(moved->position, 263);
    // Cut by the limit before and after.
    moved = sidebar_after_text_size(200, 1.0, 2.0, 200);
    // The default of 210 at 1.0 is cut to the limit of 200, which matches the position, so this
    // sidebar still counts as unmoved. The result keeps the uncut default of 420 beside the
    // position, which the limit holds at 200.
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->default_width, 420);
    EXPECT_EQ(moved->position, 200);
    // A sidebar the user dragged stays where it is.
    EXPECT_FALSE(sidebar_after_text_size(333, 1.0, 1.5, std::nullopt));
    // 80 % and 90 % keep the 210 default.
    moved = sidebar_after_text_size(231, 1.1, 0.8, std::nullopt);
    // 231 is the default at 1.1, so this sidebar follows too, back down to 210.
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->position, 210);
}

}  // namespace
}  // namespace tw
