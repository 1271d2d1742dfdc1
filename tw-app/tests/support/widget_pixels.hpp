// Small helpers for tests that compare two widgets side by side.
#pragma once

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw::test {

// Runs the main loop for about `ms` milliseconds, letting frames and styles settle.
inline void spin_for(int ms) {
  const gint64 end = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < end) {
    // Bounded too: a frame that is always due would keep an unbounded drain going.
    while (g_main_context_iteration(nullptr, FALSE) && g_get_monotonic_time() < end) {
    }
    g_usleep(2000);
  }
}

// The widget's pixels at its allocated size, drawn by the cairo renderer; empty when it has none.
inline std::vector<guchar> widget_pixels(GtkWidget* widget) {
  const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
  std::vector<guchar> out;
  if (width <= 0 || height <= 0) return out;
  Ref<GdkPaintable> paintable = adopt(gtk_widget_paintable_new(widget));
  Ref<GtkSnapshot> snapshot = adopt(gtk_snapshot_new());
  gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot.get()), width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot.get())));
  if (node == nullptr) return out;
  Ref<GskRenderer> renderer = adopt(gsk_cairo_renderer_new());
  EXPECT_TRUE(gsk_renderer_realize_for_display(renderer.get(), gdk_display_get_default(), nullptr));
  const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
  Ref<GdkTexture> texture = adopt(gsk_renderer_render_texture(renderer.get(), node, &area));
  gsk_renderer_unrealize(renderer.get());
  gsk_render_node_unref(node);
  out.resize(std::size_t(width) * height * 4);
  gdk_texture_download(texture.get(), out.data(), std::size_t(width) * 4);
  return out;
}

// One pixel of widget_pixels' result for a widget `width` wide: premultiplied blue, green, red,
// alpha, as cairo lays them out here.
inline std::array<int, 4> pixel_at(const std::vector<guchar>& pixels, int width, int x, int y) {
  const std::size_t i = (std::size_t(y) * width + x) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

}  // namespace tw::test
