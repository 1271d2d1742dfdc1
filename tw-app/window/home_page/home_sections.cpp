/*
 * Looks up a home page section by css class among the page's direct children, then searches that
 * section's body for a flow box, walking the widget tree afresh on each call.
 */
#include "tw-app/window/home_page/home_sections.hpp"

namespace tw {
namespace {

const char* body_class(HomeSection section) {
  return section == HomeSection::QuickAccess ? "home-quick-body" : "home-files-body";
}

const char* folded_class(HomeSection section) {
  return section == HomeSection::QuickAccess ? "home-quick-folded" : "home-files-folded";
}

GtkFlowBox* first_usable_flow_box(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_FLOW_BOX(child)) {
      GtkWidget* parent = gtk_widget_get_parent(child);
      // The parent test reads only that widget's own visible flag, so a box that is hidden or not
      // yet mapped still counts while its parent is set visible.
      if (gtk_widget_is_drawable(child) || (parent != nullptr && gtk_widget_get_visible(parent)))
        return GTK_FLOW_BOX(child);
    }
    // A flow box that was passed over is searched too, before its next sibling.
    if (GtkFlowBox* inner = first_usable_flow_box(child)) return inner;
  }
  return nullptr;
}

}  // namespace

GtkWidget* home_page_section(GtkWidget* home, HomeSection section) {
  if (home == nullptr) return nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(home); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (gtk_widget_has_css_class(child, body_class(section))) return child;
  return nullptr;
}

GtkFlowBox* home_section_flow_box(GtkWidget* home, HomeSection section) {
  if (home == nullptr || gtk_widget_has_css_class(home, folded_class(section))) return nullptr;
  GtkWidget* body = home_page_section(home, section);
  return body != nullptr ? first_usable_flow_box(body) : nullptr;
}

}  // namespace tw
