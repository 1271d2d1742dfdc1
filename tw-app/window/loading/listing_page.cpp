#include "tw-app/window/loading/listing_page.hpp"

#include "tw-app/folder_view/columns.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/grouping/grouping.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

struct ColumnSpec {
  Column column;
  const char* title;
  bool expand;
};

void on_setup(GtkSignalListItemFactory*, GObject* object, gpointer) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_list_item_set_child(GTK_LIST_ITEM(object), label);
}

void on_bind(GtkSignalListItemFactory*, GObject* object, gpointer data) {
  auto column = static_cast<Column>(GPOINTER_TO_UINT(data));
  GtkListItem* list_item = GTK_LIST_ITEM(object);
  auto* item = TW_FILE_ITEM(gtk_list_item_get_item(list_item));
  GtkLabel* label = GTK_LABEL(gtk_list_item_get_child(list_item));
  std::string text = column == Column::Name ? file_item::shown_name(item, true)
                                            : item_column_text(column, item, false, true);
  // A right-to-left override in a name cannot reorder what follows it.
  if (column == Column::Name) text = isolate_bidi_controls(text);
  gtk_label_set_text(label, text.c_str());
}

}  // namespace

GtkColumnView* listing_page_new(FolderModel& model) {
  GtkColumnView* view = GTK_COLUMN_VIEW(gtk_column_view_new(GTK_SELECTION_MODEL(g_object_ref(model.selection()))));
  const ColumnSpec specs[] = {{Column::Name, "Name", true},
                              {Column::Modified, "Date modified", false},
                              {Column::Type, "Type", false},
                              {Column::Size, "Size", false}};
  for (const ColumnSpec& spec : specs) {
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(on_setup), nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(on_bind), GUINT_TO_POINTER(static_cast<unsigned>(spec.column)));
    GtkColumnViewColumn* column = gtk_column_view_column_new(translate(spec.title).c_str(), factory);
    gtk_column_view_column_set_id(column, std::string(column_id(spec.column)).c_str());
    gtk_column_view_column_set_expand(column, spec.expand);
    gtk_column_view_column_set_resizable(column, TRUE);
    GtkSorter* sorter = column_sorter_new(spec.column);
    gtk_column_view_column_set_sorter(column, sorter);
    g_object_unref(sorter);
    gtk_column_view_append_column(view, column);
    g_object_unref(column);
  }
  model.attach_column_sorter(gtk_column_view_get_sorter(view));
  return view;
}

}  // namespace tw
