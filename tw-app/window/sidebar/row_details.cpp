/*
 * Gives a row the tooltip for a shortened name and a drive its capacity bar. The tooltip is worked
 * out at each query from the label's current layout, so it follows a change of the pane's width.
 * The bar is built in the callback of a capacity query, and the name box is held weakly until then
 * because its row may be gone by that time.
 */
#include "tw-app/window/sidebar/row_details.hpp"

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/window/this_pc/capacity_queries.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/gio_node/item_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

std::optional<std::string> ellipsized_name_tooltip(GtkWidget* row) {
  for (GtkWidget* label : collect_descendant_labels(row)) {
    if (!gtk_widget_has_css_class(label, "name")) continue;
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    // The first "name" label settles the answer: when it fits, the search ends without looking at
    // later labels.
    if (layout == nullptr || !pango_layout_is_ellipsized(layout)) return std::nullopt;
    return std::string(gtk_label_get_text(GTK_LABEL(label)));
  }
  return std::nullopt;
}

gboolean sidebar_row_query_tooltip(GtkWidget* row, int, int, gboolean, GtkTooltip* tooltip, gpointer) {
  const std::optional<std::string> text = ellipsized_name_tooltip(row);
  if (!text) return FALSE;
  gtk_tooltip_set_text(tooltip, text->c_str());
  return TRUE;
}

GtkWidget* capacity_bar(std::uint64_t size, std::uint64_t free) {
  GtkWidget* bar = gtk_progress_bar_new();
  // Capping free at size keeps the unsigned subtraction from wrapping, and a size of 0 skips the
  // division. Size 100 with 5 free gives 0.95 and the "full" class; 150 free counts as 100 and
  // gives 0.
  const double fraction = size == 0 ? 0.0 : double(size - std::min(free, size)) / double(size);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), fraction);
  gtk_widget_add_css_class(bar, "capacity");
  if (fraction >= 0.9) gtk_widget_add_css_class(bar, "full");
  return bar;
}

std::string free_of_size_text(std::uint64_t free, std::uint64_t size) {
  return fill_placeholders(translate("{free} free of {size}"),
                           {{"free", format_size_compact(free)}, {"size", format_size_compact(size)}});
}

std::optional<FilesystemCapacity> filesystem_capacity_of_info(GFileInfo* info) {
  const std::optional<FilesystemSpace> space = filesystem_space(info);
  if (!space) return std::nullopt;
  return FilesystemCapacity{space->free, space->total};
}

void start_drive_capacity_load(GtkBox* name_box, const std::string& location) {
  query_capacity(location, [box = WeakObject<GtkBox>(name_box)](std::optional<FilesystemSpace> capacity) {
    // The strong reference keeps the box alive through the append. A failed query or a vanished
    // box adds nothing.
    Ref<GtkBox> alive = box.lock();
    if (!capacity || !alive) return;
    GtkWidget* bar = capacity_bar(capacity->total, capacity->free);
    const std::string description = free_of_size_text(capacity->free, capacity->total);
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
    gtk_box_append(alive.get(), bar);
  });
}

}  // namespace tw
