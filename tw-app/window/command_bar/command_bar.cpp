#include "tw-app/window/command_bar/command_bar.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"
#include <string>

struct _TwCommandBar {
  GtkWidget parent_instance;
  GtkMenuButton* new_menu;
  GtkMenuButton* appearance;
  GtkImage* appearance_image;
  GtkLabel* appearance_label;
  GtkButton* update_button;
  GtkLabel* update_label;
};

G_DEFINE_FINAL_TYPE(TwCommandBar, tw_command_bar, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_command_bar_init(TwCommandBar* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  self->new_menu = GTK_MENU_BUTTON(gtk_menu_button_new());
  const std::string new_label = tw::translate("New");
  gtk_menu_button_set_label(self->new_menu, new_label.c_str());
  gtk_widget_add_css_class(GTK_WIDGET(self->new_menu), "new-menu");
  gtk_widget_set_parent(GTK_WIDGET(self->new_menu), widget);
  GtkWidget* spacer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(spacer, TRUE);
  gtk_widget_set_parent(spacer, widget);
  self->update_button = GTK_BUTTON(gtk_button_new());
  self->update_label = GTK_LABEL(gtk_label_new(""));
  gtk_button_set_child(self->update_button, GTK_WIDGET(self->update_label));
  gtk_widget_set_visible(GTK_WIDGET(self->update_button), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(self->update_button), widget);
  self->appearance = GTK_MENU_BUTTON(gtk_menu_button_new());
  GtkWidget* look = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  self->appearance_image = GTK_IMAGE(gtk_image_new());
  self->appearance_label = GTK_LABEL(gtk_label_new(""));
  gtk_box_append(GTK_BOX(look), GTK_WIDGET(self->appearance_image));
  gtk_box_append(GTK_BOX(look), GTK_WIDGET(self->appearance_label));
  gtk_menu_button_set_child(self->appearance, look);
  gtk_widget_add_css_class(GTK_WIDGET(self->appearance), "appearance");
  gtk_widget_set_parent(GTK_WIDGET(self->appearance), widget);
}

static void tw_command_bar_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_command_bar_parent_class)->dispose(object);
}

static void tw_command_bar_class_init(TwCommandBarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_command_bar_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "commandbar");
}

namespace tw {

GtkMenuButton* CommandBar::new_menu_button(TwCommandBar* bar) { return bar->new_menu; }
GtkMenuButton* CommandBar::appearance_button(TwCommandBar* bar) { return bar->appearance; }
GtkButton* CommandBar::update_button(TwCommandBar* bar) { return bar->update_button; }
GtkLabel* CommandBar::update_label(TwCommandBar* bar) { return bar->update_label; }
GtkPopover* CommandBar::menu_popover(TwCommandBar* bar) { return gtk_menu_button_get_popover(bar->new_menu); }

void CommandBar::set_appearance_look(TwCommandBar* bar, bool dark) {
  const std::string word = translate(dark ? "Dark" : "Light");
  gtk_image_set_from_icon_name(bar->appearance_image, dark ? "weather-clear-night-symbolic" : "weather-clear-symbolic");
  gtk_label_set_text(bar->appearance_label, word.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(bar->appearance), GTK_ACCESSIBLE_PROPERTY_LABEL, word.c_str(), -1);
  if (GtkWidget* toggle = gtk_widget_get_first_child(GTK_WIDGET(bar->appearance)))
    gtk_accessible_update_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_LABEL, word.c_str(), -1);
}

const char* CommandBar::appearance_text(TwCommandBar* bar) { return gtk_label_get_text(bar->appearance_label); }

}  // namespace tw
