/*
 * Builds the cells and tiles of the drive page, and finds the record behind a selected home tile
 * so that its Properties can be opened.
 */
#include "tw-app/window/widget_helpers/widget_helpers.hpp"

namespace tw {

GtkLabel* new_pc_number_label(int width) {
  GtkLabel* label = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(label, TRUE);
  for (const char* name : {"pc-cell-text", "pc-cell", "pc-number"}) gtk_widget_add_css_class(GTK_WIDGET(label), name);
  gtk_label_set_xalign(label, 1.0f);
  // The width is a minimum and -1 leaves the height to the text; a number too long for its cell
  // ends in an ellipsis.
  gtk_widget_set_size_request(GTK_WIDGET(label), width, -1);
  return label;
}

GtkBox* pc_tile_box(GtkWidget* icon, GtkWidget* name, GtkBox* lines) {
  gtk_widget_set_valign(GTK_WIDGET(lines), GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(GTK_WIDGET(lines), TRUE);
  // Prepended, so lines that the caller has already put in the box stay below the name.
  gtk_box_prepend(lines, name);
  GtkBox* box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 7));
  gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);
  gtk_box_append(box, icon);
  gtk_box_append(box, GTK_WIDGET(lines));
  return box;
}

const HomePinTile* selected_home_tile(GtkFlowBox* flow_box, std::span<const HomePinTile> tiles) {
  GList* selected = gtk_flow_box_get_selected_children(flow_box);
  // The flow box lists its selection in child order: the first is the one that counts.
  GtkFlowBoxChild* first = nullptr;
  for (GList* l = selected; l != nullptr; l = l->next) {
    auto* child = GTK_FLOW_BOX_CHILD(l->data);
    // Compares positions instead of relying on the list's order: with children 4 and 2 selected, 2
    // wins.
    if (first == nullptr || gtk_flow_box_child_get_index(child) < gtk_flow_box_child_get_index(first)) first = child;
  }
  // Frees only the list; the children belong to the flow box.
  g_list_free(selected);
  if (first == nullptr) return nullptr;
  // The result points into the caller's tiles and is valid only as long as they are.
  for (const HomePinTile& tile : tiles)
    if (tile.child == first) return &tile;
  return nullptr;
}

bool home_tile_properties(GtkWidget* widget, std::span<const HomePinTile> tiles) {
  if (widget == nullptr || !GTK_IS_FLOW_BOX(widget)) return false;
  const HomePinTile* tile = selected_home_tile(GTK_FLOW_BOX(widget), tiles);
  if (tile == nullptr || tile->location.empty()) return false;
  // The action is looked up from the tile upward through its ancestors; the result is false when
  // none of them has it.
  return gtk_widget_activate_action(GTK_WIDGET(tile->child), "win.properties-of", "s", tile->location.c_str());
}

}  // namespace tw
