#include "tw-app/icons/themed_icons.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tw-app/icons/app_icons.hpp"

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

// Pictures decoded ahead of need, by resource path and pixel size; taken once.
struct PreparedTextures {
  std::mutex lock;
  std::map<std::pair<std::string, int>, Ref<GdkTexture>> textures;
};

PreparedTextures& prepared() {
  static PreparedTextures* p = new PreparedTextures;  // kept for the process: a worker may still fill it at exit
  return *p;
}

Ref<GdkTexture> take_prepared(const std::string& path, int size) {
  PreparedTextures& p = prepared();
  std::lock_guard hold(p.lock);
  auto it = p.textures.find({path, size});
  if (it == p.textures.end()) return {};
  Ref<GdkTexture> texture = std::move(it->second);
  p.textures.erase(it);
  return texture;
}

// A registered icon: its name, its size and whether its widget runs right to left.
using IconRequest = std::tuple<std::string, int, bool>;
// The same at one scale.
using ScaledKey = std::tuple<std::string, int, bool, int>;

struct DisplayIconEntry {
  std::vector<int> scales{1};
  std::set<IconRequest> requested;
  std::map<ScaledKey, Ref<GtkIconPaintable>> paintables;
};

// By display name; entries are never removed.
using IconPaintableCache = std::map<std::string, DisplayIconEntry>;

IconPaintableCache& icon_paintable_cache() {
  thread_local IconPaintableCache cache;
  return cache;
}

// No preload: GTK's loader thread moves the icon up its recently-used list, and the icon that
// falls out of the list can be finalized on that thread while this thread finds it in the theme's
// cache and takes a reference to a dying object (GTK 4.18). The pictures load at their first draw.
Ref<GtkIconPaintable> look_up(GtkIconTheme* theme, const IconRequest& key, int scale) {
  Ref<GIcon> icon = adopt(g_themed_icon_new(std::get<0>(key).c_str()));
  return adopt(gtk_icon_theme_lookup_by_gicon(theme, icon.get(), std::get<1>(key), scale,
                                              std::get<2>(key) ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR,
                                              GtkIconLookupFlags(0)));
}

// Every registered icon at every scale of the display now; paintables of scales that left the
// display stay as they are.
void look_up_all(GdkDisplay* display, DisplayIconEntry& record) {
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  record.scales = display_scale_factors(display);
  const std::set<IconRequest> requested = record.requested;
  for (const IconRequest& key : requested)
    for (int scale : record.scales)
      record.paintables[ScaledKey{std::get<0>(key), std::get<1>(key), std::get<2>(key), scale}] =
          look_up(theme, key, scale);
}

// The display held weakly by a handler, or none (said at debug level).
Ref<GdkDisplay> upgrade_display(gpointer data) {
  Ref<GdkDisplay> display = adopt(static_cast<GdkDisplay*>(g_weak_ref_get(static_cast<GWeakRef*>(data))));
  if (!display) g_debug("Failed to upgrade `display`");
  return display;
}

GWeakRef* new_weak_display(GdkDisplay* display) {
  auto* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, display);
  return weak;
}

void free_weak_display(gpointer data, GClosure*) {
  auto* weak = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(weak);
  g_free(weak);
}

void on_icon_theme_changed(GtkIconTheme*, gpointer data) {
  if (Ref<GdkDisplay> display = upgrade_display(data)) refresh_icon_paintables(display.get());
}

void on_monitor_scale_changed(GdkMonitor*, GParamSpec*, gpointer data) {
  if (Ref<GdkDisplay> display = upgrade_display(data)) refresh_icon_paintables(display.get());
}

void on_monitors_changed(GListModel* list, guint position, guint, guint added, gpointer data) {
  Ref<GdkDisplay> display = upgrade_display(data);
  if (!display) return;
  for (guint i = position; i < position + added; ++i) {
    Ref<GObject> item = adopt(G_OBJECT(g_list_model_get_item(list, i)));
    if (item && GDK_IS_MONITOR(item.get())) watch_monitor_scale(display.get(), GDK_MONITOR(item.get()));
  }
  refresh_icon_paintables(display.get());
}

DisplayIconEntry& display_record(GdkDisplay* display) {
  auto& records = icon_paintable_cache();
  const std::string key = gdk_display_get_name(display);
  if (auto it = records.find(key); it != records.end()) return it->second;
  DisplayIconEntry& record = records[key];
  record.scales = display_scale_factors(display);
  g_signal_connect_data(gtk_icon_theme_get_for_display(display), "changed", G_CALLBACK(on_icon_theme_changed),
                        new_weak_display(display), free_weak_display, G_CONNECT_DEFAULT);
  g_signal_connect_data(gdk_display_get_monitors(display), "items-changed", G_CALLBACK(on_monitors_changed),
                        new_weak_display(display), free_weak_display, G_CONNECT_DEFAULT);
  GListModel* monitors = gdk_display_get_monitors(display);
  for (guint i = 0, n = g_list_model_get_n_items(monitors); i < n; ++i) {
    Ref<GdkMonitor> monitor = adopt(GDK_MONITOR(g_list_model_get_item(monitors, i)));
    watch_monitor_scale(display, monitor.get());
  }
  return record;
}

}  // namespace

std::vector<int> display_scale_factors(GdkDisplay* display) {
  std::vector<int> scales{1};
  GListModel* monitors = gdk_display_get_monitors(display);
  for (guint i = 0, n = g_list_model_get_n_items(monitors); i < n; ++i) {
    Ref<GdkMonitor> monitor = adopt(GDK_MONITOR(g_list_model_get_item(monitors, i)));
    scales.push_back(gdk_monitor_get_scale_factor(monitor.get()));
  }
  std::ranges::sort(scales);
  scales.erase(std::unique(scales.begin(), scales.end()), scales.end());
  return scales;
}

void watch_monitor_scale(GdkDisplay* display, GdkMonitor* monitor) {
  g_signal_connect_data(monitor, "notify::scale-factor", G_CALLBACK(on_monitor_scale_changed),
                        new_weak_display(display), free_weak_display, G_CONNECT_DEFAULT);
}

void refresh_icon_paintables(GdkDisplay* display) {
  auto& records = icon_paintable_cache();
  auto it = records.find(gdk_display_get_name(display));
  if (it == records.end()) return;
  look_up_all(display, it->second);
}

void themed_icon_paintable(GtkWidget* image, std::string_view name, int size) {
  if (!gtk_is_initialized()) g_error("themed_icon_paintable needs GTK initialised");
  GdkDisplay* display = gtk_widget_get_display(image);
  const bool rtl = gtk_widget_get_direction(image) == GTK_TEXT_DIR_RTL;
  DisplayIconEntry& record = display_record(display);
  IconRequest key{std::string(name), size, rtl};
  if (!record.requested.insert(key).second) return;
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  for (int scale : record.scales)
    record.paintables[ScaledKey{std::get<0>(key), size, rtl, scale}] = look_up(theme, key, scale);
}

std::vector<Ref<GtkIconPaintable>> held_themed_paintables(GdkDisplay* display, std::string_view name, int size,
                                                          bool right_to_left) {
  std::vector<Ref<GtkIconPaintable>> out;
  auto& records = icon_paintable_cache();
  auto it = records.find(gdk_display_get_name(display));
  if (it == records.end()) return out;
  // Ascending scales: the map's own order.
  for (const auto& [key, paintable] : it->second.paintables)
    if (std::get<0>(key) == name && std::get<1>(key) == size && std::get<2>(key) == right_to_left)
      out.push_back(paintable);
  return out;
}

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
      const char* resource = uri.get() + std::strlen("resource://");
      texture = take_prepared(resource, size);
      if (!texture) pixbuf = adopt(gdk_pixbuf_new_from_resource_at_scale(resource, size, size, TRUE, nullptr));
    }
    if (pixbuf) texture = surface_texture(pixbuf.get());
  }
  c.textures.emplace(std::move(key), texture);
  return texture;
}

void prepare_own_icon_textures(int pixels) {
  for (const char* category : {"places", "devices", "mimetypes"}) {
    const std::string folder = std::string(kIconBundlePath) + "/scalable/" + category + "/";
    char** names = g_resources_enumerate_children(folder.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    for (char** name = names; name != nullptr && *name != nullptr; ++name) {
      const std::string_view file = *name;
      if (!file.ends_with("-20-color.svg") && !file.ends_with("-folder-flat.svg")) continue;
      const std::string path = folder + *name;
      Ref<GdkPixbuf> pixbuf =
          adopt(gdk_pixbuf_new_from_resource_at_scale(path.c_str(), pixels, pixels, TRUE, nullptr));
      Ref<GdkTexture> texture = pixbuf ? surface_texture(pixbuf.get()) : Ref<GdkTexture>{};
      if (!texture) continue;
      PreparedTextures& p = prepared();
      std::lock_guard hold(p.lock);
      p.textures.emplace(std::pair{path, pixels}, std::move(texture));
    }
    g_strfreev(names);
  }
}

void on_themed_icons_changed(std::function<void()> listener) { cache().listeners.push_back(std::move(listener)); }

}  // namespace tw
