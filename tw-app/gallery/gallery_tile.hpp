// A gallery tile (TwGalleryTile): the widget that stands at a photo's place in the rows and holds
// its picture; the canvas binds it to photos and keeps its looks.
#pragma once

#include <gtk/gtk.h>

#include "tw-app/gallery/gallery_picture.hpp"

G_BEGIN_DECLS
#define TW_TYPE_GALLERY_TILE (tw_gallery_tile_get_type())
G_DECLARE_FINAL_TYPE(TwGalleryTile, tw_gallery_tile, TW, GALLERY_TILE, GtkWidget)
G_END_DECLS

namespace tw::gallery_tile {

[[nodiscard]] TwGalleryTile* create();  // floating, with its picture
[[nodiscard]] TwGalleryPicture* picture(TwGalleryTile* tile);

}  // namespace tw::gallery_tile
