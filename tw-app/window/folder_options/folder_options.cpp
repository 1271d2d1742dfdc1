/*
 * Makes the two check buttons of a two-choice option in label order, and finds a flow box's edge
 * child by turning "first" or "last" into an index.
 */
#include "tw-app/window/folder_options/folder_options.hpp"

#include <climits>
#include <string>

#include "tw-app/dialog/window.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

std::pair<GtkCheckButton*, GtkCheckButton*> append_option_pair(std::pair<std::string_view, std::string_view> labels,
                                                               GtkWidget* heading, GtkBox* box) {
  auto make = [&](std::string_view label) {
    GtkCheckButton* check = new_check_button(translate(std::string(label)));
    if (heading != nullptr) {
      gtk_widget_set_margin_start(GTK_WIDGET(check), 16);
      gtk_accessible_update_relation(GTK_ACCESSIBLE(check), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY, heading, nullptr, -1);
    }
    gtk_box_append(box, GTK_WIDGET(check));
    return check;
  };
  GtkCheckButton* first = make(labels.first);
  GtkCheckButton* second = make(labels.second);
  return {first, second};
}

Ref<GtkFlowBoxChild> flow_box_edge_child(GtkFlowBox* flow_box, bool last) {
  long index = 0;
  if (last) {
    long count = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(flow_box)); c != nullptr; c = gtk_widget_get_next_sibling(c))
      ++count;
    // GTK takes the index as an int, so the long is checked before the cast below. Three children
    // give index 2; an empty box would give -1, so it returns none here.
    if (count == 0 || count - 1 > INT_MAX) return {};
    index = count - 1;
  }
  return share(gtk_flow_box_get_child_at_index(flow_box, int(index)));
}

}  // namespace tw
