/*
 * Turns a parsed table into a scrolling column view. Each TableRow is moved into a TwPreviewRow, a
 * GObject that lets C++ data live in a GListStore, and the column factories read the cells back
 * when a list item is bound. The record is a variant, so binding checks that it really holds a
 * table row.
 */
#include "tw-app/window/quick_preview/table/table_view.hpp"

#include "tw-core/base/gobject.hpp"

// GObject allocates this struct without running C++ constructors, so the record is held by
// pointer. The row owns it and deletes it in finalize.
struct _TwPreviewRow {
  GObject parent_instance;
  tw::PreviewRecord* record;
};

G_DEFINE_FINAL_TYPE(TwPreviewRow, tw_preview_row, G_TYPE_OBJECT)

static void tw_preview_row_init(TwPreviewRow* self) { self->record = nullptr; }

static void tw_preview_row_finalize(GObject* object) {
  delete TW_PREVIEW_ROW(object)->record;
  G_OBJECT_CLASS(tw_preview_row_parent_class)->finalize(object);
}

static void tw_preview_row_class_init(TwPreviewRowClass* klass) { G_OBJECT_CLASS(klass)->finalize = tw_preview_row_finalize; }

namespace tw {

// Returns a new reference that the caller must drop. This is where a row gets its record;
// preview_row_record relies on that and does not test for null.
TwPreviewRow* preview_row_new(PreviewRecord record) {
  auto* row = TW_PREVIEW_ROW(g_object_new(TW_TYPE_PREVIEW_ROW, nullptr));
  row->record = new PreviewRecord(std::move(record));
  return row;
}

const PreviewRecord& preview_row_record(TwPreviewRow* row) { return *row->record; }

TwPreviewRow* list_item_row(GtkListItem* item) {
  GObject* object = static_cast<GObject*>(gtk_list_item_get_item(item));
  return object != nullptr && TW_IS_PREVIEW_ROW(object) ? TW_PREVIEW_ROW(object) : nullptr;
}

void table_cell_setup(GtkListItem* item) {
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  // Limits the natural width to 40 characters, so one long cell cannot stretch its column.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
  gtk_list_item_set_child(item, label);
}

// Labels are reused as the view scrolls, so the text is set on every bind. A row with 3 cells
// shows an empty string at column index 4, which also clears the previous row's text.
void table_cell_bind(GtkListItem* item, guint column) {
  GtkWidget* label = gtk_list_item_get_child(item);
  if (label == nullptr || !GTK_IS_LABEL(label)) return;
  const char* text = "";
  if (TwPreviewRow* row = list_item_row(item)) {
    const auto* cells = std::get_if<TableRow>(&preview_row_record(row));
    if (cells == nullptr) g_error("a table cell bound to another record");
    if (column < cells->size()) text = (*cells)[column].c_str();
  }
  gtk_label_set_text(GTK_LABEL(label), text);
}

GtkWidget* expanding_scroller(GtkWidget* child) {
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), child);
  gtk_widget_set_hexpand(scroller, TRUE);
  gtk_widget_set_vexpand(scroller, TRUE);
  return scroller;
}

GtkWidget* build_table_view(TablePreview preview) {
  GListStore* store = g_list_store_new(TW_TYPE_PREVIEW_ROW);
  for (TableRow& row : preview.rows) {
    TwPreviewRow* object = preview_row_new(std::move(row));
    g_list_store_append(store, object);
    // The store took its own reference on append, so the one from creation is dropped.
    g_object_unref(object);
  }
  // The selection takes over the store and the view takes over the selection, so neither is
  // released here.
  GtkNoSelection* selection = gtk_no_selection_new(G_LIST_MODEL(store));
  GtkWidget* view = gtk_column_view_new(GTK_SELECTION_MODEL(selection));
  gtk_column_view_set_show_column_separators(GTK_COLUMN_VIEW(view), TRUE);
  gtk_column_view_set_show_row_separators(GTK_COLUMN_VIEW(view), TRUE);
  gtk_column_view_set_reorderable(GTK_COLUMN_VIEW(view), FALSE);
  gtk_widget_add_css_class(view, "quick-preview-table");
  // The column count comes from the preview, not from the rows, which may be shorter.
  for (std::size_t n = 0; n < preview.columns; ++n) {
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GObject* item, gpointer) {
                       if (!GTK_IS_LIST_ITEM(item)) g_error("a table cell outside a list item");
                       table_cell_setup(GTK_LIST_ITEM(item));
                     }),
                     nullptr);
    // The column index travels inside the user data pointer itself, so there is nothing to
    // allocate or free.
    g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GObject* item, gpointer column) {
                       if (!GTK_IS_LIST_ITEM(item)) g_error("a table cell outside a list item");
                       table_cell_bind(GTK_LIST_ITEM(item), GPOINTER_TO_UINT(column));
                     }),
                     GUINT_TO_POINTER(n));
    const std::string title = column_letters(n + 1);
    GtkColumnViewColumn* column = gtk_column_view_column_new(title.c_str(), factory);
    gtk_column_view_column_set_resizable(column, TRUE);
    // Only the last column takes the leftover width: with 3 columns, that is n = 2.
    gtk_column_view_column_set_expand(column, n + 1 == preview.columns);
    gtk_column_view_append_column(GTK_COLUMN_VIEW(view), column);
    g_object_unref(column);
  }
  return expanding_scroller(view);
}

}  // namespace tw
