/*
 * Implements a widget that lies over a window's content and keeps one card centred in itself.
 * Installing ties the three together: the layer becomes the card's parent, the overlay takes the
 * layer, and a weak reference remembers the content underneath. Opening and closing then switch
 * the content's input and the layer's visibility together, while each allocation sizes the card
 * anew through card_extent.
 */
#include "tw-app/window/quick_preview/layer/layer.hpp"

#include "tw-app/window/quick_preview/kinds.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"

struct _TwQuickPreviewLayer {
  GtkWidget parent_instance;
  // Held by pointer because GObject allocates the instance without running C++ constructors; init
  // creates it and finalize deletes it.
  tw::WeakObject<GtkWidget>* covered;
  GtkWidget* card;
};

G_DEFINE_FINAL_TYPE(TwQuickPreviewLayer, tw_quick_preview_layer, GTK_TYPE_WIDGET)

static void tw_quick_preview_layer_init(TwQuickPreviewLayer* self) {
  self->covered = new tw::WeakObject<GtkWidget>();
  self->card = nullptr;
  gtk_widget_set_visible(GTK_WIDGET(self), FALSE);
}

static void tw_quick_preview_layer_dispose(GObject* object) {
  auto* self = TW_QUICK_PREVIEW_LAYER(object);
  // Dispose can run more than once, so the pointer is cleared after the first unparent. GTK does
  // not unparent the children of a custom widget by itself.
  if (self->card != nullptr) {
    gtk_widget_unparent(self->card);
    self->card = nullptr;
  }
  G_OBJECT_CLASS(tw_quick_preview_layer_parent_class)->dispose(object);
}

static void tw_quick_preview_layer_finalize(GObject* object) {
  delete TW_QUICK_PREVIEW_LAYER(object)->covered;
  G_OBJECT_CLASS(tw_quick_preview_layer_parent_class)->finalize(object);
}

static void tw_quick_preview_layer_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                           int* natural, int* minimum_baseline, int* natural_baseline) {
  (void)widget;
  (void)orientation;
  (void)for_size;
  // The layer takes whatever the overlay gives it; the card fits itself inside.
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
}

static void tw_quick_preview_layer_size_allocate(GtkWidget* widget, int width, int height, int) {
  auto* self = TW_QUICK_PREVIEW_LAYER(widget);
  if (self->card == nullptr || !gtk_widget_get_visible(self->card)) return;
  int min_width = 0;
  // Width is settled first because the card's minimum height can depend on it. In a layer of 1200
  // by 800 whose card has small minimums, the card gets 960 by 640 at 120, 80.
  gtk_widget_measure(self->card, GTK_ORIENTATION_HORIZONTAL, -1, &min_width, nullptr, nullptr, nullptr);
  const int card_width = tw::card_extent(width, 820, min_width);
  int min_height = 0;
  gtk_widget_measure(self->card, GTK_ORIENTATION_VERTICAL, card_width, &min_height, nullptr, nullptr, nullptr);
  const int card_height = tw::card_extent(height, 620, min_height);
  const GtkAllocation box{(width - card_width) / 2, (height - card_height) / 2, card_width, card_height};
  gtk_widget_size_allocate(self->card, &box, -1);
}

static void tw_quick_preview_layer_class_init(TwQuickPreviewLayerClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_quick_preview_layer_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_quick_preview_layer_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->measure = tw_quick_preview_layer_measure;
  widget_class->size_allocate = tw_quick_preview_layer_size_allocate;
  gtk_widget_class_set_css_name(widget_class, "tw-quick-preview");
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_DIALOG);
}

namespace tw {

TwQuickPreviewLayer* QuickPreviewLayer::install(GtkOverlay* overlay, GtkWidget* card) {
  auto* layer = TW_QUICK_PREVIEW_LAYER(g_object_new(TW_TYPE_QUICK_PREVIEW_LAYER, nullptr));
  // The overlay needs its main child by now; one set later would not be blocked while the card is
  // open.
  if (GtkWidget* covered = gtk_overlay_get_child(overlay)) *layer->covered = WeakObject<GtkWidget>(covered);
  gtk_widget_set_parent(card, GTK_WIDGET(layer));
  layer->card = card;
  gtk_overlay_add_overlay(overlay, GTK_WIDGET(layer));
  return layer;
}

GtkWidget* QuickPreviewLayer::card(TwQuickPreviewLayer* layer) { return layer->card; }

void QuickPreviewLayer::set_open(TwQuickPreviewLayer* layer, bool open) {
  // The lock holds the content alive during the calls; if it is already gone, only the layer
  // changes. On closing, the content can take focus again before the layer hides.
  if (Ref<GtkWidget> covered = layer->covered->lock()) {
    gtk_widget_set_can_focus(covered.get(), !open);
    gtk_widget_set_can_target(covered.get(), !open);
  }
  gtk_widget_set_visible(GTK_WIDGET(layer), open);
}

bool QuickPreviewLayer::card_bounds(TwQuickPreviewLayer* layer, graphene_rect_t* bounds) {
  // With no card the rectangle is left untouched.
  return layer->card != nullptr && gtk_widget_compute_bounds(layer->card, GTK_WIDGET(layer), bounds);
}

}  // namespace tw
