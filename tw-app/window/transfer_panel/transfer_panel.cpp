#include "tw-app/window/transfer_panel/transfer_panel.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"

struct _TwTransferPanel {
  GtkWidget parent_instance;
  GtkListBox* rows;
  GWeakRef window;
};

G_DEFINE_FINAL_TYPE(TwTransferPanel, tw_transfer_panel, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_transfer_panel_init(TwTransferPanel* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  self->rows = GTK_LIST_BOX(gtk_list_box_new());
  gtk_widget_set_parent(GTK_WIDGET(self->rows), widget);
  g_weak_ref_init(&self->window, nullptr);
  gtk_widget_set_visible(widget, FALSE);
}

static void tw_transfer_panel_dispose(GObject* object) {
  g_weak_ref_set(&TW_TRANSFER_PANEL(object)->window, nullptr);
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_transfer_panel_parent_class)->dispose(object);
}

static void tw_transfer_panel_class_init(TwTransferPanelClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_transfer_panel_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "transferpanel");
}

namespace tw {

TwTransferPanel* TransferPanel::create(GtkWindow* window) {
  auto* panel = TW_TRANSFER_PANEL(g_object_new(TW_TYPE_TRANSFER_PANEL, nullptr));
  g_weak_ref_set(&panel->window, window);
  return panel;
}

GtkWindow* TransferPanel::window(TwTransferPanel* panel) {
  return static_cast<GtkWindow*>(g_weak_ref_get(&panel->window));
}

GtkListBox* TransferPanel::rows(TwTransferPanel* panel) { return panel->rows; }

bool TransferPanel::shows_action(TwTransferPanel* panel) {
  return gtk_widget_get_first_child(GTK_WIDGET(panel->rows)) != nullptr;
}

}  // namespace tw
