// The gallery's canvas (TwGalleryCanvas): the scrollable widget on which the photos stand as
// tiles in rows. It keeps the keyboard focus on itself and remembers the focused tile and the
// anchor of a range selection; the tiles are made only for the rows in sight. Its "activate"
// signal (a position) is a double click or Enter on a tile. The photos stand in justified rows
// laid out from their aspect ratios; while a gallery is read it can keep the rows in sight still.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tw-app/gallery/gallery_canvas.hpp"
#include "tw-core/gallery/justified_layout.hpp"

G_BEGIN_DECLS
#define TW_TYPE_GALLERY_CANVAS (tw_gallery_canvas_get_type())
G_DECLARE_FINAL_TYPE(TwGalleryCanvas, tw_gallery_canvas, TW, GALLERY_CANVAS, GtkWidget)
typedef struct _TwFileItem TwFileItem;
typedef struct _TwGalleryPicture TwGalleryPicture;
G_END_DECLS

namespace tw {

class CellOwners;
struct Entry;
struct PreviewPolicy;
struct ThumbnailRequest;

// Whether the photo's address, its target or its recent target is an SMB, device, server or
// cloud address; an address without a scheme is local.
[[nodiscard]] bool address_is_remote(const Entry& entry);
// The picture a tile asks for at `size` device pixels: the preview policy of the views, except
// that only a remote address as above counts as remote (a photo in the trash or among recent
// files is local), and a photo of unknown type asks for none.
[[nodiscard]] std::optional<ThumbnailRequest> gallery_picture_request(const PreviewPolicy& policy, const Entry& entry,
                                                                      std::uint32_t size);

// Width over height of a photo's pixel size; none when unknown or of height 0.
[[nodiscard]] std::optional<double> gallery_aspect_ratio(TwFileItem* item);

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
// The layout for the canvas's current width (empty while loading); good until the next change.
[[nodiscard]] const JustifiedLayout& layout(TwGalleryCanvas* canvas);
// While loading, the canvas is one pixel high and shows nothing, whatever the list holds.
void set_loading(TwGalleryCanvas* canvas, bool on);
[[nodiscard]] bool loading(TwGalleryCanvas* canvas);
// While anchored (and not loading), photos arriving before or after the rows in sight are laid
// out around them, and the rows in sight stay where they are on screen.
void set_anchored(TwGalleryCanvas* canvas, bool on);
// The rows in sight to keep while photos arrive, when anchored.
[[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> visible_rows(TwGalleryCanvas* canvas);
// The canvas as the listing road sees it; lives as long as the canvas.
[[nodiscard]] GalleryCanvas* listing(TwGalleryCanvas* canvas);
// Run once per main-loop turn after the layout or the viewport changed.
void add_listener(TwGalleryCanvas* canvas, std::function<void()> listener);
void schedule_sync(TwGalleryCanvas* canvas);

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

// Scrolls as little as needed to show the tile's row, its top first (once the canvas has a
// width, if it has none).
void scroll_to_item(TwGalleryCanvas* canvas, guint position);
// The selected and focused looks of the live tiles follow the model and the focus again.
void refresh_tiles(TwGalleryCanvas* canvas);
// The tiles of the rows whose vertical centre lies in the visible part, in order.
[[nodiscard]] std::vector<guint> visible_items(TwGalleryCanvas* canvas);
// The tile under a point of the canvas (mirrored in right-to-left text).
[[nodiscard]] std::optional<guint> tile_at(TwGalleryCanvas* canvas, double x, double y);
// Where a tile stands in canvas coordinates, whether it is in sight or not.
[[nodiscard]] TileRect tile_bounds(TwGalleryCanvas* canvas, guint position);
// The tiles that meet a rectangle given in the canvas's scrolled coordinates (canvas x, canvas
// y plus the scroll value), mirrored in right-to-left text.
[[nodiscard]] std::vector<guint> tiles_meeting(TwGalleryCanvas* canvas, double x, double y, double width,
                                             double height);
// Whether a live tile is shown and meets the visible part.
[[nodiscard]] bool tile_in_view(TwGalleryCanvas* canvas, GtkWidget* tile);
// The picture of the live tile of a position, or null while it is out of sight.
[[nodiscard]] TwGalleryPicture* tile_picture(TwGalleryCanvas* canvas, guint position);
// The live tile widget of a position, or null while it is out of sight.
[[nodiscard]] GtkWidget* tile_widget(TwGalleryCanvas* canvas, guint position);

// Input, as the canvas's own controllers deliver it.
void pressed(TwGalleryCanvas* canvas, int presses, double x, double y, GdkModifierType modifiers);
void released(TwGalleryCanvas* canvas);
void drop_pending_click(TwGalleryCanvas* canvas);
[[nodiscard]] bool key_pressed(TwGalleryCanvas* canvas, guint keyval, GdkModifierType modifiers);

}  // namespace gallery_canvas

}  // namespace tw
