#include "tw-app/folder_view/cells/item_lines.hpp"

#include "tw-app/folder_view/columns.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

GtkWidget* dim_label() {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_widget_add_css_class(label, "cell-dim");
  return label;
}

void set_line(GtkWidget* label, const std::string& text) {
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  gtk_widget_set_visible(label, !text.empty());
}

}  // namespace

ItemLines build_item_lines(GtkBox* cell, GtkWidget* name_label, bool content) {
  ItemLines lines;
  lines.content = content;
  lines.lines_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(lines.lines_box, "item-lines");
  gtk_widget_set_valign(lines.lines_box, GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(lines.lines_box, TRUE);
  g_object_ref(name_label);
  gtk_box_remove(cell, name_label);
  gtk_label_set_xalign(GTK_LABEL(name_label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(name_label), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(name_label), TRUE);
  gtk_box_append(GTK_BOX(lines.lines_box), name_label);
  g_object_unref(name_label);
  lines.type_value = dim_label();
  gtk_box_append(GTK_BOX(lines.lines_box), lines.type_value);
  gtk_box_append(cell, lines.lines_box);
  lines.size_value = dim_label();
  if (!content) {
    gtk_box_append(GTK_BOX(lines.lines_box), lines.size_value);
    return lines;
  }
  lines.facts_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(lines.facts_box, "item-properties");
  gtk_widget_set_valign(lines.facts_box, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(lines.facts_box, 120, -1);
  gtk_box_append(GTK_BOX(lines.facts_box), lines.size_value);
  gtk_box_append(cell, lines.facts_box);
  lines.times_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(lines.times_box, "item-properties");
  gtk_widget_set_valign(lines.times_box, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(lines.times_box, 200, -1);
  lines.modified_value = dim_label();
  gtk_box_append(GTK_BOX(lines.times_box), lines.modified_value);
  gtk_box_append(cell, lines.times_box);
  return lines;
}

void fill_item_lines(const ItemLines& lines, TwFileItem* item) {
  const Entry& entry = file_item::entry(item).entry;
  set_line(lines.type_value, entry.type_label);
  std::string size = entry.is_dir ? std::string() : item_column_text(Column::Size, item, false, false);
  if (lines.content && !size.empty()) size = translate_format("Size: {size}", {{"size", size}});
  set_line(lines.size_value, size);
  if (lines.modified_value != nullptr) {
    std::string date = entry.modified
                           ? translate_format("Date modified: {date}", {{"date", format_local_timestamp(entry.modified)}})
                           : std::string();
    set_line(lines.modified_value, date);
  }
}

}  // namespace tw
