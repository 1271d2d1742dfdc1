// TwDetailsView: the Details mode of a folder pane, a column view of up to thirteen columns
// with a sortable, keyboard-operable header, a select-all box and accessible rows.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/details/column_bounds.hpp"
#include "tw-app/folder_view/details/stored_widths.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-core/grouping/grouping.hpp"

G_BEGIN_DECLS
#define TW_TYPE_DETAILS_VIEW (tw_details_view_get_type())
G_DECLARE_FINAL_TYPE(TwDetailsView, tw_details_view, TW, DETAILS_VIEW, GtkWidget)
G_END_DECLS

namespace tw {

using DetailsColumn = Column;

// The settings field of a column (Date deleted shares Date modified's, Original location
// Folder path's).
[[nodiscard]] std::size_t width_field(DetailsColumn column);

enum class ColumnContext : std::uint8_t { Folder = 0, SearchResults = 1, RecycleBin = 2 };
enum class SortOrder : std::uint8_t { Ascending = 0, Descending = 1, None = 2 };

[[nodiscard]] ColumnBounds column_bounds(DetailsColumn column);
// 2 for Name, 14 for Size, 0 otherwise: added to logical widths to make fixed widths.
[[nodiscard]] int column_adjustment(DetailsColumn column);
// The width of a column at text scale f: from the stored logical width when there is one,
// else the default (Name has none).
[[nodiscard]] std::optional<std::uint32_t> width_for_column(DetailsColumn column,
                                                            const std::optional<StoredColumnWidths>& widths,
                                                            double scale);
[[nodiscard]] ColumnContext column_context_of(std::string_view address, bool searching);
[[nodiscard]] bool column_applies(DetailsColumn column, ColumnContext context);
[[nodiscard]] std::optional<DetailsColumn> column_kind_of(GtkColumnViewColumn* column);
// The translated title of a column ("Name", "Date modified" ...).
[[nodiscard]] const char* column_title(DetailsColumn column);
// The fixed Name width at a text scale: round(256 x scale) + 2, 258 for a scale that is not
// positive.
[[nodiscard]] int name_fixed_width_for(double scale);
// The column view's header row, or null.
[[nodiscard]] GtkWidget* column_view_header(GtkColumnView* view);

class DetailsView {
 public:
  [[nodiscard]] static TwDetailsView* create(FolderModel& model, std::shared_ptr<CellOwners> owners);

  static void set_base_model(TwDetailsView* view, GtkSelectionModel* model);
  // Grouped folders show under group headers (none: ungrouped).
  static void set_group_titles(TwDetailsView* view, GroupTitles titles, CollapsedGroups collapsed);
  [[nodiscard]] static GtkColumnView* column_view(TwDetailsView* view);
  // The grouped model the column view shows, or null while ungrouped (borrowed).
  [[nodiscard]] static TwGroupedSelection* grouped_selection(TwDetailsView* view);
  // The item position a row shows; none for heading rows and rows past the end.
  [[nodiscard]] static std::optional<std::uint32_t> item_at_row(TwDetailsView* view, std::uint32_t row);
  // Scrolls to an item's row; nothing when its group is collapsed.
  static void scroll_to_item(TwDetailsView* view, std::uint32_t item, GtkListScrollFlags flags);
  [[nodiscard]] static GtkScrolledWindow* scroller(TwDetailsView* view);
  [[nodiscard]] static std::pair<SortOrder, DetailsColumn> primary_sort(TwDetailsView* view);
  [[nodiscard]] static GtkColumnViewColumn* column_by_id(TwDetailsView* view, DetailsColumn column);
  [[nodiscard]] static std::vector<DetailsColumn> column_kinds_in_order(TwDetailsView* view);
  [[nodiscard]] static std::vector<std::pair<DetailsColumn, GtkWidget*>> header_titles(TwDetailsView* view);
  static void apply_column_visibility(TwDetailsView* view);
  static void rebuild_column(TwDetailsView* view, DetailsColumn column);
  // Reads today's date again; after the day changed, relative dates are worded anew.
  static void refresh_today(TwDetailsView* view);
  // Dates in full (the relative-dates setting off) or as "Today"/"Yesterday" where they fit.
  static void set_exact_dates(TwDetailsView* view, bool exact);
  static void update_sort_marks(TwDetailsView* view, SortOrder order, DetailsColumn column);
  static void sort_by(TwDetailsView* view, DetailsColumn column, SortOrder order);

  static void set_column_context(TwDetailsView* view, ColumnContext context);
  [[nodiscard]] static ColumnContext column_context(TwDetailsView* view);
  static void set_narrow(TwDetailsView* view, bool narrow);
  static void set_git_status_shown(TwDetailsView* view, bool shown);
  // Folders expand in place (the model's tree); the Name cells are rebuilt with expanders.
  static void set_tree_enabled(TwDetailsView* view, bool on);
  static void set_text_scale(TwDetailsView* view, double scale);
  // The stored text scale; 0 before one was set.
  [[nodiscard]] static double text_scale(TwDetailsView* view);
  // The width kept for the Size column's text; its automatic width follows from it.
  [[nodiscard]] static int size_kept_width(TwDetailsView* view);
  // Drops a pending "columns-resized" (the widths were set by the program, not the user).
  static void cancel_pending_column_widths(TwDetailsView* view);
  static void set_counts_items(TwDetailsView* view, bool counts);
  static void set_chosen_columns(TwDetailsView* view, std::vector<DetailsColumn> columns);
  [[nodiscard]] static const std::vector<DetailsColumn>& chosen_columns(TwDetailsView* view);
  // Puts the columns in the chosen order: Name (unless chosen later) with the location columns
  // after it, the chosen ones, then the rest in index order.
  static void reorder_columns(TwDetailsView* view);
  // Takes over an order the user made by dragging headers; emits "columns-chosen" on a change.
  static void adopt_column_order(TwDetailsView* view);

  // Widths: stored widths in, the widths the user set out.
  static void apply_column_widths(TwDetailsView* view, const std::optional<StoredColumnWidths>& widths);
  [[nodiscard]] static std::vector<std::pair<std::size_t, std::uint32_t>> column_widths_to_save(TwDetailsView* view);
  [[nodiscard]] static std::uint32_t current_column_width(TwDetailsView* view, DetailsColumn column);
  static void fit_column(TwDetailsView* view, DetailsColumn column);
  static void resize_column_by(TwDetailsView* view, DetailsColumn column, int pixels);
  // A double click at a header x position: fits the first visible column whose title's right
  // edge lies within 8 pixels; false when none does.
  [[nodiscard]] static bool fit_column_at_divider(TwDetailsView* view, double x);
  // The Size column keeps room for its text; after the text size changed, a width it had by
  // default (from the text's width `previous`) follows the new text.
  static void ensure_size_column_width(TwDetailsView* view);
  static void refit_size_column(TwDetailsView* view, int previous);
  // The fixed Name width preference: an expanding Name column gets round(256 x text scale) + 2,
  // and gives it back when turned off while it still has exactly that width.
  static void set_name_fixed_width(TwDetailsView* view, bool on);
  [[nodiscard]] static GtkCheckButton* select_all(TwDetailsView* view);
  // The details-column action: a choosable column joins or leaves the chosen list.
  static void toggle_column(TwDetailsView* view, DetailsColumn column);
  static void fit_all_columns(TwDetailsView* view);
  // The visible column under a header x position, if any.
  [[nodiscard]] static std::optional<DetailsColumn> column_at(TwDetailsView* view, double x);
  [[nodiscard]] static std::vector<DetailsColumn> visible_extra_columns(TwDetailsView* view);
};

}  // namespace tw
