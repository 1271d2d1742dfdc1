// The photo gallery of a pane: tiles of the pane's items in a scrolled grid, at one of four
// tile sizes.
// Hook: the photo gallery will own its view (rows by date, justified tiles, its own selection
// and focused tile); this is the least form the folder pane needs: a page with a focusable
// canvas, its scroller, its tile size and the model it shows.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace tw {

// The four named icon sizes the gallery snaps to: small 0, medium 5, large 9, extra large 13.
struct GalleryTileSize {
  std::uint8_t icon_size = 5;
  int height = 160;
  friend bool operator==(const GalleryTileSize&, const GalleryTileSize&) = default;
};
// The named size nearest by pixels (extra large, large, medium, small: the earlier wins a
// tie), with tile heights 100, 160, 240 and 320. An index above 13 is a program fault.
[[nodiscard]] GalleryTileSize gallery_tile_size(std::uint8_t icon_size);

class GalleryView {
 public:
  // The factory draws one tile; the view takes it over.
  explicit GalleryView(GtkListItemFactory* factory);
  GalleryView(const GalleryView&) = delete;
  GalleryView& operator=(const GalleryView&) = delete;

  // The page for the pane's stack (owned by whoever adds it).
  [[nodiscard]] GtkWidget* root() const { return GTK_WIDGET(scroller_); }
  // The widget that takes the keyboard focus.
  [[nodiscard]] GtkWidget* canvas() const { return GTK_WIDGET(grid_); }
  [[nodiscard]] GtkScrolledWindow* scroller() const { return scroller_; }
  [[nodiscard]] std::optional<GalleryTileSize> tile_size() const { return tile_size_; }
  void set_tile_size(std::uint8_t icon_size);
  void set_model(GtkSelectionModel* model);
  [[nodiscard]] GtkSelectionModel* model() const;

 private:
  GtkScrolledWindow* scroller_;
  GtkGridView* grid_;
  std::optional<GalleryTileSize> tile_size_;
};

}  // namespace tw
