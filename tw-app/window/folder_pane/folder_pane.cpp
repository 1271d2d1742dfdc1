#include "tw-app/window/folder_pane/folder_pane.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"

struct _TwFolderPane {
  GtkWidget parent_instance;
  GtkStack* views;
};

G_DEFINE_FINAL_TYPE(TwFolderPane, tw_folder_pane, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_folder_pane_init(TwFolderPane* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_vexpand(widget, TRUE);
  self->views = GTK_STACK(gtk_stack_new());
  gtk_widget_set_hexpand(GTK_WIDGET(self->views), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(self->views), TRUE);
  gtk_stack_add_named(self->views, gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "empty");
  gtk_widget_set_parent(GTK_WIDGET(self->views), widget);
}

static void tw_folder_pane_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_folder_pane_parent_class)->dispose(object);
}

static void tw_folder_pane_class_init(TwFolderPaneClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_folder_pane_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "folderpane");
}

namespace tw {

GtkStack* FolderPaneWidget::views(TwFolderPane* pane) { return pane->views; }

}  // namespace tw
