// The gallery's timeline: the years of its photos where they begin in the scrolled content, a
// thumb at the scroll position, a pointer under the mouse and an arrow at each end. It knows no
// canvas: the gallery view gives it marks and the scroll fraction and turns its requests into
// scrolling.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/gallery/scrubber_layout.hpp"

G_BEGIN_DECLS
#define TW_TYPE_GALLERY_SCRUBBER (tw_gallery_scrubber_get_type())
G_DECLARE_FINAL_TYPE(TwGalleryScrubber, tw_gallery_scrubber, TW, GALLERY_SCRUBBER, GtkWidget)
G_END_DECLS

namespace tw {

class GalleryScrubber {
 public:
  static TwGalleryScrubber* create();
  static GalleryScrubber& of(TwGalleryScrubber* scrubber);

  explicit GalleryScrubber(TwGalleryScrubber* owner);

  // Equal marks only move the thumb; new ones rebuild the year labels.
  void set_marks(std::vector<ScrubberMark> marks, double fraction);
  [[nodiscard]] const std::vector<ScrubberMark>& marks() const { return marks_; }
  [[nodiscard]] std::optional<std::size_t> mark_at(double fraction) const { return scrubber_mark_at(marks_, fraction); }
  // Shows the pointer at a fraction of the track and reports the month there, or hides both.
  void hover(std::optional<double> fraction);

  std::function<void(double fraction)> on_seek;
  std::function<void(bool up)> on_step;
  std::function<void(std::optional<std::string> label, double y)> on_hover;

  [[nodiscard]] double scroll_fraction() const { return scroll_fraction_; }
  [[nodiscard]] bool pointer_shown() const { return pointer_shown_; }
  [[nodiscard]] const std::vector<GtkWidget*>& year_labels() const { return year_labels_; }
  [[nodiscard]] GtkWidget* track() const { return track_; }
  [[nodiscard]] GtkWidget* thumb() const { return thumb_; }
  [[nodiscard]] GtkWidget* up_arrow() const { return up_; }
  [[nodiscard]] GtkWidget* down_arrow() const { return down_; }

  // The widget's own measuring and allocation.
  void measure(GtkOrientation orientation, int* minimum, int* natural) const;
  void allocate(int width, int height);
  void unparent_all();

 private:
  void build();
  void seek_at(double y) const;
  [[nodiscard]] std::optional<double> pointer_y_at(double fraction) const;

  TwGalleryScrubber* owner_;
  std::vector<GtkWidget*> year_labels_;
  std::vector<ScrubberMark> marks_;
  bool pointer_shown_ = false;
  double pointer_y_ = 0;
  GtkWidget* up_ = nullptr;
  GtkWidget* down_ = nullptr;
  GtkWidget* track_ = nullptr;
  GtkWidget* thumb_ = nullptr;
  GtkWidget* pointer_ = nullptr;
  double scroll_fraction_ = 0;
  double drag_start_y_ = 0;
};

}  // namespace tw
