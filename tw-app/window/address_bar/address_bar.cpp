#include "tw-app/window/address_bar/address_bar.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"

struct _TwAddressBar {
  GtkWidget parent_instance;
  GtkStack* pages;
  GtkBox* crumbs;
  GtkEntry* entry;
};

G_DEFINE_FINAL_TYPE(TwAddressBar, tw_address_bar, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_address_bar_init(TwAddressBar* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_set_hexpand(widget, TRUE);
  self->pages = GTK_STACK(gtk_stack_new());
  gtk_widget_set_hexpand(GTK_WIDGET(self->pages), TRUE);
  self->crumbs = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(self->crumbs), "crumbs");
  self->entry = GTK_ENTRY(gtk_entry_new());
  gtk_stack_add_named(self->pages, GTK_WIDGET(self->crumbs), "crumbs");
  gtk_stack_add_named(self->pages, GTK_WIDGET(self->entry), "entry");
  gtk_widget_set_parent(GTK_WIDGET(self->pages), widget);
  // Until the crumb strip has crumbs, the entry shows the address.
  gtk_stack_set_visible_child(self->pages, GTK_WIDGET(self->entry));
}

static void tw_address_bar_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_address_bar_parent_class)->dispose(object);
}

static void tw_address_bar_class_init(TwAddressBarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_address_bar_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "addressbar");
}

namespace tw {

GtkEntry* AddressBar::entry(TwAddressBar* bar) { return bar->entry; }
GtkBox* AddressBar::crumbs(TwAddressBar* bar) { return bar->crumbs; }

void AddressBar::set_editing(TwAddressBar* bar, bool editing) {
  gtk_stack_set_visible_child_name(bar->pages, editing ? "entry" : "crumbs");
  if (editing) gtk_widget_grab_focus(GTK_WIDGET(bar->entry));
}

bool AddressBar::is_editing(TwAddressBar* bar) {
  return gtk_stack_get_visible_child(bar->pages) == GTK_WIDGET(bar->entry) &&
         gtk_widget_has_focus(GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(bar->entry))));
}

void AddressBar::set_text(TwAddressBar* bar, const char* text) {
  gtk_editable_set_text(GTK_EDITABLE(bar->entry), text);
}

}  // namespace tw
