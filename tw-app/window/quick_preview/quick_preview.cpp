#include "tw-app/window/quick_preview/quick_preview.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"
#include <string>

struct _TwQuickPreviewLayer {
  GtkWidget parent_instance;
  GtkLabel* title;
  GtkLabel* subtitle;
  GtkButton* open;
  GtkButton* close;
  GtkStack* body;
  GtkBox* room;
};

G_DEFINE_FINAL_TYPE(TwQuickPreviewLayer, tw_quick_preview_layer, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_quick_preview_layer_init(TwQuickPreviewLayer* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  GtkWidget* head = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  self->title = GTK_LABEL(gtk_label_new(""));
  self->subtitle = GTK_LABEL(gtk_label_new(""));
  const std::string open = tw::translate("Open");
  const std::string close = tw::translate("Close");
  self->open = GTK_BUTTON(gtk_button_new_with_label(open.c_str()));
  self->close = GTK_BUTTON(gtk_button_new_with_label(close.c_str()));
  gtk_box_append(GTK_BOX(head), GTK_WIDGET(self->title));
  gtk_box_append(GTK_BOX(head), GTK_WIDGET(self->subtitle));
  gtk_box_append(GTK_BOX(head), GTK_WIDGET(self->open));
  gtk_box_append(GTK_BOX(head), GTK_WIDGET(self->close));
  gtk_widget_set_parent(head, widget);
  self->room = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  self->body = GTK_STACK(gtk_stack_new());
  gtk_box_append(self->room, GTK_WIDGET(self->body));
  gtk_widget_set_parent(GTK_WIDGET(self->room), widget);
  gtk_widget_set_visible(widget, FALSE);
}

static void tw_quick_preview_layer_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_quick_preview_layer_parent_class)->dispose(object);
}

static void tw_quick_preview_layer_class_init(TwQuickPreviewLayerClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_quick_preview_layer_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "quickpreview");
}

namespace tw {

QuickPreview QuickPreview::build(GtkOverlay* overlay) {
  auto* layer = TW_QUICK_PREVIEW_LAYER(g_object_new(TW_TYPE_QUICK_PREVIEW_LAYER, nullptr));
  gtk_overlay_add_overlay(overlay, GTK_WIDGET(layer));
  return QuickPreview{layer, layer->title, layer->subtitle, layer->open, layer->close, layer->body, layer->room};
}

void QuickPreview::close_layer() const { gtk_widget_set_visible(GTK_WIDGET(layer), FALSE); }

bool QuickPreview::shown() const { return gtk_widget_get_visible(GTK_WIDGET(layer)); }

}  // namespace tw
