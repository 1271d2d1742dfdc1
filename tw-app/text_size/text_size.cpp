/*
 * Turns one of eight text size steps into a CSS stylesheet, and into the pixel sizes that layout
 * and paging code needs for that same step. Sizes start from TextSize::scale(), 0.8 to 2.0:
 * text_size_stylesheet formats the rules, while icon_cell_size, view_item_metrics and page_metrics
 * give whole item sizes. The two sides share the rounding helpers and the icon table but repeat
 * many constants, so a number changed in a CSS block must also change in the matching function.
 * The remaining functions move between steps, fold a desktop scale into a step and fit the
 * sidebar's width. No state is kept between calls.
 */
#include "tw-app/text_size/text_size.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <format>
#include <limits>

#include <glib.h>

#include "tw-core/i18n/placeholders.hpp"

namespace tw {

// g_error ends the process, so every TextSize that exists has a step of 0 to 7 and percent() can
// index kPercents without a check. Callers must clamp first, as step_after and
// effective_text_size_step do.
TextSize::TextSize(unsigned step) : step_(step) {
    if (step >= kSteps) {
        g_error("text size step %u is outside 0..7", step);
    }
}

// Only exact percentages match and nothing is rounded to the nearest: 110 gives step 3, but 115
// falls back to step 2, as does 100 itself.
TextSize TextSize::from_percent(long percent) {
    switch (percent) {
        case 80: return TextSize(0);
        case 90: return TextSize(1);
        case 110: return TextSize(3);
        case 125: return TextSize(4);
        case 150: return TextSize(5);
        case 175: return TextSize(6);
        case 200: return TextSize(7);
        default: return TextSize(kDefaultStep);
    }
}

// Labels come back in the order of the given steps, one for each, so an index into one list is
// valid for the other.
std::vector<std::string> text_size_choice_labels(const std::vector<TextSize>& steps) {
    std::vector<std::string> labels;
    labels.reserve(steps.size());
    for (const TextSize& size : steps) {
        if (size.step() == TextSize::kDefaultStep) {
            labels.push_back(translate_format("{percent}% (default)", {{"percent", "100"}}));
        } else {
            labels.push_back(std::format("{}%", size.percent()));
        }
    }
    return labels;
}

// Halves go away from zero, so 19.5 becomes 20. This is not the rule of round_half_down, and
// mixing the two shifts sizes by a pixel.
long round_half_away(double x) { return static_cast<long>(std::round(x)); }
long ceil_px(double x) { return static_cast<long>(std::ceil(x)); }

// Callers refer to a size by its position here (9 is the 96 pixel entry), so inserting or
// reordering entries changes what an index means. The 16 pixel entry is laid out as a list row,
// not as an icon cell.
const std::array<IconSizeEntry, 14> kIconSizes{{
    {"icons-small", 16},  {"icons-22", 22},  {"icons-28", 28},   {"icons-32", 32},
    {"icons-40", 40},     {"icons-medium", 48}, {"icons-56", 56}, {"icons-64", 64},
    {"icons-80", 80},     {"icons-large", 96}, {"icons-128", 128}, {"icons-160", 160},
    {"icons-192", 192},   {"icons-extra-large", 256},
}};

namespace {

struct FontRule {
    const char* selector;
    int base;
};

// Fixed font sizes at 100 %, scaled by the step.
constexpr FontRule kFontRules[] = {
    {"window.tw", 13},
    {".tw-titlebar .tab label", 12},
    {".address", 13},
    {".address button.crumb", 14},
    {".address entry", 14},
    {".search-wrap entry", 12},
    {".commandbar .text-command", 12},
    {".sidebar list.places > row", 12},
    {"columnview.files", 12},
    {"columnview.files > header > button", 12},
    {"gridview.files", 12},
    {"columnview.files .group-slot .group-title", 15},
    {"gridview.files .group-slot .group-title", 15},
    {".details .detail-name", 14},
    {".details button.detail-button", 12},
    {".details .detail-section", 13},
    {".details .detail-key", 12},
    {".details .detail-value", 12},
    {".statusbar", 11},
    {".statusbar .status-mode", 10},
    {".toast", 12},
    {".landing .card-sub", 11},
    {".landing .quiet", 12},
    {".landing .notice", 12},
    {".landing .primary", 12},
    {".landing .group-header", 15},
    {".landing flowbox.drive-tiles", 12},
    {".landing .drive-tiles .card-sub", 12},
    {".tw-dialog .dialog-title", 20},
    {".tw-dialog .dialog-message", 12},
    {".tw-dialog .field-label", 12},
    {".tw-dialog entry", 13},
    {".tw-dialog checkbutton", 12},
    {".tw-dialog .dialog-note", 11},
    {".tw-dialog .dialog-error", 12},
    {".tw-dialog .dialog-actions button", 12},
    {".sign-in-dialog .sign-in-caption", 12},
    {".sign-in-dialog .sign-in-target", 12},
    {".sign-in-dialog .sign-in-note", 10},
    {".sign-in-dialog button.sign-in-guest", 12},
    {".sign-in-dialog .sign-in-choices button", 12},
    {".empty-state .empty-title", 16},
    {".empty-state", 12},
    {"popover.tw-menu list > row", 12},
    {"popover.tw-menu .shortcut", 10},
    {"popover.menu.tw-menu modelbutton", 12},
    {"popover.menu.tw-menu accelerator", 10},
    {"tooltip", 12},
    {".settings-heading", 28},
    {".settings-subtitle", 13},
    {"entry.settings-search", 13},
    {".settings-match-count", 12},
    {"list.settings-categories > row", 13},
    {".settings .page-title", 24},
    {".settings .page-lead", 14},
    {".settings .group-title", 13},
    {".settings .setting-title", 14},
    {".settings .setting-description", 12},
    {".settings .setting-notice", 12},
    {".settings .setting-value", 12},
    {".settings .status-title", 15},
    {".settings .status-text", 12},
    {".settings .note-text", 12},
    {".settings .settings-paragraph", 13},
    {".settings .settings-no-matches", 13},
    {"popover.choice-list list > row", 13},
    {"window.tw.tw-properties:not(.tw-folder-options)", 12},
    {".tw-dialog", 12},
    {".tw-properties", 12},
    {"window.tw.tw-folder-options", 11},
    {".progress-header", 12},
    {".progress-percent", 18},
    {"speedgraph .speed-label", 11},
    {".progress-action.asking .progress-percent", 16},
    {"window.tw button.conflict-command label", 15},
    {".file-conflicts-heading", 16},
    {".file-conflict-name", 12},
    {".snapshot-banner", 12},
    {".snapshot-tab-badge", 12},
    {".size-scan", 12},
};

// The height is slope * scale + offset, rounded up, and never below floor. For the title bar (25,
// 12, 42), 100 % gives 37 and so 42, while 150 % gives 49.5 and so 50.
struct MinHeightRule {
    const char* selector;
    int slope;
    int offset;
    int floor;
};

// Some of these numbers are repeated in text_size_stylesheet: the title bar's in the window's box
// shadow and the sidebar row's in the pill margin. Change them together.
constexpr MinHeightRule kMinHeights[] = {
    {".tw-titlebar", 25, 12, 42},
    {".tab", 25, 7, 35},
    {".sidebar list.places > row", 20, 11, 31},
    {".commandbar", 30, 12, 47},
    {".commandbar button.command, .commandbar menubutton.command > button", 24, 6, 34},
    {"columnview.files > header > button", 24, 7, 31},
    {".statusbar", 15, 9, 29},
    {"window.tw.tw-dialog entry", 24, 8, 33},
    {"window.tw.tw-dialog button.dialog-button", 24, 6, 30},
    {"window.tw.tw-dialog .dialog-actions button, window.tw.tw-dialog .sign-in-choices button", 24, -4, 20},
    {"tw-dialog-layer .tw-dialog entry", 24, 8, 33},
    {"window.tw tw-dialog-layer .tw-dialog .dialog-actions button", 24, 6, 30},
    {"window.tw tw-dialog-frame.message-box .dialog-actions > button.message-box-button", 24, 6, 30},
    {"window.tw tw-dialog-frame.message-box .message-box-caption", 25, 2, 32},
};

// Two regimes of the icon cell geometry: up to 96 px and above.
struct IconRegime {
    // Within a regime u = (pixels - origin) / span, and padding and width are straight lines in u:
    // slope * u + base.
    double origin, span, pad_slope, pad_base, width_slope, width_base;
};

// The two lines meet at 96 pixels, where both give padding 8 and width 109, so cell sizes don't
// jump between regimes. Changing one base or slope breaks that join.
IconRegime regime_for(unsigned pixels) {
    if (pixels <= 96) return {48, 48, 3, 5, 34, 75};
    return {96, 160, 16, 8, 182, 109};
}

struct IconGeometry {
    double v;  // padding value
    double w;  // width value
};

// Icons under 48 pixels make u negative, which is why the padding has a floor of 4. For 22 pixels
// u is about -0.54, the padding would be 3.4 and becomes 4, and the width is about 56.6.
IconGeometry icon_geometry(unsigned pixels) {
    const IconRegime r = regime_for(pixels);
    const double p = pixels;
    const double u = (p - r.origin) / r.span;
    return {std::max(r.pad_slope * u + r.pad_base, 4.0), r.width_slope * u + r.width_base};
}

// Fixes both arguments to long, so that int table values and literals can be compared with ceil_px
// results; std::max refuses mixed types.
long max_l(long a, long b) { return std::max(a, b); }

}  // namespace

// Gathers one string per block and joins them at the end. The order of the blocks is the order in
// the stylesheet, and CSS lets the later of two equally specific rules win, so moving a block can
// change the look.
std::string text_size_stylesheet(TextSize size) {
    const double s = size.scale();
    // Sizes built on s1 grow with the text but don't shrink below their 100 % value; those built
    // on s follow the smaller steps too, down to their own floor if they have one.
    const double s1 = std::max(s, 1.0);
    std::vector<std::string> blocks;
    blocks.reserve(std::size(kFontRules) + std::size(kMinHeights) + 40);

    for (const FontRule& rule : kFontRules) {
        // A base of 13 at 150 % is 19.5 and is written as 20px. Doubled braces are how std::format
        // writes a literal brace.
        blocks.push_back(std::format("{} {{ font-size: {}px; }}", rule.selector,
                                     round_half_away(rule.base * s)));
    }

    {
        // The negative margins take back the extra line height, so the title occupies about 16 *
        // s. At 100 % the line is 20 and the margin 2, leaving 16; at 125 % it is 25 and the
        // margin 5 / 2 = 2, leaving 21.
        const long line = ceil_px(20 * s);
        const long margin = (line - ceil_px(16 * s)) / 2;
        blocks.push_back(std::format(
            "columnview.files .group-slot .group-title, gridview.files .group-slot .group-title "
            "{{ line-height: {}px; margin: -{}px 0; }}",
            line, margin));
    }

    for (const MinHeightRule& rule : kMinHeights) {
        blocks.push_back(std::format("{} {{ min-height: {}px; }}", rule.selector,
                                     max_l(ceil_px(rule.slope * s + rule.offset), rule.floor)));
    }

    {
        // Repeats the title bar's height rule and adds 3, the width of the border shadow in the
        // same declaration. At 100 % the band is 42 + 3 = 45 pixels.
        const long band = max_l(ceil_px(25 * s + 12), 42) + 3;
        blocks.push_back(std::format(
            "window.tw.solid-csd:not(.tw-dialog) {{ box-shadow: inset 0 {}px @tw_title, inset 0 0 "
            "0 3px @tw_border; }}",
            band));
    }

    {
        // Two pixels less than details_row gives for the normal density: 30 here against 32 at 100
        // %, 42 against 44 at 150 %.
        const long row = max_l(ceil_px(24 * s + 8), 32) - 2;
        blocks.push_back(std::format(
            "columnview.files > listview > row {{ min-height: {0}px; }}\n"
            "columnview.files > listview > row > cell > .group-slot, columnview.files > listview > "
            "row > cell > .group-rule {{ min-height: {0}px; }}",
            row));
    }

    {
        // These sizes are printed with .0f, which rounds to the nearest pixel instead of up: at
        // 110 % a normal row is 10 + 24.2 and becomes 34, where ceil_px would give 35. The
        // arguments follow the order of the placeholders, and the rules with min-width 0 take
        // none.
        const double k = 22 * s;
        blocks.push_back(std::format(
            "popover.tw-menu list > row, popover.menu.tw-menu modelbutton {{ min-height: {:.0f}px; }}\n"
            "popover.tw-menu > contents, popover.menu.tw-menu > contents {{ min-width: {:.0f}px; }}\n"
            "popover.tw-menu.compact list > row {{ min-height: {:.0f}px; }}\n"
            "popover.tw-menu.compact > contents {{ min-width: {:.0f}px; }}\n"
            "popover.tw-menu.compact.submenu > contents {{ min-width: 0; }}\n"
            "popover.tw-menu.legacy list > row {{ min-height: {:.0f}px; }}\n"
            "popover.tw-menu.legacy > contents {{ min-width: 0; }}\n"
            "popover.tw-menu.root-places > contents {{ min-width: 0; }}\n"
            "popover.tw-menu.legacy.system-menu list > row {{ min-height: {:.0f}px; }}\n"
            "popover.tw-menu list.address-suggestions > row {{ min-height: {:.0f}px; }}",
            10 + k, std::max(235 * s, 264.0) - 8, 6 + k, std::max(235 * s, 276.0) - 2, 2 + k, k,
            18 + k));
    }

    for (const IconSizeEntry& icon : kIconSizes) {
        const std::string c = icon.css_class;
        // The smallest size gets list-like cells, so the icon geometry below must be skipped for
        // it. At 100 % the child is 306 wide and 25 high. With icon-groups the height moves from
        // the child to its filecell, which leaves group headings free to have their own.
        if (icon.pixels == 16) {
            const long h0 = max_l(ceil_px(24 * s + 2), 26) - 1;
            blocks.push_back(std::format(
                "gridview.files.{0} > child {{ min-width: {1}px; min-height: {2}px; }}\n"
                "gridview.files.{0}.icon-groups > child {{ min-height: 0; }}\n"
                "gridview.files.{0}.icon-groups > child > filecell:not(.group-slot) {{ min-height: {2}px; }}",
                c, ceil_px(310 * s) - 4, h0));
            continue;
        }
        const double p = icon.pixels;
        const IconGeometry g = icon_geometry(icon.pixels);
        // The padding value becomes the cell's side margins. An odd pixel goes to the right: 5 is
        // split into 3 right and 2 left.
        const long e = round_half_away(g.v);
        // Half of the width left beside icon and margins, rounded down, is the padding on each
        // side. For 48 pixels the width value is 75, so (75 - 5 - 48) / 2 = 11, and 5 + 22 + 48
        // adds up to 75 again.
        const long m = static_cast<long>(std::floor((std::max(g.v + p, g.w) - g.v - p) / 2));
        // Must equal the height icon_cell_size returns. The icon itself does not scale, only the
        // 29 pixel part does: 48 pixels gives 81 at 100 % and 96 at 150 %.
        const long hc = static_cast<long>(icon.pixels) + ceil_px(29 * s) + 4;
        // The name's negative margin lets it reach into the padding to within 5 pixels of its
        // edge: padding 11 gives -6px. Where the padding is 5 or less the margin is 0.
        blocks.push_back(std::format(
            "gridview.files.{0} > child {{ min-width: {1}px; min-height: {2}px; }}\n"
            "gridview.files.{0} > child.heading-row {{ min-height: 0; }}\n"
            "gridview.files.{0} > child > filecell:not(.group-slot) {{ margin: 0 {3}px 0 {4}px; padding: "
            "2px {5}px 3px; }}\n"
            "gridview.files.{0} > child .icon-name {{ margin: 0 -{6}px; }}\n"
            "gridview.files.{0} > child label {{ line-height: {7}px; }}",
            c, icon.pixels, hc, e - e / 2, e / 2, max_l(m, 2), max_l(m, 5) - 5,
            ceil_px(15 * s - 0.5)));
    }

    blocks.push_back(std::format("gridview.files.compact > child {{ min-height: {}px; }}",
                                 max_l(ceil_px(24 * s + 2), 26) - 1));

    // view_item_metrics and page_metrics add 22 to this same value for the whole tile: 53 here and
    // 75 there at 100 %.
    blocks.push_back(std::format(
        "gridview.files.tiles > child > .item-cell:not(.group-slot) {{ min-height: {}px; }}",
        max_l(ceil_px(51 * s + 2), 48)));
    // This is content_item_height less 13. At 100 % both terms are 48, giving 35; at 150 % the
    // first wins with 72 against 65, giving 59.
    blocks.push_back(std::format(
        "gridview.files.content > child > .item-cell:not(.group-slot) {{ min-height: {}px; }}",
        max_l(ceil_px(48 * s1 - 0.5), max_l(ceil_px(34 * s + 1), 32) + 13) - 13));
    blocks.push_back(std::format(
        "gridview.files > child > .item-cell.group-slot.heading-row {{ min-height: {}px; }}",
        ceil_px(17 * s)));

    {
        // Shared by the compact density rules below. At 150 %, w is 31 (31.5 with the half going
        // down), z is 24 and y is 26.
        const long w = ceil_px(21 * s1 - 0.5);
        const long z = ceil_px(16 * s);
        const long y = ceil_px(17 * s);
        // The extra pixel is cancelled by the bottom margin of -1, so rows overlap by one pixel
        // and advance by w, the height details_row gives for the compact density.
        blocks.push_back(std::format(
            "window.compact-density columnview.files > listview > row {{ min-height: {}px; "
            "margin-top: 0; margin-bottom: -1px; }}",
            w + 1));
        blocks.push_back(std::format(
            "window.compact-density columnview.files > listview > row > cell > .group-slot, "
            "window.compact-density columnview.files > listview > row > cell > .group-rule {{ "
            "min-height: {}px; margin-top: 3px; margin-bottom: 1px; padding-bottom: 1px; }}",
            w + 6));
        blocks.push_back(std::format(
            "window.compact-density columnview.files > header > button {{ min-height: {}px; }}",
            max_l(ceil_px(24 * s + 1), 25)));
        blocks.push_back(
            "window.compact-density columnview.files.grouped > listview { padding-top: 4px; }");
        blocks.push_back(std::format(
            "window.compact-density .sidebar list.places > row {{ min-height: {}px; }}",
            max_l(ceil_px(20 * s + 3), 23)));
        blocks.push_back(std::format(
            "window.compact-density gridview.files.compact > child, window.compact-density "
            "gridview.files.icons-small > child {{ min-height: {}px; }}",
            w));
        // The 9 taken off is the vertical padding and margin written here, 2 + 2 + 5. At 100 %
        // that leaves 48, and page_metrics reports the full 57.
        blocks.push_back(std::format(
            "window.compact-density gridview.files.tiles > child > .item-cell:not(.group-slot) {{ "
            "min-height: {}px; padding-top: 2px; padding-bottom: 2px; margin: 0 4px 5px 4px; }}",
            max_l(ceil_px(57 * s1 - 0.5), max_l(3 * z, 48) + 9) - 9));
        blocks.push_back(std::format(
            "window.compact-density gridview.files.tiles > child .item-lines {{ border-spacing: 0; }}\n"
            "window.compact-density gridview.files.tiles > child .item-lines label {{ line-height: "
            "{}px; }}",
            z));
        // With 8 pixels of padding and 1 of margin the heading takes y + 9, the line step
        // page_metrics gives for compact tiles.
        blocks.push_back(std::format(
            "window.compact-density gridview.files.tiles > child > .item-cell.group-slot.heading-row "
            "{{ min-height: {}px; margin-top: 0; margin-bottom: 1px; padding: 4px 0; }}",
            y));
        blocks.push_back(std::format(
            "window.compact-density gridview.files.content > child .item-lines, "
            "window.compact-density gridview.files.content > child .item-properties {{ "
            "border-spacing: 2px; }}\n"
            "window.compact-density gridview.files.content > child .item-lines label, "
            "window.compact-density gridview.files.content > child .item-properties label {{ "
            "line-height: {}px; }}",
            z));
        // Margins of 2 + 3 and padding of 5 + 5 make y + 15, the line step page_metrics gives for
        // compact content.
        blocks.push_back(std::format(
            "window.compact-density gridview.files.content > child > "
            ".item-cell.group-slot.heading-row {{ min-height: {}px; margin: 2px 0 3px 0; padding: "
            "5px 0; }}",
            y));
    }

    // Half of what the sidebar row's minimum height leaves after 15 pixels, rounded down: (31 -
    // 15) / 2 = 8 at 100 %. The compact rule below does the same with its lower row, (23 - 15) / 2
    // = 4.
    blocks.push_back(std::format(".sidebar .pill {{ margin-top: {}px; }}",
                                 (max_l(ceil_px(20 * s + 11), 31) - 15) / 2));
    blocks.push_back(std::format("window.compact-density .sidebar .pill {{ margin-top: {}px; }}",
                                 (max_l(ceil_px(20 * s + 3), 23) - 15) / 2));

    // Counts one line break for each block, the last included, so the text is built in a single
    // allocation.
    std::size_t total = 0;
    for (const std::string& b : blocks) total += b.size() + 1;
    std::string css;
    css.reserve(total);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) css += '\n';
        css += blocks[i];
    }
    css += '\n';
    return css;
}

// The size of a whole cell, for layout code. The width grows with s1 while the icon keeps its
// pixels: 48 pixels at 150 % gives 75 * 1.5 = 112.5, so 113. An index past the table throws
// std::out_of_range.
CellSize icon_cell_size(std::size_t icon_size_index, TextSize size) {
    const double s = size.scale();
    const double s1 = std::max(s, 1.0);
    const IconSizeEntry& icon = kIconSizes.at(icon_size_index);
    if (icon.pixels == 16) {
        return {ceil_px(310 * s), max_l(ceil_px(24 * s + 2), 26) - 1};
    }
    const IconGeometry g = icon_geometry(icon.pixels);
    const double p = icon.pixels;
    return {ceil_px(std::max(g.w, g.v + p) * s1),
            static_cast<long>(icon.pixels) + ceil_px(29 * s) + 4};
}

namespace {

// At 100 % a row is 21 pixels in compact density and 32 otherwise; neither goes lower at 80 or 90
// %.
long details_row(bool compact_density, double s) {
    if (compact_density) return ceil_px(21 * std::max(s, 1.0) - 0.5);
    return max_l(ceil_px(24 * s + 8), 32);
}

// The same 21 pixels as a details row in compact density, but 25 at 100 % otherwise: 24 + 2, less
// 1.
long compact_list_row(bool compact_density, double s) {
    if (compact_density) return ceil_px(21 * std::max(s, 1.0) - 0.5);
    return max_l(ceil_px(24 * s + 2), 26) - 1;
}

// The larger of the scaled text block plus 13 and the 48 pixel minimum, which itself scales from
// 100 % up.
long content_item_height(double s) {
    return max_l(max_l(ceil_px(34 * s + 1), 32) + 13, ceil_px(48 * std::max(s, 1.0) - 0.5));
}

}  // namespace

// Fields a mode doesn't set stay 0: column_width for details and content, icon_pixels for all but
// real icon cells. Only details looks at compact_density.
ItemMetrics view_item_metrics(ItemMode mode, bool compact_density, std::size_t icon_size_index,
                              TextSize size) {
    const double s = size.scale();
    const double s1 = std::max(s, 1.0);
    ItemMetrics m;
    m.scale = s;
    switch (mode) {
        case ItemMode::Details:
            m.row_height = details_row(compact_density, s);
            break;
        case ItemMode::Icons:
            // The checked at() comes first, so the plain index two lines down is already known to
            // be in range.
            if (kIconSizes.at(icon_size_index).pixels > 16) {
                const CellSize cell = icon_cell_size(icon_size_index, size);
                m.icon_pixels = kIconSizes[icon_size_index].pixels;
                m.column_width = cell.width;
                m.row_height = cell.height;
                break;
            }
            // Icons of 16 pixels take the compact list's sizes, and icon_pixels stays 0 for them.
            [[fallthrough]];
        case ItemMode::CompactList:
            m.column_width = ceil_px(310 * s);
            m.row_height = max_l(ceil_px(24 * s + 2), 26) - 1;
            break;
        case ItemMode::Tiles:
            m.column_width = ceil_px(254 * s1 - 0.5);
            m.row_height = max_l(ceil_px(51 * s + 2), 48) + 22;
            break;
        case ItemMode::Content:
            m.row_height = content_item_height(s);
            break;
    }
    return m;
}

// For content, icons and tiles the line step is built from y, the heading row's minimum height,
// plus a fixed amount; for the two row modes both values are the row height. Density makes no
// difference to icons.
PageMetrics page_metrics(ItemMode mode, bool compact_density, std::size_t icon_size_index,
                         TextSize size) {
    const double s = size.scale();
    const double s1 = std::max(s, 1.0);
    const long y = ceil_px(17 * s);
    switch (mode) {
        case ItemMode::Content:
            return {content_item_height(s), y + (compact_density ? 15 : 18)};
        case ItemMode::Icons:
            return {icon_cell_size(icon_size_index, size).height, y + 18};
        case ItemMode::Tiles:
            if (compact_density) {
                // The stylesheet's compact tile height without the 9 taken off. At 100 % both
                // terms are 57 and the line step is 17 + 9 = 26.
                return {max_l(max_l(3 * ceil_px(16 * s), 48) + 9, ceil_px(57 * s1 - 0.5)), y + 9};
            }
            return {max_l(ceil_px(51 * s + 2), 48) + 22, y + 18};
        case ItemMode::CompactList: {
            // The compact list pages sideways by whole rows of its own layout.
            const long row = compact_list_row(compact_density, s);
            return {row, row};
        }
        case ItemMode::Details: {
            const long row = details_row(compact_density, s);
            return {row, row};
        }
    }
    return {0, 0};
}

int default_sidebar_width(double scale) {
    // Written as a negated comparison so that a NaN scale also gives 210.
    if (!(scale > 0)) return 210;
    // Scales under 1 count as 1. At 1.25 the width is 262.5 and becomes 263; at 2 it is 420.
    const long w = round_half_away(std::max(scale, 1.0) * 210);
    return static_cast<int>(std::clamp(w, 140L, 560L));
}

TextSize step_after(TextSizeCommand command, TextSize current) {
    switch (command) {
        case TextSizeCommand::Larger: return TextSize(std::min(current.step() + 1, 7u));
        // The step is unsigned, so 0 - 1 would wrap to a huge number and the TextSize constructor
        // would end the process.
        case TextSizeCommand::Smaller: return TextSize(current.step() == 0 ? 0 : current.step() - 1);
        case TextSizeCommand::Reset: return TextSize(TextSize::kDefaultStep);
    }
    return current;
}

// Keeps 300 pixels for the rest of the paned where there is room, with a result between 140 and
// 560. A rest of 600 gives 300, and 1000 gives 700, cut to 560. The switch at 441 joins the floor
// without a jump: 441 gives 141 and 440 gives 140.
std::optional<int> side_parts_width(int paned_width, int details_width) {
    if (paned_width == 0) return std::nullopt;
    const int rest = paned_width - details_width;
    return std::min(rest >= 441 ? rest - 300 : 140, 560);
}

// A divider exactly at the old default, or at the old default cut by the limit, counts as
// untouched. From scale 1 to 1.5 with a limit of 300, position 210 moves to 300 and the default
// becomes 315; going back, 300 is recognised as the cut default and returns to 210. A divider at
// 250 is left alone.
std::optional<SidebarMove> sidebar_after_text_size(int position, double old_scale, double new_scale,
                                                   std::optional<int> limit) {
    const int old_default = default_sidebar_width(old_scale);
    const int old_shown = limit ? std::min(old_default, *limit) : old_default;
    if (position != old_default && position != old_shown) return std::nullopt;
    const int new_default = default_sidebar_width(new_scale);
    return SidebarMove{new_default, limit ? std::min(new_default, *limit) : new_default};
}

// Finds the listed percentage nearest to the scale and adds its distance from the default step to
// the user's step. With scale 1.25 the nearest is 125, step 4, so a user step of 3 becomes 3 + 4 -
// 2 = 5.
unsigned effective_text_size_step(unsigned step, double scale) {
    if (std::fabs(scale - 1.0) < std::numeric_limits<double>::epsilon()) return step;
    const double target = scale * 100;
    std::size_t best = 0;
    double best_diff = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < TextSize::kPercents.size(); ++i) {
        const double diff = std::fabs(TextSize::kPercents[i] - target);
        if (diff < best_diff) {  // strict: on a tie the smaller percentage stays
            best_diff = diff;
            best = i;
        }
    }
    // Signed arithmetic is needed because the sum can fall below zero: step 1 with scale 0.8 gives
    // 1 + 0 - 2 = -1, which is clamped to 0.
    const long shifted = static_cast<long>(step) + static_cast<long>(best) - 2;
    return static_cast<unsigned>(std::clamp(shifted, 0L, 7L));
}

}  // namespace tw
