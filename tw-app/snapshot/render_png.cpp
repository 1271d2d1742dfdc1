/*
 * Draws one widget through the renderer of the window it sits in, giving a texture that can be
 * saved as a PNG, and offers a wait that keeps the main loop turning until a condition holds.
 */
#include "tw-app/snapshot/render_png.hpp"

#include "tw-core/base/gobject.hpp"

namespace tw {

// The caller owns the returned texture and must release it, as render_widget_to_png does by
// adopting it.
std::expected<GdkTexture*, std::string> render_widget_to_texture(GtkWidget* widget) {
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  if (width <= 0 || height <= 0) return std::unexpected("widget has no size yet");
  GtkNative* native = gtk_widget_get_native(widget);
  GskRenderer* renderer = native != nullptr ? gtk_native_get_renderer(native) : nullptr;
  if (renderer == nullptr) return std::unexpected("widget is not realized");

  // A paintable of the widget records what the widget would draw right now.
  auto paintable = Ref<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
  auto snapshot = Ref<GtkSnapshot>::adopt(gtk_snapshot_new());
  gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot.get()), width, height);
  // Converting to a node consumes the snapshot, so the holder releases its claim first; otherwise
  // it would be freed twice.
  GskRenderNode* node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(snapshot.release()));
  if (node == nullptr) return std::unexpected("widget drew nothing");
  const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
  gsk_render_node_unref(node);
  if (texture == nullptr) return std::unexpected("renderer gave no texture");
  return texture;
}

std::expected<void, std::string> render_widget_to_png(GtkWidget* widget, const std::string& path) {
  auto texture = render_widget_to_texture(widget);
  if (!texture) return std::unexpected(texture.error());
  auto owned = Ref<GdkTexture>::adopt(*texture);
  if (!gdk_texture_save_to_png(owned.get(), path.c_str()))
    return std::unexpected("could not write " + path);
  return {};
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  // The condition is tested before the clock, so one already met succeeds even with a timeout of
  // 0. The iteration does not block, and the short sleep keeps the loop from spinning.
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

}  // namespace tw
