// The small spinning ring that stands in for a busy tab's icon: an arc of 108 degrees turning
// once every 1.1 s in the widget's CSS colour. The 30 frames are drawn in software at device
// pixels whenever size, scale or colour change; the animation only swaps textures. It stands
// still on frame 0 while unmapped or while the desktop turns animations off.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "tw-core/base/gobject.hpp"

G_BEGIN_DECLS
#define TW_TYPE_PROGRESS_RING (tw_progress_ring_get_type())
G_DECLARE_FINAL_TYPE(TwProgressRing, tw_progress_ring, TW, PROGRESS_RING, GtkWidget)
G_END_DECLS

namespace tw {

inline constexpr int kRingFrames = 30;
inline constexpr std::int64_t kRingTurnMicroseconds = 1'100'000;

// Colour packed as alpha, blue, green, red from the top byte down.
std::uint32_t pack_ring_colour(const GdkRGBA& colour);
// Device pixel size of a ring: ceil(scale * size), saturated; NaN gives 0.
int ring_pixel_size(double scale, int size);
// The frame shown `elapsed_us` after the turn started (negative counts as 0).
int ring_frame_at(std::int64_t elapsed_us);
// Frame `index` (0 .. 29) as N x N premultiplied R8G8B8A8 bytes, rows of 4N bytes.
std::vector<std::uint8_t> render_ring_frame(int index, int pixel_size, std::uint32_t colour);

class ProgressRing {
 public:
  static GType static_type();
  // A new ring (floating) of `size` logical pixels.
  static TwProgressRing* create(int size);
  static ProgressRing& of(TwProgressRing* ring);

  explicit ProgressRing(TwProgressRing* owner) : owner_(owner) {}
  ProgressRing(const ProgressRing&) = delete;
  ProgressRing& operator=(const ProgressRing&) = delete;

  void set_size(int size);
  int size() const { return size_; }

  const std::vector<Ref<GdkTexture>>& frames() const { return frames_; }
  int current_frame() const { return current_; }
  bool turning() const { return tick_id_ != 0; }
  bool rendered() const { return rendered_; }
  int rendered_pixel_size() const { return rendered_pixel_size_; }
  std::uint32_t rendered_colour() const { return rendered_colour_; }
  GtkPicture* picture() const { return picture_; }

 private:
  friend struct ProgressRingAccess;
  void show_frame(int index);
  void allocate(int width, int height);
  void update_animation();
  void stop_tick();
  std::uint32_t css_colour() const;

  TwProgressRing* owner_;
  std::vector<Ref<GdkTexture>> frames_;
  GtkPicture* picture_ = nullptr;  // child, owned through the widget tree
  int current_ = 0;
  guint tick_id_ = 0;
  std::int64_t tick_start_ = -1;
  GtkSettings* settings_ = nullptr;  // watched, not owned
  gulong settings_handler_ = 0;
  int size_ = 16;
  bool rendered_ = false;
  int rendered_pixel_size_ = 0;
  std::uint32_t rendered_colour_ = 0;
};

}  // namespace tw
