// TwIconView: the grid half of a folder pane: icons at fourteen sizes, List (compact columns),
// Tiles and Content rows, with the column count fitted to the width.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/grid/grid_mode.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/icon_size.hpp"

G_BEGIN_DECLS
#define TW_TYPE_ICON_VIEW (tw_icon_view_get_type())
G_DECLARE_FINAL_TYPE(TwIconView, tw_icon_view, TW, ICON_VIEW, GtkWidget)
G_END_DECLS

namespace tw {

// Any stored or zoomed index maps to one of the fourteen sizes.
[[nodiscard]] std::uint8_t clamp_icon_size_index(long index);

struct ColumnFit {
  int columns = 1;
  int padding = 0;
};
// Columns (rows in Compact) and the right padding for a scroller of W x H pixels.
[[nodiscard]] ColumnFit fit_grid_columns(GridMode mode, int width, int height, unsigned text_step,
                                         bool compact_density);

// The icon view's mode for a pane view mode; none for Details.
[[nodiscard]] std::optional<GridMode> grid_mode_of(ViewMode mode);

// The scrolling page (sideways in Compact) and the item and heading row heights of the view.
[[nodiscard]] RowMetrics grid_row_metrics(TwIconView* view);

class IconView {
 public:
  [[nodiscard]] static TwIconView* create(std::shared_ptr<CellOwners> owners);
  static void set_mode(TwIconView* view, GridMode mode);
  [[nodiscard]] static GridMode mode(TwIconView* view);
  [[nodiscard]] static std::uint8_t last_icon_size(TwIconView* view);
  static void set_model(TwIconView* view, GtkSelectionModel* model);
  // Grouped folders show their groups under headings (none: ungrouped).
  static void set_grouping(TwIconView* view, GroupTitles titles);
  static void set_collapsed_groups(TwIconView* view, CollapsedGroups collapsed);
  static void rebuild_model(TwIconView* view);
  [[nodiscard]] static TwGroupedSelection* grouped(TwIconView* view);
  static void set_text_size(TwIconView* view, unsigned step);
  static void fit_columns(TwIconView* view);
  [[nodiscard]] static std::optional<std::uint32_t> item_at_slot(TwIconView* view, std::uint32_t position);
  static void scroll_to_item(TwIconView* view, std::uint32_t position, GtkListScrollFlags flags);
  // When the keyboard focus landed on an item in its group's first row, scrolls back so that
  // the group's heading shows too.
  static void reveal_group_heading(TwIconView* view, std::uint32_t position);
  [[nodiscard]] static GtkGridView* grid(TwIconView* view);
  [[nodiscard]] static GtkScrolledWindow* scroller(TwIconView* view);
  [[nodiscard]] static int padding(TwIconView* view);
};

}  // namespace tw
