#include "tw-app/properties/space_ring.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include "tw-core/base/gobject.hpp"

struct _TwSpaceRing {
  GtkWidget parent_instance;
  tw::SpaceRing* state;
  alignas(tw::SpaceRing) unsigned char storage[sizeof(tw::SpaceRing)];
};

G_DEFINE_FINAL_TYPE(TwSpaceRing, tw_space_ring, GTK_TYPE_WIDGET)

namespace tw {

double used_space_fraction(std::uint64_t free, std::uint64_t total) {
  if (total == 0) return 0;
  const std::uint64_t used = free > total ? 0 : total - free;
  return static_cast<double>(used) / static_cast<double>(total);
}

std::vector<std::uint8_t> render_space_ring(int side, double used_fraction, Rgba8 used, Rgba8 free) {
  if (side < 1) return {};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4, 0);
  const double c = side / 2.0, outer = c, inner = 0.56 * c;
  const double sweep = std::clamp(used_fraction, 0.0, 1.0) * 2 * std::numbers::pi;
  const double sin_sweep = std::sin(sweep), cos_sweep = std::cos(sweep);
  constexpr double kSamples[] = {0.125, 0.375, 0.625, 0.875};
  // Every sample lies within 0.375 * sqrt(2) (0.5303...) of its pixel's centre: a pixel whose
  // centre is farther than this from both circles and both edges of the used arc is one colour,
  // so it is not sampled.
  constexpr double kReach = 0.54;
  const double in_lo = std::max(0.0, inner - kReach), in_hi = inner + kReach, out_lo = outer - kReach,
               out_hi = outer + kReach;
  const auto premultiplied = [](Rgba8 colour) {
    const double a = colour.a / 255.0;
    const double sum[4] = {colour.r * a * 16, colour.g * a * 16, colour.b * a * 16, 255 * a * 16};
    std::array<std::uint8_t, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(std::round(sum[i] / 16), 0.0, 255.0));
    return out;
  };
  const auto used_bytes = premultiplied(used), free_bytes = premultiplied(free);
  // The samples' offsets from the centre, along a row or a column alike, and their squares.
  std::vector<double> offsets(static_cast<std::size_t>(side) * 4), squares(offsets.size());
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double offset = i + kSamples[j] - c;
      offsets[static_cast<std::size_t>(i) * 4 + j] = offset;
      squares[static_cast<std::size_t>(i) * 4 + j] = offset * offset;
    }
  }
  // A sample's distance and side of the arc's edges are compared squared and by half-planes; one
  // too close to a boundary to call that way is measured as a distance and an angle.
  const double in2 = inner * inner, out2 = outer * outer;
  constexpr double kMargin = 1e-9;
  const auto unsure_near = [&](double d2) {
    return (std::abs(d2 - in2) <= kMargin * in2) | (std::abs(d2 - out2) <= kMargin * out2);
  };
  const auto in_ring = [&](double dx, double dy) {
    const double d2 = dx * dx + dy * dy;
    if (!unsure_near(d2)) return d2 >= in2 && d2 <= out2;
    const double distance = std::hypot(dx, dy);
    return !(distance < inner || distance > outer);
  };
  const auto in_used_part = [&](double dx, double dy) {
    const double scale = std::abs(dx) + std::abs(dy), to_end = dx * cos_sweep + dy * sin_sweep;
    if (std::abs(dx) > kMargin * scale && std::abs(to_end) > kMargin * scale) {
      const bool first_half = dx > 0, before_end = to_end < 0;
      return sweep <= std::numbers::pi ? first_half && before_end : first_half || before_end;
    }
    double angle = std::atan2(dx, -dy);
    if (angle < 0) angle += 2 * std::numbers::pi;
    return angle < sweep;
  };
  // Summed sample by sample in the same order everywhere, for the same rounding.
  const auto add = [](double* sum, Rgba8 colour) {
    const double a = colour.a / 255.0;
    sum[0] += colour.r * a;
    sum[1] += colour.g * a;
    sum[2] += colour.b * a;
    sum[3] += 255 * a;
  };
  const auto store = [](const double* sum, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(std::round(sum[i] / 16), 0.0, 255.0));
  };
  const auto sampled = [&](int p, int k, std::uint8_t* out) {
    double sum[4] = {0, 0, 0, 0};
    for (double sy : kSamples) {
      for (double sx : kSamples) {
        const double dx = k + sx - c, dy = p + sy - c;
        if (in_ring(dx, dy)) add(sum, in_used_part(dx, dy) ? used : free);
      }
    }
    store(sum, out);
  };
  // The bytes of a pixel wholly in one part with so many of its samples on the ring, summed as a
  // sampled pixel's are; a pixel with all of them has the part's colour.
  std::array<std::array<std::uint8_t, 4>, 17> used_counts, free_counts;
  for (int inside = 0; inside < 16; ++inside) {
    double used_sum[4] = {0, 0, 0, 0}, free_sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < inside; ++i) {
      add(used_sum, used);
      add(free_sum, free);
    }
    store(used_sum, used_counts[inside].data());
    store(free_sum, free_counts[inside].data());
  }
  used_counts[16] = used_bytes;
  free_counts[16] = free_bytes;
  // Near a circle but clear of both edges of the arc every sample has the centre's colour: only
  // its distance decides. The samples are counted without branching (most such pixels are partly
  // covered, which no branch predicts); when one lies too close to a circle to call by its square,
  // the pixel is counted again the careful way.
  const auto radial = [&](int p, int k, bool in_used, std::uint8_t* out) {
    const double* row_squares = squares.data() + static_cast<std::size_t>(p) * 4;
    const double* column_squares = squares.data() + static_cast<std::size_t>(k) * 4;
    int inside = 0;
    bool unsure = false;
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) {
        const double d2 = column_squares[i] + row_squares[j];
        inside += int(d2 >= in2) & int(d2 <= out2);
        unsure |= unsure_near(d2);
      }
    }
    if (unsure) {
      inside = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) inside += in_ring(offsets[k * 4 + i], offsets[p * 4 + j]) ? 1 : 0;
    }
    std::copy_n((in_used ? used_counts : free_counts)[inside].data(), 4, out);
  };
  // Whether (dx, dy) lies within reach of the ray from the centre along the unit direction (ux, uy),
  // ahead of the centre.
  const auto near_ray = [](double dx, double dy, double ux, double uy) {
    return dx * ux + dy * uy > 0 && std::abs(dx * uy - dy * ux) <= kReach;
  };
  // The columns of a row where a pixel's centre can lie within reach of the line along (ux, uy)
  // through the centre, a column to spare on each side; every column when the line runs nearly
  // along the row.
  const auto near_line_columns = [&](double dy, double ux, double uy) -> std::pair<int, int> {
    if (std::abs(uy) < 1e-3) return {0, side - 1};
    double lo = (dy * ux - kReach) / uy, hi = (dy * ux + kReach) / uy;
    if (lo > hi) std::swap(lo, hi);
    return {static_cast<int>(std::floor(lo + c - 0.5)) - 1, static_cast<int>(std::ceil(hi + c - 0.5)) + 1};
  };
  std::uint8_t* const image = pixels.data();
  for (int p = 0; p < side; ++p) {
    // Only the columns the outer reach crosses on this row, a column to spare on each side.
    const double row = p + 0.5 - c, half = std::sqrt(std::max(0.0, out_hi * out_hi - row * row));
    const int first = std::max(0, static_cast<int>(std::floor(c - 0.5 - half)) - 1);
    const int last = std::min(side - 1, static_cast<int>(std::ceil(c - 0.5 + half)) + 1);
    const auto [top_from, top_to] = near_line_columns(row, 0, -1);
    const auto [end_from, end_to] = near_line_columns(row, sin_sweep, -cos_sweep);
    // The columns wholly inside the hole's reach on this row, a column to spare on each side, are
    // passed over; none when the row misses the hole.
    int hole_from = side, hole_to = -1;
    if (row * row < in_lo * in_lo) {
      const double hole = std::sqrt(in_lo * in_lo - row * row);
      hole_from = static_cast<int>(std::ceil(c - 0.5 - hole)) + 1;
      hole_to = static_cast<int>(std::floor(c - 0.5 + hole)) - 1;
    }
    for (int k = first; k <= last; ++k) {
      if (k == hole_from && hole_from <= hole_to) {
        k = hole_to;
        continue;
      }
      std::uint8_t* out = image + (static_cast<std::size_t>(p) * side + k) * 4;
      const double dx = k + 0.5 - c, dy = row, d2 = dx * dx + dy * dy;
      if (d2 > out_hi * out_hi || d2 < in_lo * in_lo) continue;
      // Behind the centre a ray is as far as the centre is; away from both lines no ray is near.
      const bool by_a_line = (k >= top_from && k <= top_to) || (k >= end_from && k <= end_to);
      if (d2 <= kReach * kReach ||
          (by_a_line && (near_ray(dx, dy, 0, -1) || near_ray(dx, dy, sin_sweep, -cos_sweep)))) {
        sampled(p, k, out);
        continue;
      }
      // Clear of both edges of the arc: the centre's side of them says which part it is in.
      const bool first_half = dx > 0, before_end = dx * cos_sweep + dy * sin_sweep < 0;
      const bool in_used = sweep <= std::numbers::pi ? first_half && before_end : first_half || before_end;
      if (d2 <= in_hi * in_hi || d2 >= out_lo * out_lo) {
        radial(p, k, in_used, out);
        continue;
      }
      std::copy_n((in_used ? used_bytes : free_bytes).data(), 4, out);
    }
  }
  return pixels;
}

struct SpaceRingAccess {
  static void constructed(TwSpaceRing* self) {
    SpaceRing& ring = *self->state;
    GtkWidget* widget = GTK_WIDGET(self);
    gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
    GtkWidget* picture = gtk_picture_new();
    gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_FILL);
    gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
    g_object_set(picture, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    gtk_widget_set_parent(picture, widget);
    ring.picture_ = GTK_PICTURE(picture);
    for (GtkWidget** swatch : {&ring.used_swatch_, &ring.free_swatch_}) {
      *swatch = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_widget_add_css_class(*swatch, swatch == &ring.used_swatch_ ? "space-used" : "space-free");
      // Shown but given no room: a change of its colour then redraws the ring, which finds the
      // new colours (a hidden swatch changes silently, and nothing else of the ring follows the
      // palette).
      gtk_widget_set_can_target(*swatch, FALSE);
      gtk_widget_set_parent(*swatch, widget);
    }
  }
  static void dispose(TwSpaceRing* self) {
    SpaceRing& ring = *self->state;
    if (ring.pending_repaint_ != 0) {
      g_source_remove(ring.pending_repaint_);
      ring.pending_repaint_ = 0;
    }
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self))) gtk_widget_unparent(child);
    ring.picture_ = nullptr;
    ring.used_swatch_ = ring.free_swatch_ = nullptr;
  }
  static void allocate(TwSpaceRing* self, int width, int height) { self->state->allocate(width, height); }
  static void check(TwSpaceRing* self) { self->state->check_colours(); }
};

TwSpaceRing* SpaceRing::create(std::uint64_t free, std::uint64_t total, const std::string& label) {
  auto* ring = TW_SPACE_RING(g_object_new(TW_TYPE_SPACE_RING, nullptr));
  ring->state->used_fraction_ = used_space_fraction(free, total);
  gtk_accessible_update_property(GTK_ACCESSIBLE(ring), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  return ring;
}

SpaceRing& SpaceRing::of(TwSpaceRing* ring) { return *ring->state; }

std::pair<Rgba8, Rgba8> SpaceRing::colours() const { return {swatch_colour(used_swatch_), swatch_colour(free_swatch_)}; }

void SpaceRing::allocate(int width, int height) {
  if (picture_ == nullptr) return;
  gtk_widget_allocate(GTK_WIDGET(picture_), width, height, -1, nullptr);
  gtk_widget_allocate(used_swatch_, 0, 0, -1, nullptr);
  gtk_widget_allocate(free_swatch_, 0, 0, -1, nullptr);
  double scale = gtk_widget_get_scale_factor(GTK_WIDGET(owner_));
  if (GtkNative* native = gtk_widget_get_native(GTK_WIDGET(owner_)))
    if (GdkSurface* surface = gtk_native_get_surface(native)) scale = gdk_surface_get_scale(surface);
  const double pixels = std::ceil(scale * std::min(width, height));
  if (!(pixels >= 1)) return;
  const int side = pixels >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(pixels);
  const auto [used, free] = colours();
  const SpaceRingKey key{used_fraction_, side, used, free};
  if (rendered_ && key == key_) return;
  rendered_ = true;
  key_ = key;
  auto bytes = render_space_ring(side, used_fraction_, used, free);
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  auto texture = adopt(gdk_memory_texture_new(side, side, GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, data,
                                              static_cast<gsize>(side) * 4));
  g_bytes_unref(data);
  gtk_picture_set_paintable(picture_, GDK_PAINTABLE(texture.get()));
}

void SpaceRing::check_colours() {
  if (!rendered_ || pending_repaint_ != 0) return;
  const auto [used, free] = colours();
  if (used == key_.used && free == key_.free) return;
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, owner_);
  pending_repaint_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
    auto* ring = static_cast<TwSpaceRing*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
    if (ring == nullptr) {
      g_debug("Failed to upgrade `ring`");
      return G_SOURCE_REMOVE;
    }
    ring->state->pending_repaint_ = 0;
    gtk_widget_queue_allocate(GTK_WIDGET(ring));
    g_object_unref(ring);
    return G_SOURCE_REMOVE;
  }, weak, +[](gpointer data) {
    auto* ref = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(ref);
    delete ref;
  });
}

}  // namespace tw

static void tw_space_ring_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_space_ring_parent_class)->constructed(object);
  tw::SpaceRingAccess::constructed(TW_SPACE_RING(object));
}
static void tw_space_ring_dispose(GObject* object) {
  tw::SpaceRingAccess::dispose(TW_SPACE_RING(object));
  G_OBJECT_CLASS(tw_space_ring_parent_class)->dispose(object);
}
static void tw_space_ring_finalize(GObject* object) {
  TW_SPACE_RING(object)->state->~SpaceRing();
  G_OBJECT_CLASS(tw_space_ring_parent_class)->finalize(object);
}
static void tw_space_ring_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimum_baseline,
                                  int* natural_baseline) {
  *minimum = *natural = 96;
  *minimum_baseline = *natural_baseline = -1;
}
static void tw_space_ring_size_allocate(GtkWidget* widget, int width, int height, int) {
  tw::SpaceRingAccess::allocate(TW_SPACE_RING(widget), width, height);
}
static void tw_space_ring_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  tw::SpaceRingAccess::check(TW_SPACE_RING(widget));
  GTK_WIDGET_CLASS(tw_space_ring_parent_class)->snapshot(widget, snapshot);
}
static void tw_space_ring_class_init(TwSpaceRingClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_space_ring_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_space_ring_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_space_ring_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->measure = tw_space_ring_measure;
  widget_class->size_allocate = tw_space_ring_size_allocate;
  widget_class->snapshot = tw_space_ring_snapshot;
  gtk_widget_class_set_css_name(widget_class, "spacering");
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_IMG);
}
static void tw_space_ring_init(TwSpaceRing* self) { self->state = new (self->storage) tw::SpaceRing(self); }
