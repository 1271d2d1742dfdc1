#include "tw-app/gallery/gallery_view.hpp"

#include <algorithm>
#include <string>

#include "tw-app/folder_view/icon_size.hpp"

namespace tw {

GalleryTileSize gallery_tile_size(std::uint8_t icon_size) {
  if (icon_size > 13) g_error("an icon size index is at most 13");
  // The views' own snapping to the named sizes, and the gallery's row height for each.
  return {nearest_named_size(icon_size), gallery_row_height(icon_size)};
}

GalleryView::GalleryView(std::shared_ptr<CellOwners> owners) {
  scroller_ = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_policy(scroller_, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_add_css_class(GTK_WIDGET(scroller_), "gallery");
  canvas_ = gallery_canvas::create(std::move(owners));
  gtk_widget_add_css_class(GTK_WIDGET(canvas_), "gallery-canvas");
  gtk_scrolled_window_set_child(scroller_, GTK_WIDGET(canvas_));
}

void GalleryView::set_tile_size(std::uint8_t icon_size) {
  const GalleryTileSize size = gallery_tile_size(icon_size);
  GtkWidget* canvas = GTK_WIDGET(canvas_);
  if (tile_size_) gtk_widget_remove_css_class(canvas, ("tiles-" + std::to_string(tile_size_->height)).c_str());
  tile_size_ = size;
  gtk_widget_add_css_class(canvas, ("tiles-" + std::to_string(size.height)).c_str());
  gallery_canvas::set_tile_height(canvas_, size.height);
}

void GalleryView::set_model(GtkSelectionModel* model) { gallery_canvas::set_model(canvas_, model); }

GtkSelectionModel* GalleryView::model() const { return gallery_canvas::model(canvas_); }

void GalleryView::set_scrubber(double fraction) {
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scroller_);
  const double lower = gtk_adjustment_get_lower(adjustment);
  const double range = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment) - lower;
  gtk_adjustment_set_value(adjustment, lower + std::clamp(fraction, 0.0, 1.0) * std::max(range, 0.0));
}

}  // namespace tw
