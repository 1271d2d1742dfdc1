/*
 * Defines a widget that holds one picture, lets a bin layout give it the tile's area and cuts it
 * off at the tile's bounds; the picture is made with the tile and let go in dispose.
 */
#include "tw-app/gallery/gallery_tile.hpp"

struct _TwGalleryTile {
  GtkWidget parent_instance;
  TwGalleryPicture* picture;  // the only child
};

G_DEFINE_FINAL_TYPE(TwGalleryTile, tw_gallery_tile, GTK_TYPE_WIDGET)

static void tw_gallery_tile_init(TwGalleryTile* self) {
  self->picture = tw::gallery_picture::create();
  gtk_widget_set_parent(GTK_WIDGET(self->picture), GTK_WIDGET(self));
  gtk_widget_add_css_class(GTK_WIDGET(self), "gallery-tile");
  gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

static void tw_gallery_tile_dispose(GObject* object) {
  auto* self = TW_GALLERY_TILE(object);
  // Dispose can run more than once, hence the null check and the reset. GTK expects children to be
  // unparented before their parent is finalized.
  if (self->picture != nullptr) gtk_widget_unparent(GTK_WIDGET(self->picture));
  self->picture = nullptr;
  G_OBJECT_CLASS(tw_gallery_tile_parent_class)->dispose(object);
}

static void tw_gallery_tile_class_init(TwGalleryTileClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_gallery_tile_dispose;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  gtk_widget_class_set_layout_manager_type(widget, GTK_TYPE_BIN_LAYOUT);
  gtk_widget_class_set_css_name(widget, "child");
  gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GRID_CELL);
}

namespace tw::gallery_tile {

TwGalleryTile* create() { return static_cast<TwGalleryTile*>(g_object_new(TW_TYPE_GALLERY_TILE, nullptr)); }

// Borrowed from the tile, and null once the tile is disposed.
TwGalleryPicture* picture(TwGalleryTile* tile) { return tile->picture; }

}  // namespace tw::gallery_tile
