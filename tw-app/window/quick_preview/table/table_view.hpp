// The quick preview's table body (a column view over the first rows of a table file), and the
// row object that the table and archive lists keep their records in.
#pragma once

#include <gtk/gtk.h>

#include <variant>

#include "tw-core/entry/item_facts.hpp"
#include "tw-core/preview/table_text.hpp"

G_BEGIN_DECLS
#define TW_TYPE_PREVIEW_ROW (tw_preview_row_get_type())
G_DECLARE_FINAL_TYPE(TwPreviewRow, tw_preview_row, TW, PREVIEW_ROW, GObject)
G_END_DECLS

namespace tw {

using PreviewRecord = std::variant<TableRow, ArchiveEntry>;

// A new row object owning its record.
[[nodiscard]] TwPreviewRow* preview_row_new(PreviewRecord record);
[[nodiscard]] const PreviewRecord& preview_row_record(TwPreviewRow* row);
// The row object of a list item, or null when it holds none.
[[nodiscard]] TwPreviewRow* list_item_row(GtkListItem* item);

// The child in a scrolled window that expands both ways.
[[nodiscard]] GtkWidget* expanding_scroller(GtkWidget* child);
// A scrolled column view with one column per table column, titled A, B ...
[[nodiscard]] GtkWidget* build_table_view(TablePreview preview);
// A label's cell: start-aligned, ellipsized at its end, at most 40 characters wide.
void table_cell_setup(GtkListItem* item);
// The row's cell at the column, or the empty text.
void table_cell_bind(GtkListItem* item, guint column);

}  // namespace tw
