// The picture of a gallery tile (TwGalleryPicture): one texture, drawn to cover the tile inside
// rounded corners. A thumbnail gives way only to a larger one or to the sharp picture, and a
// sharp picture stays until the picture is cleared.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_GALLERY_PICTURE (tw_gallery_picture_get_type())
G_DECLARE_FINAL_TYPE(TwGalleryPicture, tw_gallery_picture, TW, GALLERY_PICTURE, GtkWidget)
G_END_DECLS

namespace tw::gallery_picture {

[[nodiscard]] TwGalleryPicture* create();  // floating
void set_thumbnail(TwGalleryPicture* picture, GdkTexture* texture);
void show_sharp(TwGalleryPicture* picture, GdkTexture* texture);
void clear(TwGalleryPicture* picture);
[[nodiscard]] GdkTexture* texture(TwGalleryPicture* picture);
[[nodiscard]] bool is_sharp(TwGalleryPicture* picture);

}  // namespace tw::gallery_picture
