// The geometry of a pane's details columns: rescaling their widths when the text size changes
// (defaults follow the new size, the user's widths keep their proportion), the centre of a
// column's header, and the run of visible columns from a given one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tw-app/folder_view/details/details_view.hpp"

namespace tw {

class BrowserWindow;

// Marks the end of a column order.
inline constexpr std::uint8_t kColumnOrderEnd = 13;

// A column's default width at a text scale; none for Name and Size, which have none fixed.
[[nodiscard]] std::optional<int> details_column_default_width(DetailsColumn column, double scale);
// The Size column's automatic width from the width the view keeps for its text.
[[nodiscard]] int size_column_auto_width(int kept_width);
// A width the user set, carried from one text scale to another; `kept` pixels do not scale.
[[nodiscard]] int scaled_column_width(int width, int kept, double old_scale, double new_scale);

void rescale_details_columns(TwDetailsView* view, double new_scale);
// Every pane of the window, after a change of the text size.
void rescale_window_details_columns(BrowserWindow& window, double new_scale);
// The horizontal centre of a column's visible header button, in the header's coordinates.
[[nodiscard]] std::optional<double> column_header_center(TwDetailsView* view, DetailsColumn column);
// From `start`: the first visible column and every visible one after it, up to the end mark.
[[nodiscard]] std::vector<std::uint8_t> visible_columns_from(TwDetailsView* view, std::span<const std::uint8_t> ids,
                                                             std::size_t start);

}  // namespace tw
