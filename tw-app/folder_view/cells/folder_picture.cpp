/*
 * Implements a widget that owns at most one texture and paints it over its whole box.
 * `set_icon_size` fixes the box that measuring reports, `set_texture` swaps the texture and ties
 * the widget's visibility to it, and drawing asks `cover_rect` where the texture goes. Setting,
 * reading and drawing the texture each hold the same `busy` flag, so none of them may run inside
 * another.
 */
#include "tw-app/folder_view/cells/folder_picture.hpp"

#include <cmath>

#include "tw-core/base/gobject.hpp"
#include "tw-core/base/saturate.hpp"

struct _TwFolderPicture {
  GtkWidget parent_instance;
  // An owned reference or null: `set_texture` takes it, dispose releases it.
  GdkTexture* texture;
  int width;
  int height;
  bool busy;  // a nested access to the texture is a program fault
};

G_DEFINE_FINAL_TYPE(TwFolderPicture, tw_folder_picture, GTK_TYPE_WIDGET)

namespace {

// Holds `busy` for one scope, so early returns release it too. A second guard on the same widget
// ends the process, since `g_error` aborts.
class TextureGuard {
 public:
  explicit TextureGuard(TwFolderPicture* p) : p_(p) {
    if (p_->busy) g_error("the folder picture's texture is not re-entrant");
    p_->busy = true;
  }
  ~TextureGuard() { p_->busy = false; }

 private:
  TwFolderPicture* p_;
};

}  // namespace

static void tw_folder_picture_init(TwFolderPicture* self) {
  self->texture = nullptr;
  self->width = 0;
  self->height = 0;
  self->busy = false;
  gtk_widget_set_visible(GTK_WIDGET(self), FALSE);
}

static void tw_folder_picture_dispose(GObject* object) {
  auto* self = TW_FOLDER_PICTURE(object);
  g_clear_object(&self->texture);
  G_OBJECT_CLASS(tw_folder_picture_parent_class)->dispose(object);
}

static void tw_folder_picture_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                                      int* minimum_baseline, int* natural_baseline) {
  auto* self = TW_FOLDER_PICTURE(widget);
  *minimum = *natural = orientation == GTK_ORIENTATION_HORIZONTAL ? self->width : self->height;
  *minimum_baseline = *natural_baseline = -1;
}

static void tw_folder_picture_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto* self = TW_FOLDER_PICTURE(widget);
  TextureGuard guard(self);
  if (self->texture == nullptr) return;
  float W = float(gtk_widget_get_width(widget)), H = float(gtk_widget_get_height(widget));
  float w = float(gdk_texture_get_width(self->texture)), h = float(gdk_texture_get_height(self->texture));
  // Leaves before the clip is pushed, so push and pop stay paired, and keeps zero sizes out of the
  // divisions in `cover_rect`.
  if (W < 1 || H < 1 || w < 1 || h < 1) return;
  graphene_rect_t clip = GRAPHENE_RECT_INIT(0, 0, W, H);
  gtk_snapshot_push_clip(snapshot, &clip);
  graphene_rect_t to = tw::FolderPicture::cover_rect(W, H, w, h);
  gtk_snapshot_append_scaled_texture(snapshot, self->texture, GSK_SCALING_FILTER_TRILINEAR, &to);
  gtk_snapshot_pop(snapshot);
}

static void tw_folder_picture_class_init(TwFolderPictureClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_folder_picture_dispose;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->measure = tw_folder_picture_measure;
  widget->snapshot = tw_folder_picture_snapshot;
  gtk_widget_class_set_css_name(widget, "folderpicture");
  gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

namespace tw {

TwFolderPicture* FolderPicture::create() {
  return TW_FOLDER_PICTURE(g_object_new(TW_TYPE_FOLDER_PICTURE, nullptr));
}

void FolderPicture::set_texture(TwFolderPicture* picture, GdkTexture* texture) {
  if (texture == nullptr && picture->texture == nullptr) return;
  {
    // The guard ends before the GTK calls below, so code they trigger may read the texture again.
    TextureGuard guard(picture);
    // Referenced before the old one is released: setting the texture already held could otherwise
    // free it.
    if (texture != nullptr) g_object_ref(texture);
    g_clear_object(&picture->texture);
    picture->texture = texture;
  }
  gtk_widget_set_visible(GTK_WIDGET(picture), texture != nullptr);
  gtk_widget_queue_draw(GTK_WIDGET(picture));
}

GdkTexture* FolderPicture::texture(TwFolderPicture* picture) {
  TextureGuard guard(picture);
  return picture->texture;
}

void FolderPicture::set_icon_size(TwFolderPicture* picture, int pixels) {
  // The icon is measured in 32nds: at 64 pixels `u` is 2, giving a 40 by 32 box with a top margin
  // of 18.
  float u = float(pixels) * 0.03125f;
  picture->width = saturated_round(20 * u);
  picture->height = saturated_round(16 * u);
  gtk_widget_set_margin_top(GTK_WIDGET(picture), saturated_round(9 * u));
  gtk_widget_set_halign(GTK_WIDGET(picture), GTK_ALIGN_CENTER);
  gtk_widget_set_valign(GTK_WIDGET(picture), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(picture), "folder-picture");
  gtk_widget_queue_resize(GTK_WIDGET(picture));
}

graphene_rect_t FolderPicture::cover_rect(float W, float H, float w, float h) {
  float sx = W / w, sy = H / h;
  // The larger ratio covers the box. A 400 by 200 texture in a 40 by 32 box has ratios 0.1 and
  // 0.16, so it is drawn 64 by 32 at x = -12 and the clip cuts 12 pixels from either side. A width
  // ratio of 0/0 is NaN, and the height ratio is then used.
  float scale = std::isnan(sx) ? sy : std::max(sx, sy);
  float dw = w * scale, dh = h * scale;
  return GRAPHENE_RECT_INIT((W - dw) / 2, (H - dh) / 2, dw, dh);
}

}  // namespace tw
