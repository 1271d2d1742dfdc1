/*
 * Paints a single texture as a rounded tile that is always filled, cropping what does not fit.
 * Setting a thumbnail, showing the sharp picture and clearing all go through one replace step,
 * which swaps the owned texture, records whether it is sharp and asks for a redraw. The snapshot
 * then reads that state; until a texture is set it draws nothing.
 */
#include "tw-app/gallery/gallery_picture.hpp"

#include <cmath>
#include <cstdint>

struct _TwGalleryPicture {
  GtkWidget parent_instance;
  GdkTexture* texture;  // owned
  gboolean sharp;
};

G_DEFINE_FINAL_TYPE(TwGalleryPicture, tw_gallery_picture, GTK_TYPE_WIDGET)

namespace {

constexpr float kCornerRadius = 4.0f;

void replace(TwGalleryPicture* self, GdkTexture* texture, bool sharp) {
  // The new reference is taken before the old one is dropped, so passing the texture already shown
  // cannot free it.
  if (texture != nullptr) g_object_ref(texture);
  g_clear_object(&self->texture);
  self->texture = texture;
  self->sharp = sharp;
  gtk_widget_queue_draw(GTK_WIDGET(self));
}

std::int64_t pixels_of(GdkTexture* texture) {
  // Multiplied in 64 bits, as the product of two int sizes may not fit an int.
  return std::int64_t(gdk_texture_get_width(texture)) * std::int64_t(gdk_texture_get_height(texture));
}

}  // namespace

static void tw_gallery_picture_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto* self = TW_GALLERY_PICTURE(widget);
  const double w = gtk_widget_get_width(widget), h = gtk_widget_get_height(widget);
  if (self->texture == nullptr || w <= 0 || h <= 0) return;
  const double scale = gtk_widget_get_scale_factor(widget);
  const double tw = gdk_texture_get_width(self->texture), th = gdk_texture_get_height(self->texture);
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
  GskRoundedRect clip;
  gsk_rounded_rect_init_from_rect(&clip, &bounds, kCornerRadius);
  gtk_snapshot_push_rounded_clip(snapshot, &clip);
  graphene_rect_t area = bounds;
  // Compared in device pixels: a 400 x 400 texture on a 200 x 200 tile at scale 2 matches and
  // fills the bounds exactly, with no resampling offset.
  if (std::abs(tw - w * scale) >= 0.5 || std::abs(th - h * scale) >= 0.5) {
    // Scaled to cover the tile, centred and cropped.
    double factor = std::max(w / tw, h / th);
    if (std::isnan(w / tw)) factor = h / th;
    // The larger factor covers both sides: a 400 x 200 texture on a 100 x 100 tile gets 0.5, is
    // drawn 200 x 100 from x = -50, and the clip cuts 50 off each side.
    area = GRAPHENE_RECT_INIT(float((w - tw * factor) / 2), float((h - th * factor) / 2), float(tw * factor),
                              float(th * factor));
  }
  gtk_snapshot_append_texture(snapshot, self->texture, &area);
  gtk_snapshot_pop(snapshot);
}

static void tw_gallery_picture_dispose(GObject* object) {
  g_clear_object(&TW_GALLERY_PICTURE(object)->texture);
  G_OBJECT_CLASS(tw_gallery_picture_parent_class)->dispose(object);
}

static void tw_gallery_picture_init(TwGalleryPicture* self) {
  self->texture = nullptr;
  self->sharp = FALSE;
  gtk_widget_set_can_target(GTK_WIDGET(self), TRUE);
}

static void tw_gallery_picture_class_init(TwGalleryPictureClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_gallery_picture_dispose;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->snapshot = tw_gallery_picture_snapshot;
  gtk_widget_class_set_css_name(widget, "picture");
}

namespace tw::gallery_picture {

TwGalleryPicture* create() { return static_cast<TwGalleryPicture*>(g_object_new(TW_TYPE_GALLERY_PICTURE, nullptr)); }

void set_thumbnail(TwGalleryPicture* picture, GdkTexture* texture) {
  // A null texture leaves the present picture standing; emptying it takes clear().
  if (texture == nullptr || picture->sharp) return;
  // A smaller thumbnail never replaces a larger one.
  if (picture->texture != nullptr && pixels_of(picture->texture) > pixels_of(texture)) return;
  replace(picture, texture, false);
}

void show_sharp(TwGalleryPicture* picture, GdkTexture* texture) { replace(picture, texture, true); }

// Also drops the sharp mark, without which later thumbnails would be refused.
void clear(TwGalleryPicture* picture) { replace(picture, nullptr, false); }

// Borrowed: the picture keeps the reference, and the result is null when nothing is set.
GdkTexture* texture(TwGalleryPicture* picture) { return picture->texture; }

bool is_sharp(TwGalleryPicture* picture) { return picture->sharp != FALSE; }

}  // namespace tw::gallery_picture
