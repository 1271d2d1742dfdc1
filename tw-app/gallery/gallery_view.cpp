#include "tw-app/gallery/gallery_view.hpp"

#include <array>
#include <cstdlib>
#include <string>

namespace tw {
namespace {

constexpr std::array<int, 14> kIconPixels = {16, 22, 28, 32, 40, 48, 56, 64, 80, 96, 128, 160, 192, 256};

struct Named {
  std::uint8_t index;
  int height;
};
// In the order that wins a tie.
constexpr std::array<Named, 4> kNamed = {Named{13, 320}, Named{9, 240}, Named{5, 160}, Named{0, 100}};

}  // namespace

GalleryTileSize gallery_tile_size(std::uint8_t icon_size) {
  if (icon_size >= kIconPixels.size()) g_error("an icon size index is at most 13");
  const int pixels = kIconPixels[icon_size];
  Named best = kNamed[0];
  int best_distance = std::abs(kIconPixels[best.index] - pixels);
  for (const Named& named : kNamed) {
    const int distance = std::abs(kIconPixels[named.index] - pixels);
    if (distance < best_distance) {
      best = named;
      best_distance = distance;
    }
  }
  return {best.index, best.height};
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

}  // namespace tw
