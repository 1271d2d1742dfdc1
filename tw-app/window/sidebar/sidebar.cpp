#include "tw-app/window/sidebar/sidebar.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"

struct _TwSidebar {
  GtkWidget parent_instance;
  GtkListBox* list;
  GtkBox* folder_tree;
  unsigned icon_size;
};

G_DEFINE_FINAL_TYPE(TwSidebar, tw_sidebar, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_sidebar_init(TwSidebar* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_widget_set_vexpand(scroller, TRUE);
  self->list = GTK_LIST_BOX(gtk_list_box_new());
  gtk_widget_add_css_class(GTK_WIDGET(self->list), "navigation-sidebar");
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(self->list));
  gtk_widget_set_parent(scroller, widget);
  self->folder_tree = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(self->folder_tree), "folder-tree");
  gtk_widget_set_visible(GTK_WIDGET(self->folder_tree), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(self->folder_tree), widget);
}

static void tw_sidebar_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_sidebar_parent_class)->dispose(object);
}

static void tw_sidebar_class_init(TwSidebarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_sidebar_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "sidebar");
}

namespace tw {

GtkListBox* Sidebar::list(TwSidebar* sidebar) { return sidebar->list; }
GtkBox* Sidebar::folder_tree(TwSidebar* sidebar) { return sidebar->folder_tree; }
void Sidebar::set_layout_mode(TwSidebar* sidebar, unsigned icon_size) { sidebar->icon_size = icon_size; }
unsigned Sidebar::icon_size(TwSidebar* sidebar) { return sidebar->icon_size; }

}  // namespace tw
