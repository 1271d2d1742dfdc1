/*
 * Decides the at-top test once, from the two virtual values that canvases supply.
 */
#include "tw-app/gallery/gallery_canvas.hpp"

namespace tw {

bool GalleryCanvas::at_top() {
  GtkAdjustment* adjustment = vertical_adjustment();
  if (adjustment == nullptr) return true;
  return gtk_adjustment_get_value(adjustment) + top_offset() < 1.0;
}

}  // namespace tw
