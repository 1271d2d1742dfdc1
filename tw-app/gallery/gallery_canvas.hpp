// What the photo gallery's canvas tells the listing while the gallery fills.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace tw {

struct VisibleDates {
  std::optional<std::int64_t> first;  // the newest visible photo, at the top
  std::optional<std::int64_t> last;   // the oldest visible photo
};

class GalleryCanvas {
 public:
  virtual ~GalleryCanvas() = default;
  [[nodiscard]] virtual GtkAdjustment* vertical_adjustment() = 0;
  [[nodiscard]] virtual int top_offset() = 0;
  // Nothing when no rows are visible.
  [[nodiscard]] virtual std::optional<VisibleDates> visible_date_range() = 0;
  // Whether the photos laid out for the current width fill the visible height.
  [[nodiscard]] virtual bool fills_visible_height() = 0;
  // The loading state: a change drops the cached layout and queues one relayout.
  virtual void set_listing(bool on) = 0;
  // The anchored state: photos that arrive keep the rows in sight where they are.
  virtual void set_fresh(bool on) = 0;

  // The scroll value plus the top offset is below one pixel; no adjustment counts as at top.
  [[nodiscard]] bool at_top();
};

}  // namespace tw
