// The photo gallery of a pane: a heading that names the months on screen over the pane's photos
// in justified rows on a canvas in a scroller, at one of four row heights, with the canvas's own
// focused tile and range anchor over the pane's selection model.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/gallery/gallery_canvas_widget.hpp"
#include "tw-app/gallery/gallery_scrubber.hpp"

G_BEGIN_DECLS
// The gallery page itself: a vertical box of the heading and the scroller under its timeline.
#define TW_TYPE_GALLERY_VIEW (tw_gallery_view_get_type())
G_DECLARE_FINAL_TYPE(TwGalleryView, tw_gallery_view, TW, GALLERY_VIEW, GtkBox)
G_END_DECLS

namespace tw {

class CellOwners;

// The four named icon sizes the gallery snaps to: small 0, medium 5, large 9, extra large 13.
struct GalleryTileSize {
  std::uint8_t icon_size = 5;
  int height = 160;
  friend bool operator==(const GalleryTileSize&, const GalleryTileSize&) = default;
};
// The named size nearest by pixels (extra large, large, medium, small: the earlier wins a
// tie), with tile heights 100, 160, 240 and 320. An index above 13 is a program fault.
[[nodiscard]] GalleryTileSize gallery_tile_size(std::uint8_t icon_size);

// "%OB %Y" of a local date and time ("July 2024"), with the catalogue's month names.
[[nodiscard]] std::optional<std::string> format_month_year(GDateTime* local);
// The month text of a photo date (seconds since 1970) in local time; none without a date.
[[nodiscard]] std::optional<std::string> month_label(std::optional<std::int64_t> date);
// The heading over the gallery from the months of the first and the last photo on screen:
// one month alone, or "first – last".
[[nodiscard]] std::string gallery_heading_text(const std::optional<std::string>& first,
                                               const std::optional<std::string>& last);

// A row's place in the timeline: its fraction of the scrollable range and a photo date.
struct RowMark {
  double fraction = 0;
  std::optional<std::int64_t> date;
};
// The scrubber's marks of the row marks, in their order.
[[nodiscard]] std::vector<ScrubberMark> timeline_marks(const std::vector<RowMark>& rows);

class GalleryView {
 public:
  // The tiles are registered with the pane's cells.
  explicit GalleryView(std::shared_ptr<CellOwners> owners);
  GalleryView(const GalleryView&) = delete;
  GalleryView& operator=(const GalleryView&) = delete;

  // The page for the pane's stack (owned by whoever adds it).
  [[nodiscard]] GtkWidget* root() const { return root_; }
  [[nodiscard]] GtkLabel* heading() const { return heading_; }
  // The widget that takes the keyboard focus.
  [[nodiscard]] GtkWidget* canvas() const { return GTK_WIDGET(canvas_); }
  [[nodiscard]] TwGalleryCanvas* gallery_canvas() const { return canvas_; }
  [[nodiscard]] GtkScrolledWindow* scroller() const { return scroller_; }
  [[nodiscard]] std::optional<GalleryTileSize> tile_size() const { return tile_size_; }
  void set_tile_size(std::uint8_t icon_size);
  // Attaches a model, or detaches with null; either forgets the focused tile and the anchor.
  void set_model(GtkSelectionModel* model);
  [[nodiscard]] GtkSelectionModel* model() const;

  // The focused tile, when it is below the item count.
  [[nodiscard]] std::optional<guint> focused_tile() const { return gallery_canvas::focus(canvas_); }
  void set_focused_tile(guint position) { gallery_canvas::set_focus(canvas_, position); }
  [[nodiscard]] std::optional<guint> anchor() const { return gallery_canvas::anchor(canvas_); }
  // The tile alone is selected; it becomes the anchor and the focused tile.
  void select_only(guint position) { gallery_canvas::select_only(canvas_, position); }
  // Selects the range from the focused tile to this one, in place of the selection.
  void extend_selection_to(guint position) { gallery_canvas::extend_selection_to(canvas_, position); }
  void scroll_to(guint position) { gallery_canvas::scroll_to_item(canvas_, position); }
  void redraw_tiles() { gallery_canvas::refresh_tiles(canvas_); }
  [[nodiscard]] std::vector<guint> visible_tiles() const { return gallery_canvas::visible_items(canvas_); }
  // The timeline and its hovered month, made the first time the gallery has rows to scroll
  // through (null before).
  [[nodiscard]] TwGalleryScrubber* scrubber() const;
  [[nodiscard]] GtkLabel* hovered_month() const;
  [[nodiscard]] static TwGalleryScrubber* built_scrubber(GtkWidget* overlay);

 private:
  GtkWidget* root_;
  GtkLabel* heading_;
  GtkScrolledWindow* scroller_;
  TwGalleryCanvas* canvas_;
  GtkWidget* overlay_;
  std::optional<GalleryTileSize> tile_size_;
};

}  // namespace tw
