#include "tw-app/window/loading/empty_page.hpp"

#include "tw-app/window/loading/network_error.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

EmptyPage EmptyPage::create() {
  EmptyPage page;
  page.root = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 12));
  gtk_widget_add_css_class(GTK_WIDGET(page.root), "empty-note");
  gtk_widget_set_valign(GTK_WIDGET(page.root), GTK_ALIGN_CENTER);
  page.icon = GTK_IMAGE(gtk_image_new());
  gtk_image_set_pixel_size(page.icon, 64);
  page.title = GTK_LABEL(gtk_label_new(nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(page.title), "title-2");
  page.message = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_wrap(page.message, TRUE);
  gtk_label_set_justify(page.message, GTK_JUSTIFY_CENTER);
  page.details = GTK_EXPANDER(gtk_expander_new(translate("See details").c_str()));
  GtkWidget* details_text = gtk_label_new(nullptr);
  gtk_label_set_selectable(GTK_LABEL(details_text), TRUE);
  gtk_label_set_wrap(GTK_LABEL(details_text), TRUE);
  gtk_expander_set_child(page.details, details_text);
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

void EmptyPage::fill(std::string_view address, const ListingResult& outcome) {
  if (outcome) {
    gtk_image_set_from_icon_name(icon, "folder-symbolic");
    gtk_label_set_text(title, translate("This folder is empty.").c_str());
    gtk_label_set_text(message, "");
    gtk_widget_set_visible(GTK_WIDGET(details), FALSE);
    gtk_widget_set_visible(GTK_WIDGET(retry), FALSE);
    return;
  }
  // A cancelled listing is never a failure to show.
  if (outcome.error().kind == ActionError::Kind::Cancelled) return;
  const NotePageText text = note_page_failure_text(address, outcome.error());
  gtk_image_set_from_icon_name(icon, "dialog-warning-symbolic");
  gtk_label_set_text(title, std::string(address).c_str());
  gtk_label_set_text(message, text.message.c_str());
  gtk_label_set_text(GTK_LABEL(gtk_expander_get_child(details)), text.details.c_str());
  gtk_widget_set_visible(GTK_WIDGET(details), !text.details.empty());
  gtk_widget_set_visible(GTK_WIDGET(retry), TRUE);
}

}  // namespace tw
