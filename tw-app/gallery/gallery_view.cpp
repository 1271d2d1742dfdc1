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

GalleryView::GalleryView(GtkListItemFactory* factory) {
  scroller_ = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_policy(scroller_, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_add_css_class(GTK_WIDGET(scroller_), "gallery");
  grid_ = GTK_GRID_VIEW(gtk_grid_view_new(nullptr, factory));
  gtk_grid_view_set_max_columns(grid_, 32);
  gtk_widget_add_css_class(GTK_WIDGET(grid_), "gallery-canvas");
  gtk_widget_set_focusable(GTK_WIDGET(grid_), TRUE);
  gtk_scrolled_window_set_child(scroller_, GTK_WIDGET(grid_));
}

void GalleryView::set_tile_size(std::uint8_t icon_size) {
  const GalleryTileSize size = gallery_tile_size(icon_size);
  if (tile_size_) gtk_widget_remove_css_class(GTK_WIDGET(grid_), ("tiles-" + std::to_string(tile_size_->height)).c_str());
  tile_size_ = size;
  gtk_widget_add_css_class(GTK_WIDGET(grid_), ("tiles-" + std::to_string(size.height)).c_str());
}

void GalleryView::set_model(GtkSelectionModel* model) { gtk_grid_view_set_model(grid_, model); }

GtkSelectionModel* GalleryView::model() const { return gtk_grid_view_get_model(grid_); }

}  // namespace tw
