// The gallery's canvas (TwGalleryCanvas): the scrollable widget on which the photos stand as
// tiles in rows. It keeps the keyboard focus on itself and remembers the focused tile and the
// anchor of a range selection; the tiles are made only for the rows in sight. Its "activate"
// signal (a position) is a double click or Enter on a tile.
// Hook: the photo gallery will own its canvas (justified rows by date, pictures, the scrubber);
// this is the least form the folder pane's input and focus handling need.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tw-app/gallery/gallery_layout.hpp"

G_BEGIN_DECLS
#define TW_TYPE_GALLERY_CANVAS (tw_gallery_canvas_get_type())
G_DECLARE_FINAL_TYPE(TwGalleryCanvas, tw_gallery_canvas, TW, GALLERY_CANVAS, GtkWidget)
G_END_DECLS

namespace tw {

class CellOwners;

[[nodiscard]] bool is_gallery_canvas(GtkWidget* widget);

// The gallery view's activation of a tile: the canvas's "activate" signal.
void gallery_item_activated(TwGalleryCanvas* canvas, guint position);

namespace gallery_canvas {

// A floating widget; its tiles are registered with `owners` (when given) as cells of the pane.
[[nodiscard]] TwGalleryCanvas* create(std::shared_ptr<CellOwners> owners);

void set_model(TwGalleryCanvas* canvas, GtkSelectionModel* model);
[[nodiscard]] GtkSelectionModel* model(TwGalleryCanvas* canvas);
void set_tile_height(TwGalleryCanvas* canvas, int height);
[[nodiscard]] int tile_height(TwGalleryCanvas* canvas);
// The layout for the canvas's current width.
[[nodiscard]] TileGrid grid(TwGalleryCanvas* canvas);

// The focused tile and the anchor; a focused index at or past the item count is ignored.
[[nodiscard]] std::optional<guint> focus(TwGalleryCanvas* canvas);
void set_focus(TwGalleryCanvas* canvas, guint position);
[[nodiscard]] std::optional<guint> anchor(TwGalleryCanvas* canvas);
// Selects the tile alone; it becomes the anchor and the focused tile.
void select_only(TwGalleryCanvas* canvas, guint position);
// Selects from the anchor (the tile itself without one) to the tile, keeping the other
// selected tiles with `extend`; the anchor stays.
void select_range_to(TwGalleryCanvas* canvas, guint position, bool extend);
// From the focused tile (else the anchor, else the tile) to the tile, replacing the selection.
void extend_selection_to(TwGalleryCanvas* canvas, guint position);
// Unselects a selected tile or adds it to the selection; it becomes the anchor.
void toggle(TwGalleryCanvas* canvas, guint position);

// Scrolls as little as needed to show the tile (once the canvas has a width, if it has none).
void scroll_to_item(TwGalleryCanvas* canvas, guint position);
// The selected and focused looks of the live tiles follow the model and the focus again.
void refresh_tiles(TwGalleryCanvas* canvas);
// The tiles whose vertical centre lies in the visible part, in order.
[[nodiscard]] std::vector<guint> visible_items(TwGalleryCanvas* canvas);
// The tile under a point of the canvas (mirrored in right-to-left text).
[[nodiscard]] std::optional<guint> tile_at(TwGalleryCanvas* canvas, double x, double y);
// Where a tile stands in canvas coordinates, whether it is in sight or not.
[[nodiscard]] TileRect tile_bounds(TwGalleryCanvas* canvas, guint position);
// The tiles that meet a rectangle given in the canvas's scrolled coordinates (canvas x, canvas
// y plus the scroll value), mirrored in right-to-left text.
[[nodiscard]] std::vector<guint> tiles_meeting(TwGalleryCanvas* canvas, const TileRect& area);
// The live tile widget of a position, or null while it is out of sight.
[[nodiscard]] GtkWidget* tile_widget(TwGalleryCanvas* canvas, guint position);

// Input, as the canvas's own controllers deliver it.
void pressed(TwGalleryCanvas* canvas, int presses, double x, double y, GdkModifierType modifiers);
void released(TwGalleryCanvas* canvas);
void drop_pending_click(TwGalleryCanvas* canvas);
[[nodiscard]] bool key_pressed(TwGalleryCanvas* canvas, guint keyval, GdkModifierType modifiers);

}  // namespace gallery_canvas

}  // namespace tw
