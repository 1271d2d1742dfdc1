#include "tw-app/window/loading/empty_page.hpp"

#include "tw-core/i18n/catalogue.hpp"

namespace tw {

EmptyPage EmptyPage::create() {
  EmptyPage page;
  page.root = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 12));
  gtk_widget_add_css_class(GTK_WIDGET(page.root), "empty-state");
  gtk_widget_set_valign(GTK_WIDGET(page.root), GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(GTK_WIDGET(page.root), TRUE);
  page.icon = GTK_IMAGE(gtk_image_new());
  gtk_image_set_pixel_size(page.icon, 44);
  page.title = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_wrap(page.title, TRUE);
  gtk_label_set_justify(page.title, GTK_JUSTIFY_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(page.title), "title-2");
  page.message = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_wrap(page.message, TRUE);
  gtk_label_set_justify(page.message, GTK_JUSTIFY_CENTER);
  // A selection the user makes with the pointer is theirs: the page's clean-ups leave it.
  GtkGesture* press = gtk_gesture_click_new();
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double) {
                     GtkWidget* label = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                     gtk_widget_add_css_class(label, "selected-by-pointer");
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(page.message), GTK_EVENT_CONTROLLER(press));
  page.details = GTK_EXPANDER(gtk_expander_new(translate("Details").c_str()));
  GtkWidget* details_text = gtk_label_new(nullptr);
  gtk_label_set_selectable(GTK_LABEL(details_text), TRUE);
  gtk_label_set_wrap(GTK_LABEL(details_text), TRUE);
  gtk_label_set_xalign(GTK_LABEL(details_text), 0);
  gtk_expander_set_child(page.details, details_text);
  gtk_widget_set_halign(GTK_WIDGET(page.details), GTK_ALIGN_CENTER);
  page.retry = GTK_BUTTON(gtk_button_new_with_label(translate("Try again").c_str()));
  gtk_actionable_set_action_name(GTK_ACTIONABLE(page.retry), "win.refresh");
  gtk_widget_set_halign(GTK_WIDGET(page.retry), GTK_ALIGN_CENTER);
  for (GtkWidget* w : {GTK_WIDGET(page.icon), GTK_WIDGET(page.title), GTK_WIDGET(page.message),
                       GTK_WIDGET(page.details), GTK_WIDGET(page.retry)})
    gtk_box_append(page.root, w);
  gtk_widget_set_visible(GTK_WIDGET(page.details), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(page.retry), FALSE);
  return page;
}

}  // namespace tw
