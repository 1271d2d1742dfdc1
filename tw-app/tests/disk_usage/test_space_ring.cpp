// The free-space ring: its share, the pixels it paints (sweep from twelve o'clock, the hole,
// soft edges, every pixel as its samples give), texture sizes by scale, and repainting when the palette changes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/properties/space_ring.hpp"
#include "tw-app/theme/skin.hpp"

// GTK has to be initialised before the widget test asks for the default display, hence a main of
// its own.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

// The half transparent free colour makes premultiplying visible: 100 * 128 / 255 gives 50. An
// opaque one would look the same either way.
constexpr Rgba8 kUsed{200, 0, 0, 255}, kFree{0, 0, 100, 128};

Rgba8 at(const std::vector<std::uint8_t>& bytes, int side, int x, int y) {
  // Pixels are four bytes each, row by row. In a side of 96, pixel (4, 1) starts at byte (96 + 4)
  // * 4 = 400.
  const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * side + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(SpaceRing, SharesOfFreeAndTotal) {
  struct Case {
    std::uint64_t free, total;
    double fraction;
  };
  // The odd inputs are a drive of size zero, which gives 0 instead of a division by zero, and more
  // free than total, which gives 0 instead of a negative share.
  for (const Case c : {Case{0, 0, 0}, Case{0, 100, 1}, Case{150, 100, 0}, Case{75, 100, 0.25}})
    EXPECT_DOUBLE_EQ(used_space_fraction(c.free, c.total), c.fraction) << c.free << "/" << c.total;
}

TEST(SpaceRing, PaintsTheSweepClockwiseFromTwelve) {
  const int side = 96;
  const auto quarter = render_space_ring(side, 0.25, kUsed, kFree);
  const Rgba8 free_premultiplied{0, 0, 50, 128};
  // On the ring's middle circle (radius 37.44): right of twelve, three to six, left of twelve.
  EXPECT_EQ(at(quarter, side, 58, 12), kUsed) << "just after twelve";
  // From the centre at 48 this pixel lies at about 78 degrees clockwise from twelve, inside the 90
  // degree sweep; the next one, at about 103 degrees, is past it.
  EXPECT_EQ(at(quarter, side, 84, 40), kUsed) << "just before three";
  EXPECT_EQ(at(quarter, side, 84, 56), free_premultiplied) << "after three";
  EXPECT_EQ(at(quarter, side, 37, 12), free_premultiplied) << "just before twelve";
  EXPECT_EQ(at(quarter, side, 48, 48), (Rgba8{})) << "the hole";
  EXPECT_EQ(at(quarter, side, 0, 0), (Rgba8{})) << "a corner";
  // The pixel's middle is about 48.09 from the centre, just across the outer radius of 48, so some
  // of its samples hit the ring and some miss.
  const Rgba8 edge = at(quarter, side, 82, 14);
  EXPECT_GT(edge.a, 0);
  EXPECT_LT(edge.a, 255) << "the outer edge is soft";
  // Inner radius 26.88: a pixel across it is partly covered.
  const Rgba8 inner = at(quarter, side, 48 + 26, 48);
  // Two of its sixteen samples lie beyond 26.88, so an alpha of about 16 is expected; 128 would
  // mean full cover by the free colour.
  EXPECT_GT(inner.a, 0);
  EXPECT_LT(inner.a, 128);

  // The two ends of the range: at 0 even the pixel just after twelve is free, and at 1 even the
  // one just before twelve is used.
  EXPECT_EQ(at(render_space_ring(side, 0, kUsed, kFree), side, 58, 12), free_premultiplied) << "empty sweep";
  EXPECT_EQ(at(render_space_ring(side, 1, kUsed, kFree), side, 37, 12), kUsed) << "full ring";
  EXPECT_TRUE(render_space_ring(0, 0.5, kUsed, kFree).empty());
}

// Every pixel from its 16 samples, each measured by its distance and angle: what the painter's
// shortcuts (one colour away from the edges, counted samples near a circle) must give byte for byte.
std::vector<std::uint8_t> sampled_everywhere(int side, double fraction, Rgba8 used, Rgba8 free) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(side) * side * 4);
  const double c = side / 2.0, inner = 0.56 * c, sweep = std::clamp(fraction, 0.0, 1.0) * 2 * std::numbers::pi;
  for (int p = 0; p < side; ++p) {
    for (int k = 0; k < side; ++k) {
      double sum[4] = {0, 0, 0, 0};
      for (double sy : {0.125, 0.375, 0.625, 0.875}) {
        for (double sx : {0.125, 0.375, 0.625, 0.875}) {
          const double dx = k + sx - c, dy = p + sy - c, distance = std::hypot(dx, dy);
          // The outer radius is half the side, so the ring touches the picture's borders. A sample
          // outside the ring adds nothing but still counts in the division by 16.
          if (distance < inner || distance > c) continue;
          // With the arguments in this order the angle is 0 at twelve and grows clockwise: dx 1,
          // dy 0 gives a quarter turn. The left half comes out negative and is shifted by a full
          // turn below.
          double angle = std::atan2(dx, -dy);
          if (angle < 0) angle += 2 * std::numbers::pi;
          const Rgba8 colour = angle < sweep ? used : free;
          // Colours are weighted by alpha before they are averaged, as premultiplied pixels need.
          // Four opaque hits out of sixteen give an alpha of 255 * 4 / 16 = 63.75, rounded to 64.
          const double a = colour.a / 255.0;
          sum[0] += colour.r * a;
          sum[1] += colour.g * a;
          sum[2] += colour.b * a;
          sum[3] += 255 * a;
        }
      }
      for (int i = 0; i < 4; ++i)
        out[(static_cast<std::size_t>(p) * side + k) * 4 + i] =
            static_cast<std::uint8_t>(std::clamp(std::round(sum[i] / 16), 0.0, 255.0));
    }
  }
  return out;
}

// The first pixel where two paintings of the side differ, or "" when they agree.
std::string first_difference(const std::vector<std::uint8_t>& painted, const std::vector<std::uint8_t>& wanted, int side) {
  // The loop indexes both buffers with one counter, so unequal sizes have to end the comparison
  // first.
  if (painted.size() != wanted.size()) return "sizes differ";
  for (std::size_t i = 0; i < painted.size(); ++i)
    if (painted[i] != wanted[i])
      return "pixel (" + std::to_string(i / 4 % side) + ", " + std::to_string(i / 4 / side) + ")";
  return "";
}

TEST(SpaceRing, PaintsEveryPixelAsItsSamplesGive) {
  const Rgba8 pale{217, 217, 217, 255}, blue{51, 102, 230, 255};
  // Sides 1 and 2 are nearly all edge, and odd sides put the centre in the middle of a pixel.
  // Fractions such as 0.001 and 0.999 end the sweep right beside twelve, where a wrong wrap would
  // show.
  for (const int side : {1, 2, 7, 33, 96, 97, 192}) {
    for (const double fraction : {0.0, 0.001, 0.125, 0.25, 0.5, 0.62, 0.75, 0.999, 1.0}) {
      for (const auto& [used, free] : {std::pair{kUsed, kFree}, std::pair{blue, pale}})
        EXPECT_EQ(first_difference(render_space_ring(side, fraction, used, free),
                                   sampled_everywhere(side, fraction, used, free), side),
                  "")
            << side << " px, " << fraction << ", used alpha " << int(used.a);
    }
  }
}

TEST(SpaceRing, TheWidgetPaintsAtItsScaleAndFollowsThePalette) {
  Ref<TwSkin> skin = Skin::with_providers(gdk_display_get_default());
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw-properties");
  TwSpaceRing* ring = SpaceRing::create(25, 100, "25 bytes free of 100 bytes");
  gtk_widget_add_css_class(GTK_WIDGET(ring), "drive-ring");
  gtk_window_set_child(window, GTK_WIDGET(ring));
  EXPECT_STREQ(gtk_widget_get_css_name(GTK_WIDGET(ring)), "spacering");
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(ring)), GTK_ACCESSIBLE_ROLE_IMG);
  gtk_window_present(window);
  SpaceRing& state = SpaceRing::of(ring);
  auto spin_until = [](const std::function<bool()>& done) {
    // The loop iterates without blocking, so the ten second limit holds even when no event
    // arrives.
    const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  };
  ASSERT_TRUE(spin_until([&] { return state.rendered(); }));
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(ring));
  // The texture is sized in device pixels: 96 at scale 1, 192 at scale 2.
  EXPECT_EQ(state.key().side, 96 * scale);
  EXPECT_DOUBLE_EQ(state.used_fraction(), 0.75);
  // The light accent, and the text colour at 14 %.
  EXPECT_EQ(state.key().used, (Rgba8{0x00, 0x67, 0xc0, 255}));
  // 14 % of 255 is 35.7, rounded to 36.
  EXPECT_EQ(state.key().free.a, 36);
  const Rgba8 light = state.key().used;
  Skin::of(skin.get()).providers().load_palette(true);
  // Nothing resizes the ring here, so a changed colour in the key must come from the palette
  // change alone.
  EXPECT_TRUE(spin_until([&] { return state.key().used != light; })) << "repainted without a resize";
  EXPECT_EQ(state.key().used, (Rgba8{0x74, 0xbe, 0xff, 255}));
  Skin::of(skin.get()).providers().load_palette(false);
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
