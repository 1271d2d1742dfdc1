/*
 * Carries column widths from one text scale to another and answers questions about where and which
 * columns are shown. rescale_details_columns reads the old scale from the view, records the new
 * one there, and then picks a rule for each column: Name and Size keep a few pixels unscaled, a
 * column still at its default takes the new default, and other set widths are scaled in
 * proportion. The two queries at the end read the live header widgets and column visibility and
 * change nothing.
 */
#include "tw-app/window/pane_view/column_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tw-app/text_size/text_size.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"

namespace tw {

namespace {

constexpr int kNameHeaderMinimum = 140;

// Values beyond the range of int stop at its limits instead of wrapping: 3000000000 becomes
// 2147483647.
int clamp_int(long value) {
  return int(std::clamp<long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The range check comes before the cast, so an id that names no column, such as the end mark of an
// order, counts as hidden.
bool column_visible(TwDetailsView* view, std::uint8_t id) {
  if (id >= kDetailsColumnCount) return false;
  GtkColumnViewColumn* column = DetailsView::column_by_id(view, DetailsColumn(id));
  return column != nullptr && gtk_column_view_column_get_visible(column);
}

}  // namespace

std::optional<int> details_column_default_width(DetailsColumn column, double scale) {
  if (column == DetailsColumn::Name || column == DetailsColumn::Size) return std::nullopt;
  if (auto width = width_for_column(column, std::nullopt, scale)) return int(*width);
  return std::nullopt;
}

// The result is never below 104: a kept width of 90 gives 104, and 91 gives 105.
int size_column_auto_width(int kept_width) { return kept_width < 91 ? 104 : kept_width + 14; }

// The width is first brought back to scale 1 and rounded there, then scaled up and rounded again.
// With width 114, kept 14 and scales 1.0 to 1.5, the base is 100, which becomes 150, so the result
// is 164; going back gives 114. A width below `kept` counts as a base of 0. `old_scale` must not
// be zero.
int scaled_column_width(int width, int kept, double old_scale, double new_scale) {
  const double base = std::max(0, width - kept);
  return kept + clamp_int(round_half_away(double(round_half_away(base / old_scale)) * new_scale));
}

void rescale_details_columns(TwDetailsView* view, double new_scale) {
  const double stored = DetailsView::text_scale(view);
  // A scale that was not set, or is not positive, counts as 1, which also keeps the divisions
  // below away from zero.
  const double old_scale = stored > 0 ? stored : 1.0;
  DetailsView::set_text_scale(view, new_scale);
  // This runs before the early return, so the title's minimum is set even when the scale is
  // unchanged. At 1.25 it is 175 pixels; at 1 or less, -1 lifts the request.
  for (auto [column, title] : DetailsView::header_titles(view))
    if (column == DetailsColumn::Name)
      gtk_widget_set_size_request(title, new_scale > 1 ? clamp_int(round_half_away(kNameHeaderMinimum * new_scale)) : -1,
                                  -1);
  if (std::abs(old_scale - new_scale) < std::numeric_limits<double>::epsilon()) return;
  for (std::size_t i = 0; i < kDetailsColumnCount; ++i) {
    const DetailsColumn id = DetailsColumn(i);
    GtkColumnViewColumn* column = DetailsView::column_by_id(view, id);
    if (column == nullptr) continue;
    // GTK gives -1 for a column without a fixed width; the `width > 0` tests below leave such a
    // column as it is.
    const int width = gtk_column_view_column_get_fixed_width(column);
    int next = width;
    if (id == DetailsColumn::Name) {
      if (width > 0) next = scaled_column_width(width, 2, old_scale, new_scale);
    } else if (id == DetailsColumn::Size) {
      // A Size column at its automatic width was not set by hand, so it is left alone here.
      if (width != size_column_auto_width(DetailsView::size_kept_width(view)) && width > 0)
        next = scaled_column_width(width, 14, old_scale, new_scale);
    } else if (auto old_default = details_column_default_width(id, old_scale); old_default && width == *old_default) {
      next = *details_column_default_width(id, new_scale);
    } else if (width > 0) {
      next = scaled_column_width(width, 0, old_scale, new_scale);
    }
    if (next != width) gtk_column_view_column_set_fixed_width(column, next);
  }
  DetailsView::cancel_pending_column_widths(view);
}

void rescale_window_details_columns(BrowserWindow& window, double new_scale) {
  for (TwFolderPane* pane : window.panes())
    if (TwDetailsView* view = FolderPaneWidget::details_view(pane)) rescale_details_columns(view, new_scale);
}

std::optional<double> column_header_center(TwDetailsView* view, DetailsColumn column) {
  for (auto [id, title] : DetailsView::header_titles(view)) {
    if (id != column || !gtk_widget_get_visible(title)) continue;
    GtkWidget* header = gtk_widget_get_parent(title);
    graphene_rect_t bounds;
    if (header == nullptr || !gtk_widget_compute_bounds(title, header, &bounds)) return std::nullopt;
    return bounds.origin.x + bounds.size.width * 0.5;
  }
  return std::nullopt;
}

// Hidden columns are left out, and reading stops at the end mark or the end of `ids`. For {0, 3,
// 2, 13, 1} with 3 hidden, start 1 gives {2}. A start past the end gives an empty list.
std::vector<std::uint8_t> visible_columns_from(TwDetailsView* view, std::span<const std::uint8_t> ids,
                                               std::size_t start) {
  std::vector<std::uint8_t> out;
  std::size_t i = start;
  while (i < ids.size() && ids[i] != kColumnOrderEnd && !column_visible(view, ids[i])) ++i;
  for (; i < ids.size() && ids[i] != kColumnOrderEnd; ++i)
    if (column_visible(view, ids[i])) out.push_back(ids[i]);
  return out;
}

}  // namespace tw
