#include "tw-app/icons/themed_icons.hpp"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace tw {
namespace {

using Key = std::tuple<std::string, int, int>;

struct Cache {
  std::map<Key, Ref<GdkTexture>> textures;
  GtkIconTheme* theme = nullptr;  // the theme the pictures came from (the display's, never freed)
  std::vector<std::function<void()>> listeners;
};

Cache& cache() {
  thread_local Cache c;
  return c;
}

// Premultiplied B8G8R8A8 (cairo's own layout on little-endian machines) from a pixbuf.
Ref<GdkTexture> surface_texture(GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return {};
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<guchar> out(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const guchar* row = src + std::size_t(y) * rowstride;
    guchar* dst = out.data() + std::size_t(y) * w * 4;
    for (int x = 0; x < w; ++x, row += channels, dst += 4) {
      const unsigned a = alpha ? row[3] : 255;
      dst[0] = guchar((row[2] * a + 127) / 255);
      dst[1] = guchar((row[1] * a + 127) / 255);
      dst[2] = guchar((row[0] * a + 127) / 255);
      dst[3] = guchar(a);
    }
  }
  GBytes* bytes = g_bytes_new(out.data(), out.size());
  Ref<GdkTexture> texture = adopt(gdk_memory_texture_new(w, h, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes, gsize(w) * 4));
  g_bytes_unref(bytes);
  return texture;
}

}  // namespace

Ref<GdkTexture> themed_icon_texture(GtkWidget* widget, std::string_view name, int pixels, int scale) {
  if (name.ends_with("-symbolic") || pixels <= 0 || scale <= 0) return {};
  GdkDisplay* display = gtk_widget_get_display(widget);
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  Cache& c = cache();
  if (c.theme != theme) {
    c.textures.clear();
    c.theme = theme;
    g_signal_connect(theme, "changed", G_CALLBACK(+[](GtkIconTheme*, gpointer) {
                       cache().textures.clear();
                       const std::vector<std::function<void()>> listeners = cache().listeners;
                       for (const auto& listener : listeners) listener();
                     }),
                     nullptr);
  }
  Key key{std::string(name), pixels, scale};
  if (auto it = c.textures.find(key); it != c.textures.end()) return it->second;
  const std::string wanted(name);
  Ref<GtkIconPaintable> icon = adopt(gtk_icon_theme_lookup_icon(theme, wanted.c_str(), nullptr, pixels, scale,
                                                                gtk_widget_get_direction(widget), GtkIconLookupFlags(0)));
  Ref<GdkTexture> texture;
  if (icon && !gtk_icon_paintable_is_symbolic(icon.get())) {
    Ref<GFile> file = adopt(gtk_icon_paintable_get_file(icon.get()));
    GLibPtr<char> path{file ? g_file_get_path(file.get()) : nullptr};
    GLibPtr<char> uri{file && !path ? g_file_get_uri(file.get()) : nullptr};
    const int size = pixels * scale;
    Ref<GdkPixbuf> pixbuf;
    if (path) {
      pixbuf = adopt(gdk_pixbuf_new_from_file_at_size(path.get(), size, size, nullptr));
    } else if (uri && g_str_has_prefix(uri.get(), "resource://")) {
      // The program's own icons live in its compiled bundle.
      pixbuf = adopt(gdk_pixbuf_new_from_resource_at_scale(uri.get() + std::strlen("resource://"), size, size, TRUE, nullptr));
    }
    if (pixbuf) texture = surface_texture(pixbuf.get());
  }
  c.textures.emplace(std::move(key), texture);
  return texture;
}

void on_themed_icons_changed(std::function<void()> listener) { cache().listeners.push_back(std::move(listener)); }

}  // namespace tw
