#include "tw-app/window/details_pane/details_pane.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"

struct _TwDetailsPane {
  GtkWidget parent_instance;
  TwResizerControl* resizer;
  GtkStack* pages;
  bool preview_mode;
};

G_DEFINE_FINAL_TYPE(TwDetailsPane, tw_details_pane, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_details_pane_init(TwDetailsPane* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  self->resizer = tw::ResizerControl::create();
  gtk_widget_set_visible(GTK_WIDGET(self->resizer), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(self->resizer), widget);
  self->pages = GTK_STACK(gtk_stack_new());
  gtk_widget_set_hexpand(GTK_WIDGET(self->pages), TRUE);
  gtk_stack_add_named(self->pages, gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "details");
  gtk_stack_add_named(self->pages, gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), "preview");
  gtk_widget_set_parent(GTK_WIDGET(self->pages), widget);
  gtk_widget_set_visible(widget, FALSE);
}

static void tw_details_pane_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_details_pane_parent_class)->dispose(object);
}

static void tw_details_pane_class_init(TwDetailsPaneClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_details_pane_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "detailspane");
}

namespace tw {

TwResizerControl* DetailsPane::resizer(TwDetailsPane* pane) { return pane->resizer; }

void DetailsPane::set_preview_mode(TwDetailsPane* pane, bool preview) {
  pane->preview_mode = preview;
  gtk_stack_set_visible_child_name(pane->pages, preview ? "preview" : "details");
}

bool DetailsPane::preview_mode(TwDetailsPane* pane) { return pane->preview_mode; }

}  // namespace tw
