// The busy ring: frame geometry, colour packing, frame timing, re-rendering and animation.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tw-app/progress_ring/progress_ring.hpp"
#include "tw-app/snapshot/render_png.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

struct Pixel {
  int r, g, b, a;
};

Pixel pixel_of(const std::vector<std::uint8_t>& bytes, int n, int x, int y) {
  const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * n + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> download(GdkTexture* texture) {
  const int w = gdk_texture_get_width(texture);
  const int h = gdk_texture_get_height(texture);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  GdkTextureDownloader* d = gdk_texture_downloader_new(texture);
  gdk_texture_downloader_set_format(d, GDK_MEMORY_R8G8B8A8_PREMULTIPLIED);
  gdk_texture_downloader_download_into(d, out.data(), static_cast<gsize>(w) * 4);
  gdk_texture_downloader_free(d);
  return out;
}

void drain(int ms) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

constexpr std::uint32_t kWhite = 0xffffffff;

TEST(ProgressRingType, NamesRoleAndSize) {
  EXPECT_STREQ(g_type_name(ProgressRing::static_type()), "TwProgressRing");
  auto* klass = GTK_WIDGET_CLASS(g_type_class_ref(TW_TYPE_PROGRESS_RING));
  EXPECT_STREQ(gtk_widget_class_get_css_name(klass), "progressring");
  g_type_class_unref(klass);
  auto ring = Ref<TwProgressRing>::sink(ProgressRing::create(16));
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(ring.get())),
            GTK_ACCESSIBLE_ROLE_PRESENTATION);
  for (auto orientation : {GTK_ORIENTATION_HORIZONTAL, GTK_ORIENTATION_VERTICAL}) {
    int min = -1, nat = -1;
    gtk_widget_measure(GTK_WIDGET(ring.get()), orientation, -1, &min, &nat, nullptr, nullptr);
    EXPECT_EQ(min, 16);
    EXPECT_EQ(nat, 16);
  }
  GtkPicture* picture = ProgressRing::of(ring.get()).picture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(picture)), GTK_WIDGET(ring.get()));
  EXPECT_EQ(gtk_picture_get_content_fit(picture), GTK_CONTENT_FIT_FILL);
  EXPECT_TRUE(gtk_picture_get_can_shrink(picture));
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(picture)),
            GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

TEST(ProgressRingMaths, ColourPixelSizeAndFrameTiming) {
  struct ColourCase {
    GdkRGBA colour;
    std::uint32_t packed;
  };
  const ColourCase colours[] = {
      {{1.0f, 0.0f, 0.0f, 1.0f}, 0xff0000ffu},
      {{0.0f, 0.0f, 1.0f, 0.5f}, 0x80ff0000u},   // 127.5 rounds away from zero
      {{1.5f, -0.2f, 0.2f, 1.0f}, 0xff3300ffu},  // above 1 is 255, below 0 is 0
  };
  for (const auto& c : colours) EXPECT_EQ(pack_ring_colour(c.colour), c.packed);

  EXPECT_EQ(ring_pixel_size(1.0, 16), 16);
  EXPECT_EQ(ring_pixel_size(1.25, 16), 20);
  EXPECT_EQ(ring_pixel_size(1.5, 15), 23);  // 22.5 goes up
  EXPECT_EQ(ring_pixel_size(2.0, 0), 0);
  EXPECT_EQ(ring_pixel_size(std::nan(""), 16), 0);
  EXPECT_EQ(ring_pixel_size(1e300, 16), 2147483647);

  const std::pair<std::int64_t, int> times[] = {
      {-5000, 0},   {0, 0},        {36666, 0},   {36667, 1},
      {550000, 15}, {1099999, 29}, {1100000, 0}, {2200000 + 550000, 15}};
  for (auto [us, frame] : times) EXPECT_EQ(ring_frame_at(us), frame) << us;
}

TEST(ProgressRingFrames, RingIsTwoPixelsThickAndArcStartsStraightUp) {
  const auto f0 = render_ring_frame(0, 16, kWhite);
  ASSERT_EQ(f0.size(), 16u * 16u * 4u);
  // Rows 0 and 1 lie between radius 6 and 8 just right of straight up; row 2 is in the hole.
  EXPECT_EQ(pixel_of(f0, 16, 8, 0).a, 255);
  EXPECT_EQ(pixel_of(f0, 16, 8, 1).a, 255);
  EXPECT_EQ(pixel_of(f0, 16, 8, 2).a, 0);
  EXPECT_EQ(pixel_of(f0, 16, 8, 8).a, 0);
  EXPECT_EQ(pixel_of(f0, 16, 0, 0).a, 0);  // outside the ring
  // The arc begins straight up and runs clockwise: just left of the top is empty.
  EXPECT_EQ(pixel_of(f0, 16, 7, 0).a, 0);
  // A quarter turn (straight right) is inside the 108 degree arc, 126 degrees is outside.
  EXPECT_EQ(pixel_of(f0, 16, 15, 7).a, 255);
  EXPECT_EQ(pixel_of(f0, 16, 14, 9).a, 255);
  EXPECT_EQ(pixel_of(f0, 16, 14, 10).a, 32);  // 2 of 16 samples lie before the arc's end
  EXPECT_EQ(pixel_of(f0, 16, 13, 12).a, 0);
  EXPECT_EQ(pixel_of(f0, 16, 1, 8).a, 0);  // straight left

  // Frame 15 starts straight down and goes on clockwise, that is towards the left.
  const auto f15 = render_ring_frame(15, 16, kWhite);
  EXPECT_EQ(pixel_of(f15, 16, 7, 15).a, 255);
  EXPECT_EQ(pixel_of(f15, 16, 8, 15).a, 0);
  EXPECT_EQ(pixel_of(f15, 16, 8, 0).a, 0);

  // Premultiplied by the coverage and the colour's alpha, halves away from zero.
  const std::uint32_t half_orange = (128u << 24) | (50u << 16) | (100u << 8) | 200u;
  const auto tinted = render_ring_frame(0, 16, half_orange);
  const Pixel p = pixel_of(tinted, 16, 8, 0);
  EXPECT_EQ(p.r, 100);
  EXPECT_EQ(p.g, 50);
  EXPECT_EQ(p.b, 25);
  EXPECT_EQ(p.a, 128);
  // An edge pixel is partly covered and stays premultiplied (no channel above alpha).
  const Pixel edge = pixel_of(tinted, 16, 14, 10);
  EXPECT_EQ(edge.a, 16);  // 2/16 of 128
  EXPECT_EQ(edge.r, 13);  // 12.55 to the nearest

  EXPECT_TRUE(render_ring_frame(3, 0, kWhite).empty());
}

void set_animations(bool on) {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on, nullptr);
}

// A window holding one ring, with the ring's colour set by a stylesheet of the test.
struct RingWindow {
  GtkWindow* window = nullptr;
  TwProgressRing* ring = nullptr;
  GtkCssProvider* css = nullptr;

  explicit RingWindow(int size) {
    css = gtk_css_provider_new();
    set_colour("rgb(255,0,0)");
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    window = GTK_WINDOW(gtk_window_new());
    ring = ProgressRing::create(size);
    gtk_widget_set_halign(GTK_WIDGET(ring), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(GTK_WIDGET(ring), GTK_ALIGN_CENTER);
    gtk_window_set_child(window, GTK_WIDGET(ring));
    gtk_window_set_default_size(window, 120, 120);
    gtk_window_present(window);
    wait_until([&] { return ProgressRing::of(ring).rendered(); });
  }
  ~RingWindow() {
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(),
                                                  GTK_STYLE_PROVIDER(css));
    g_object_unref(css);
    gtk_window_destroy(window);
    set_animations(true);
  }
  void set_colour(const char* colour) {
    const std::string text = std::string("progressring { color: ") + colour + "; }";
    gtk_css_provider_load_from_string(css, text.c_str());
  }
  ProgressRing& state() const { return ProgressRing::of(ring); }
};

TEST(ProgressRingWidget, RendersThirtyFramesAndFollowsTheCssColour) {
  RingWindow w(16);
  ASSERT_TRUE(w.state().rendered());
  ASSERT_EQ(w.state().frames().size(), 30u);
  for (const auto& frame : w.state().frames()) {
    EXPECT_EQ(gdk_texture_get_width(frame.get()), 16);
    EXPECT_EQ(gdk_texture_get_height(frame.get()), 16);
  }
  EXPECT_EQ(w.state().rendered_colour(), 0xff0000ffu);
  EXPECT_EQ(pixel_of(download(w.state().frames()[0].get()), 16, 8, 0).r, 255);

  // A new colour is picked up at the next drawing, without a change of size.
  const GdkTexture* before = w.state().frames()[0].get();
  w.set_colour("rgb(0,0,255)");
  gtk_widget_queue_draw(GTK_WIDGET(w.ring));
  ASSERT_TRUE(wait_until([&] { return w.state().rendered_colour() == 0xffff0000u; }));
  EXPECT_NE(w.state().frames()[0].get(), before);
  EXPECT_EQ(pixel_of(download(w.state().frames()[0].get()), 16, 8, 0).b, 255);
  EXPECT_EQ(w.state().rendered_pixel_size(), 16);
}

TEST(ProgressRingWidget, ZeroSizeRendersNothingAndKeepsEarlierFrames) {
  RingWindow w(16);
  const GdkTexture* first = w.state().frames()[0].get();
  w.state().set_size(0);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(w.ring)) == 0; }, 2000));
  drain(50);
  EXPECT_EQ(w.state().frames().size(), 30u);
  EXPECT_EQ(w.state().frames()[0].get(), first);
  EXPECT_EQ(w.state().rendered_pixel_size(), 16);
}

TEST(ProgressRingWidget, AnimationFollowsTheDesktopSettingAndMapping) {
  set_animations(false);
  RingWindow w(16);
  EXPECT_FALSE(w.state().turning());
  EXPECT_EQ(w.state().current_frame(), 0);
  drain(100);
  EXPECT_EQ(w.state().current_frame(), 0);

  set_animations(true);
  EXPECT_TRUE(w.state().turning());
  ASSERT_TRUE(wait_until([&] { return w.state().current_frame() >= 3; }, 3000));

  set_animations(false);
  EXPECT_FALSE(w.state().turning());
  EXPECT_EQ(w.state().current_frame(), 0);

  // Unmapping stops the turn and keeps the frame; mapping again starts over at frame 0.
  set_animations(true);
  ASSERT_TRUE(wait_until([&] { return w.state().current_frame() >= 5; }, 3000));
  gtk_widget_set_visible(GTK_WIDGET(w.ring), false);
  EXPECT_FALSE(w.state().turning());
  const int kept = w.state().current_frame();
  EXPECT_GE(kept, 5);
  gtk_widget_set_visible(GTK_WIDGET(w.ring), true);
  EXPECT_TRUE(w.state().turning());
  ASSERT_TRUE(wait_until([&] { return w.state().current_frame() != kept; }, 3000));
  EXPECT_LE(w.state().current_frame(), 1);
}

// How often a window shown with `child` asks for its toplevel size in its first 300 ms. Each of
// those is a layout of the whole window (on X11 with round trips to the server).
int size_computations_when_shown(GtkWidget* child) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_widget_set_halign(child, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(child, GTK_ALIGN_CENTER);
  gtk_window_set_child(window, child);
  gtk_window_set_default_size(window, 120, 120);
  gtk_widget_realize(GTK_WIDGET(window));
  int count = 0;
  g_signal_connect(gtk_native_get_surface(GTK_NATIVE(window)), "compute-size",
                   G_CALLBACK(+[](GdkToplevel*, GdkToplevelSize*, gpointer n) { ++*static_cast<int*>(n); }),
                   &count);
  gtk_window_present(window);
  drain(300);
  const int seen = count;
  gtk_window_destroy(window);
  return seen;
}

// Drawing its frames, first and while turning, lays the window out no more often than a still
// widget of the same size does.
TEST(ProgressRingWidget, DrawingAndTurningLayTheWindowOutNoMoreThanAStillWidget) {
  set_animations(true);
  GtkWidget* still = gtk_image_new();
  gtk_widget_set_size_request(still, 16, 16);
  const int still_count = size_computations_when_shown(still);
  TwProgressRing* ring = ProgressRing::create(16);
  auto kept = Ref<TwProgressRing>::share(ring);
  const int ring_count = size_computations_when_shown(GTK_WIDGET(ring));
  EXPECT_TRUE(ProgressRing::of(ring).rendered());
  EXPECT_GT(ProgressRing::of(ring).current_frame(), 0);
  EXPECT_EQ(ring_count, still_count);
}

TEST(ProgressRingWidget, DrawsTheArcInThePicture) {
  set_animations(false);
  RingWindow w(48);
  drain(50);
  auto texture = render_widget_to_texture(GTK_WIDGET(w.window));
  ASSERT_TRUE(texture.has_value()) << texture.error();
  auto owned = Ref<GdkTexture>::adopt(*texture);
  const std::string path = std::string(g_get_tmp_dir()) + "/ring.png";
  ASSERT_TRUE(gdk_texture_save_to_png(owned.get(), path.c_str()));
  if (const char* keep = g_getenv("TW_KEEP_PNG")) gdk_texture_save_to_png(owned.get(), keep);
  graphene_point_t origin{};
  const graphene_point_t zero{0, 0};
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(w.ring), GTK_WIDGET(w.window), &zero, &origin));
  const int ox = static_cast<int>(origin.x), oy = static_cast<int>(origin.y);
  const auto pixels = download(owned.get());
  const int width = gdk_texture_get_width(owned.get());
  const Pixel top = pixel_of(pixels, width, ox + 26, oy + 2);
  const Pixel left = pixel_of(pixels, width, ox + 2, oy + 24);
  const Pixel hole = pixel_of(pixels, width, ox + 24, oy + 24);
  EXPECT_EQ(top.r, 255);
  EXPECT_LT(top.g, 20);
  EXPECT_LT(top.b, 20);
  // Left of centre lies outside frame 0's arc: it shows the window's background, like the hole.
  EXPECT_EQ(left.r, hole.r);
  EXPECT_EQ(left.g, hole.g);
  EXPECT_GT(hole.g, 100);
}

}  // namespace
}  // namespace tw
