/*
 * Copies a toggle's active state into the accessible expanded state, once at setup and again on
 * every notify::active, so the two stay in step while the menu opens and closes.
 */
#include "tw-app/tooltip_guard/toggle_accessibility.hpp"

#include "tw-core/base/gobject.hpp"

namespace tw {

void set_accessible_label(GtkWidget* widget, const char* text) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
  GtkWidget* first = gtk_widget_get_first_child(widget);
  if (first != nullptr && GTK_IS_TOGGLE_BUTTON(first))
    gtk_accessible_update_property(GTK_ACCESSIBLE(first), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
}

void sync_toggle_accessibility(GtkMenuButton* button, const char* label) {
  if (label != nullptr) set_accessible_label(GTK_WIDGET(button), label);
  GtkWidget* first = gtk_widget_get_first_child(GTK_WIDGET(button));
  if (first == nullptr || !GTK_IS_TOGGLE_BUTTON(first)) return;
  // GTK accepts a new accessible role only before the widget's accessible is realized, so a
  // realized toggle keeps the role it has.
  if (!gtk_widget_get_realized(first) &&
      gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(first)) == GTK_ACCESSIBLE_ROLE_TOGGLE_BUTTON)
    g_object_set(first, "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
  auto follow = [](GtkToggleButton* toggle) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_HAS_POPUP, TRUE, -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_STATE_EXPANDED,
                                gtk_toggle_button_get_active(toggle), -1);
    // GtkToggleButton sets pressed itself when it changes, so this has to be cleared after each
    // change, not just once.
    gtk_accessible_reset_state(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_STATE_PRESSED);
  };
  follow(GTK_TOGGLE_BUTTON(first));
  connect(first, "notify::active", [follow](GtkToggleButton* toggle, GParamSpec*) { follow(toggle); })
      .release();
}

}  // namespace tw
