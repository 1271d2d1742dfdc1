#pragma once
// The user's text size: eight steps, the stylesheet generated for a step, and the sizes that
// layout code must compute exactly as that stylesheet does.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw {

class TextSize {
public:
    static constexpr unsigned kSteps = 8;
    static constexpr unsigned kDefaultStep = 2;
    static constexpr std::array<unsigned, kSteps> kPercents{80, 90, 100, 110, 125, 150, 175, 200};

    constexpr TextSize() = default;
    // A step above 7 is a program fault.
    explicit TextSize(unsigned step);

    unsigned step() const { return step_; }
    unsigned percent() const { return kPercents[step_]; }
    double scale() const { return percent() / 100.0; }

    // 80 -> 0 ... 200 -> 7; any other percentage gives the default step.
    static TextSize from_percent(long percent);

private:
    unsigned step_ = kDefaultStep;
};

// "100% (default)" for step 2 (translated), "80%" and so on for the others.
std::vector<std::string> text_size_choice_labels(const std::vector<TextSize>& steps);

// The CSS text for a step: every rule block on its own line, ended by a line break.
std::string text_size_stylesheet(TextSize size);

// Rounding helpers shared with the layout code so that both agree to the pixel.
long round_half_away(double x);
long ceil_px(double x);

struct IconSizeEntry {
    const char* css_class;  // "icons-small", "icons-22" ...
    unsigned pixels;
};
// The 14 icon sizes of the icon views, smallest first.
extern const std::array<IconSizeEntry, 14> kIconSizes;

struct CellSize {
    long width;
    long height;
};
// index into kIconSizes
CellSize icon_cell_size(std::size_t icon_size_index, TextSize size);

enum class ItemMode { Details, CompactList, Icons, Tiles, Content };

struct ItemMetrics {
    long row_height = 0;     // details / compact list / tiles / content item height
    long column_width = 0;   // compact list column, tiles width, icon cell width
    long icon_pixels = 0;    // icons only
    double scale = 1.0;
};
ItemMetrics view_item_metrics(ItemMode mode, bool compact_density, std::size_t icon_size_index,
                              TextSize size);

// Keyboard paging of a grid view: item height and line step (the page size is the view's).
struct PageMetrics {
    long item_height;
    long line_step;
};
PageMetrics page_metrics(ItemMode mode, bool compact_density, std::size_t icon_size_index,
                         TextSize size);

// The default sidebar width for a text scale: 210 at most scales up to 100 %, then in
// proportion, clamped to 140..560.
int default_sidebar_width(double scale);

// The window's text size commands.
enum class TextSizeCommand { Larger, Smaller, Reset };
TextSize step_after(TextSizeCommand command, TextSize current);

// The largest width the side parts may take in a paned of this width (none while it has no
// width yet); `details_width` is the visible details pane's width, else 0.
std::optional<int> side_parts_width(int paned_width, int details_width);

// After a text-size change: when the sidebar still sits at the old default width (or at the
// limit that cut it), the new default and where to move the divider; nothing when the user has
// moved it.
struct SidebarMove {
    int default_width;
    int position;
};
std::optional<SidebarMove> sidebar_after_text_size(int position, double old_scale, double new_scale,
                                                   std::optional<int> limit);

// The effective step when the desktop scales text by `scale` on top of the user's step.
unsigned effective_text_size_step(unsigned step, double scale);

}  // namespace tw
