// The ring of used and free space of a drive: filled clockwise from twelve o'clock in the used
// colour, the rest in the free colour, both from the stylesheet; painted into one texture.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tw-app/theme/swatch_colour.hpp"

G_BEGIN_DECLS
#define TW_TYPE_SPACE_RING (tw_space_ring_get_type())
G_DECLARE_FINAL_TYPE(TwSpaceRing, tw_space_ring, TW, SPACE_RING, GtkWidget)
G_END_DECLS

namespace tw {

// (total - free) / total, 0 for an empty total, never below 0.
[[nodiscard]] double used_space_fraction(std::uint64_t free, std::uint64_t total);

// S x S premultiplied RGBA bytes, 16 samples a pixel (a pixel wholly in one part of the ring takes
// that part's colour unsampled).
[[nodiscard]] std::vector<std::uint8_t> render_space_ring(int side, double used_fraction, Rgba8 used, Rgba8 free);

struct SpaceRingKey {
  double used_fraction = 0;
  int side = 0;
  Rgba8 used, free;
  friend bool operator==(const SpaceRingKey&, const SpaceRingKey&) = default;
};

class SpaceRing {
 public:
  // A new ring (floating) with the label as its accessible label.
  static TwSpaceRing* create(std::uint64_t free, std::uint64_t total, const std::string& label);
  static SpaceRing& of(TwSpaceRing* ring);

  explicit SpaceRing(TwSpaceRing* owner) : owner_(owner) {}

  [[nodiscard]] double used_fraction() const { return used_fraction_; }
  [[nodiscard]] GtkPicture* picture() const { return picture_; }
  [[nodiscard]] bool rendered() const { return rendered_; }
  [[nodiscard]] const SpaceRingKey& key() const { return key_; }

 private:
  friend struct SpaceRingAccess;
  void allocate(int width, int height);
  void check_colours();
  [[nodiscard]] std::pair<Rgba8, Rgba8> colours() const;

  TwSpaceRing* owner_;
  double used_fraction_ = 0;
  GtkPicture* picture_ = nullptr;
  GtkWidget* used_swatch_ = nullptr;
  GtkWidget* free_swatch_ = nullptr;
  bool rendered_ = false;
  SpaceRingKey key_;
  guint pending_repaint_ = 0;
};

}  // namespace tw
