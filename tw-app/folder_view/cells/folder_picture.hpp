// TwFolderPicture: the picture a user chose for a folder, drawn over the folder art in a box of
// 20/32 by 16/32 of the icon, covering the box and clipped to it.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_FOLDER_PICTURE (tw_folder_picture_get_type())
G_DECLARE_FINAL_TYPE(TwFolderPicture, tw_folder_picture, TW, FOLDER_PICTURE, GtkWidget)
G_END_DECLS

namespace tw {

class FolderPicture {
 public:
  [[nodiscard]] static TwFolderPicture* create();
  // Visible exactly while it has a texture.
  static void set_texture(TwFolderPicture* picture, GdkTexture* texture);
  [[nodiscard]] static GdkTexture* texture(TwFolderPicture* picture);
  // Sizes the box for a folder icon of `pixels` square.
  static void set_icon_size(TwFolderPicture* picture, int pixels);
  // The rectangle the texture is drawn into inside a box (it covers the box, centred).
  [[nodiscard]] static graphene_rect_t cover_rect(float box_width, float box_height, float width, float height);
};

}  // namespace tw
