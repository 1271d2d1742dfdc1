/*
 * Turns a listing of an archive's entries into a widget: a count line above a two-column table.
 * Each entry is wrapped in a preview row and put in a list store, and the table's column factories
 * read it back from there when GTK binds a cell. Both columns share one setup step, which builds
 * the art and label that the bind steps then look up by position, so the setup and the lookup must
 * change together.
 */
#include "tw-app/window/quick_preview/archive/archive_list.hpp"

#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/window/quick_preview/table/table_view.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Runs before a cell is first bound, for the Size column too; the folder art is only a starting
// value that the name bind replaces.
void archive_row_setup(GtkSignalListItemFactory*, GObject* object, gpointer) {
  if (!GTK_IS_LIST_ITEM(object)) g_error("an archive row outside a list item");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  TwArtImage* art = ArtImage::create();
  ArtImage::set_art(art, art_code(ArtKind::PlainFolder), 16);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(art));
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  // Cutting in the middle keeps both the start of a long name and its extension readable.
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_box_append(GTK_BOX(box), label);
  gtk_list_item_set_child(GTK_LIST_ITEM(object), box);
}

// The cell's art and label, and its archive entry; false when the cell is not as set up.
bool archive_cell(GObject* object, TwArtImage** art, GtkLabel** label, const ArchiveEntry** entry) {
  if (!GTK_IS_LIST_ITEM(object)) g_error("an archive row outside a list item");
  GtkWidget* box = gtk_list_item_get_child(GTK_LIST_ITEM(object));
  GtkWidget* first = box != nullptr ? gtk_widget_get_first_child(box) : nullptr;
  GtkWidget* second = first != nullptr ? gtk_widget_get_next_sibling(first) : nullptr;
  if (first == nullptr || !TW_IS_ART_IMAGE(first) || second == nullptr || !GTK_IS_LABEL(second)) return false;
  *art = TW_ART_IMAGE(first);
  *label = GTK_LABEL(second);
  *entry = nullptr;
  if (TwPreviewRow* row = list_item_row(GTK_LIST_ITEM(object))) {
    *entry = std::get_if<ArchiveEntry>(&preview_row_record(row));
    // The store is filled from archive entries alone, so another record type is a programming
    // error and g_error aborts.
    if (*entry == nullptr) g_error("an archive row bound to another record");
  }
  return true;
}

void archive_name_bind(GtkSignalListItemFactory*, GObject* object, gpointer) {
  TwArtImage* art = nullptr;
  GtkLabel* label = nullptr;
  const ArchiveEntry* entry = nullptr;
  if (!archive_cell(object, &art, &label, &entry)) return;
  gtk_label_set_text(label, entry != nullptr ? entry->name.c_str() : "");
  if (entry == nullptr) return;
  // A member has only its name: its art is the name's, with the user's icon choice for it.
  gtk_widget_set_visible(GTK_WIDGET(art), TRUE);
  ArtImage::set_art(art, entry->folder ? art_code(ArtKind::PlainFolder) : art_for_name(entry->name), 16);
}

// A folder gets an empty text rather than a size of zero.
void archive_size_bind(GtkSignalListItemFactory*, GObject* object, gpointer) {
  TwArtImage* art = nullptr;
  GtkLabel* label = nullptr;
  const ArchiveEntry* entry = nullptr;
  if (!archive_cell(object, &art, &label, &entry)) return;
  // The shared setup gave this cell an art as well; hiding it leaves the size text alone in the
  // column.
  gtk_widget_set_visible(GTK_WIDGET(art), FALSE);
  const std::string size = entry != nullptr && !entry->folder ? format_value_with_unit(true, entry->size) : std::string();
  gtk_label_set_text(label, size.c_str());
}

// The column takes over the factory's reference, so it is not released here; the caller owns the
// returned column.
GtkColumnViewColumn* archive_column(const char* title, GCallback bind, bool expand) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(archive_row_setup), nullptr);
  g_signal_connect(factory, "bind", bind, nullptr);
  GtkColumnViewColumn* column = gtk_column_view_column_new(translate(title).c_str(), factory);
  gtk_column_view_column_set_expand(column, expand);
  gtk_column_view_column_set_resizable(column, TRUE);
  return column;
}

}  // namespace

std::string archive_count_text(std::size_t count, bool truncated) {
  // The plural form is chosen from the raw number, and the grouped digits go in afterwards: a
  // count of 1 gives "1 item" in English.
  std::string text = fill_placeholders(translate_plural("{count} item", "{count} items", count),
                                       {{"count", group_digits(number_style(), count)}});
  if (truncated) text += " \u00B7 " + translate("Only the first items are shown.");
  return text;
}

GtkWidget* archive_list_body(const ArchiveFolderListing& listing) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  // For a truncated listing this counts the entries listed, not all those in the archive.
  GtkWidget* count = gtk_label_new(archive_count_text(listing.entries.size(), listing.truncated).c_str());
  gtk_label_set_xalign(GTK_LABEL(count), 0);
  gtk_widget_add_css_class(count, "quick-preview-note");
  gtk_box_append(GTK_BOX(box), count);
  GListStore* store = g_list_store_new(TW_TYPE_PREVIEW_ROW);
  for (const ArchiveEntry& entry : listing.entries) {
    TwPreviewRow* row = preview_row_new(entry);
    g_list_store_append(store, row);
    // The store holds its own reference to the row.
    g_object_unref(row);
  }
  // The selection model takes over the store and the view takes over the model, so neither is
  // released here.
  GtkWidget* view = gtk_column_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(store))));
  gtk_column_view_set_show_row_separators(GTK_COLUMN_VIEW(view), FALSE);
  gtk_column_view_set_reorderable(GTK_COLUMN_VIEW(view), FALSE);
  gtk_widget_set_vexpand(view, TRUE);
  gtk_widget_add_css_class(view, "quick-preview-table");
  for (GtkColumnViewColumn* column : {archive_column("Name", G_CALLBACK(archive_name_bind), true),
                                      archive_column("Size", G_CALLBACK(archive_size_bind), false)}) {
    gtk_column_view_append_column(GTK_COLUMN_VIEW(view), column);
    // Appending takes a reference of its own, so the one from archive_column is dropped.
    g_object_unref(column);
  }
  gtk_box_append(GTK_BOX(box), expanding_scroller(view));
  return box;
}

}  // namespace tw
