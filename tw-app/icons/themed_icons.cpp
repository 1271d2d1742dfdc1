/*
 * Serves themed icons along two separate paths. themed_icon_texture hands out finished textures
 * for drawing, cached by name, pixels and scale until the theme's "changed" signal empties the
 * cache. show_themed_icon puts icons held per display into images; themed_icon_paintable looks
 * these up at each monitor scale, and theme or monitor signals run refresh_icon_paintables, which
 * looks up anew and then has show_again update the images. These caches and lists are
 * thread_local, so their callers must share one thread; the textures decoded ahead are shared
 * between threads under a mutex.
 */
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
#include "tw-app/settings_store/weak_object.hpp"

namespace tw {
namespace {

using Key = std::tuple<std::string, int, int>;

// Declared early because refresh_icon_paintables calls it before its definition; the unnamed
// namespace blocks of a file are one namespace, so both name the same function.
void show_again(GdkDisplay* display);

// One cached answer. An empty texture is an answer too: the name gave nothing drawable and is not
// tried again until the cache is emptied.
struct Drawn {
  Ref<GdkTexture> texture;
  // Held, so that the theme's cache never drops it on a thread of GTK's.
  Ref<GtkIconPaintable> icon;
};

struct Cache {
  std::map<Key, Drawn> textures;
  GtkIconTheme* theme = nullptr;  // the theme the pictures came from (the display's, never freed)
  // Entries are added and never removed, so whatever a listener captures has to stay valid as long
  // as the thread runs.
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
  // The loop below reads 8-bit rows with red, green and blue first; any other layout gives no
  // texture, which callers take as no picture.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return {};
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<guchar> out(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // Rows are found by rowstride, not w * channels, because a pixbuf may pad the end of each row.
    const guchar* row = src + std::size_t(y) * rowstride;
    guchar* dst = out.data() + std::size_t(y) * w * 4;
    for (int x = 0; x < w; ++x, row += channels, dst += 4) {
      const unsigned a = alpha ? row[3] : 255;
      // Pixbufs store red first, hence the indices 2, 1, 0. Adding 127 before dividing rounds to
      // the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100, and at alpha 255 it
      // stays 200.
      dst[0] = guchar((row[2] * a + 127) / 255);
      dst[1] = guchar((row[1] * a + 127) / 255);
      dst[2] = guchar((row[0] * a + 127) / 255);
      dst[3] = guchar(a);
    }
  }
  // g_bytes_new copies the vector and the texture takes its own reference, so both the vector and
  // this reference can go on return.
  GBytes* bytes = g_bytes_new(out.data(), out.size());
  Ref<GdkTexture> texture = adopt(gdk_memory_texture_new(w, h, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes, gsize(w) * 4));
  g_bytes_unref(bytes);
  return texture;
}

// Pictures decoded ahead of need, by resource path and pixel size; taken once.
struct PreparedTextures {
  // Guards `textures`, which a worker fills in prepare_own_icon_textures while the main thread
  // takes from it.
  std::mutex lock;
  std::map<std::pair<std::string, int>, Ref<GdkTexture>> textures;
};

PreparedTextures& prepared() {
  static PreparedTextures* p = new PreparedTextures;  // kept for the process: a worker may still fill it at exit
  return *p;
}

// Moves the picture out and erases its entry, leaving the Cache of the calling thread as its
// holder. The size must match exactly and is in device pixels: a picture prepared at 20 serves 20
// at scale 1 and also 10 at scale 2. After a theme change the same icon is decoded afresh.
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

// What one display needs: the scales its monitors have, the icons asked for so far, and one
// paintable for each icon and scale. `requested` is what a refresh walks, so an icon missing from
// it would keep its old picture.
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
  // A name, or a GIcon in its string form (". GThemedIcon a b", a file's URI).
  const std::string& text = std::get<0>(key);
  // A leading '.' marks GIO's serialized form and ':' or '/' a URI or path; anything else is a
  // plain icon name. So ". GThemedIcon a b" is parsed, while "folder" becomes a themed icon
  // directly.
  Ref<GIcon> icon = text.starts_with('.') || text.find_first_of(":/") != std::string::npos
                        ? adopt(g_icon_new_for_string(text.c_str(), nullptr))
                        : adopt(g_themed_icon_new(text.c_str()));
  // Text that GIO cannot parse gives no icon; the empty result ends up in show_held, which clears
  // the image.
  if (!icon) return {};
  return adopt(gtk_icon_theme_lookup_by_gicon(theme, icon.get(), std::get<1>(key), scale,
                                              std::get<2>(key) ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR,
                                              GtkIconLookupFlags(0)));
}

// Every registered icon at every scale of the display now; paintables of scales that left the
// display stay as they are.
void look_up_all(GdkDisplay* display, DisplayIconEntry& record) {
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  // The scales are renewed before the lookups, so a monitor that has just arrived gets its icons
  // in this same pass.
  record.scales = display_scale_factors(display);
  const std::set<IconRequest> requested = record.requested;
  for (const IconRequest& key : requested)
    for (int scale : record.scales)
      record.paintables[ScaledKey{std::get<0>(key), std::get<1>(key), std::get<2>(key), scale}] =
          look_up(theme, key, scale);
}

// The display held weakly by a handler, or none (said at debug level).
Ref<GdkDisplay> upgrade_display(gpointer data) {
  // g_weak_ref_get returns a strong reference or null, so the display stays alive until the
  // handler that called this is done.
  Ref<GdkDisplay> display = adopt(static_cast<GdkDisplay*>(g_weak_ref_get(static_cast<GWeakRef*>(data))));
  if (!display) g_debug("Failed to upgrade `display`");
  return display;
}

// Makes the user data for one signal connection. It lives on the heap because a GWeakRef must keep
// its address while in use, and each connection needs its own, since free_weak_display releases it
// when that connection ends.
GWeakRef* new_weak_display(GdkDisplay* display) {
  auto* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, display);
  return weak;
}

void free_weak_display(gpointer data, GClosure*) {
  auto* weak = static_cast<GWeakRef*>(data);
  // Cleared before it is freed, or GObject would still know the address and write to it when the
  // display dies.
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
  // Only the added range is new: position 1 with 2 added watches items 1 and 2. Removed monitors
  // need no step here, since the refresh below reads the scales from the monitors that remain.
  for (guint i = position; i < position + added; ++i) {
    Ref<GObject> item = adopt(G_OBJECT(g_list_model_get_item(list, i)));
    if (item && GDK_IS_MONITOR(item.get())) watch_monitor_scale(display.get(), GDK_MONITOR(item.get()));
  }
  refresh_icon_paintables(display.get());
}

// Gives the display's record, making it on first use and connecting the theme and monitor signals
// at that moment, so they are connected once per display name. The reference stays good because
// std::map does not move its entries and none is erased.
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
  // "items-changed" tells only of later changes, so the monitors already present are watched here.
  for (guint i = 0, n = g_list_model_get_n_items(monitors); i < n; ++i) {
    Ref<GdkMonitor> monitor = adopt(GDK_MONITOR(g_list_model_get_item(monitors, i)));
    watch_monitor_scale(display, monitor.get());
  }
  return record;
}

}  // namespace

std::vector<int> display_scale_factors(GdkDisplay* display) {
  // Starts with 1 so the result is never empty, even without monitors. Monitors at 2, 1, 2 give
  // {1, 2, 1, 2}, sorted {1, 1, 2, 2}, then {1, 2}; std::unique drops only neighbours, so the sort
  // has to come first.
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

// Each call connects one more handler, so call it once per monitor: display_record does so for
// those present at the start, on_monitors_changed for those added.
void watch_monitor_scale(GdkDisplay* display, GdkMonitor* monitor) {
  g_signal_connect_data(monitor, "notify::scale-factor", G_CALLBACK(on_monitor_scale_changed),
                        new_weak_display(display), free_weak_display, G_CONNECT_DEFAULT);
}

void refresh_icon_paintables(GdkDisplay* display) {
  auto& records = icon_paintable_cache();
  auto it = records.find(gdk_display_get_name(display));
  if (it == records.end()) return;
  // The lookups must finish before show_again, which hands images whatever the record holds at
  // that moment.
  look_up_all(display, it->second);
  show_again(display);
}

void themed_icon_paintable(GtkWidget* image, std::string_view name, int size) {
  if (!gtk_is_initialized()) g_error("themed_icon_paintable needs GTK initialised");
  GdkDisplay* display = gtk_widget_get_display(image);
  const bool rtl = gtk_widget_get_direction(image) == GTK_TEXT_DIR_RTL;
  DisplayIconEntry& record = display_record(display);
  IconRequest key{std::string(name), size, rtl};
  // A key already known has its paintables, so repeated calls cost one set insert and no theme
  // lookup.
  if (!record.requested.insert(key).second) return;
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  for (int scale : record.scales)
    record.paintables[ScaledKey{std::get<0>(key), size, rtl, scale}] = look_up(theme, key, scale);
}

namespace {

constexpr const char* kShownKey = "tw-themed-icon";

// What show_themed_icon put in an image; the image shows it while it still holds `paintable`.
struct Shown {
  std::string icon;
  int size = 0;
  // Holding a reference keeps this address from being reused by another object, which is why
  // still_shown can compare pointers.
  Ref<GdkPaintable> paintable;
};

Shown* shown_of(GtkImage* image) { return static_cast<Shown*>(g_object_get_data(G_OBJECT(image), kShownKey)); }

// Tells whether the image still has the picture we gave it. It turns false once other code sets
// another picture, and also when the lookup gave none, as `paintable` is then empty.
bool still_shown(GtkImage* image, const Shown& shown) {
  return gtk_image_get_storage_type(image) == GTK_IMAGE_PAINTABLE && shown.paintable &&
         gtk_image_get_paintable(image) == shown.paintable.get();
}

struct ShownImages {
  std::vector<WeakObject<GtkImage>> images;
  std::size_t length_after_pruning = 0;
};

ShownImages& shown_images() {
  thread_local ShownImages images;
  return images;
}

// The held icon at the image's scale and direction; a scale the display's monitors lack (a
// surface GTK scales on its own) is looked up once and held beside them.
Ref<GtkIconPaintable> held_for(GtkWidget* widget, const std::string& icon, int size) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  // Registers the icon first, so that later refreshes cover it.
  themed_icon_paintable(widget, icon, size);
  const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  DisplayIconEntry& record = display_record(display);
  // operator[] makes an empty slot for an unknown scale: with monitors at 1 and 2 and a widget at
  // 3, the slot is empty and the next line fills it; at 2 it is normally full already.
  Ref<GtkIconPaintable>& held = record.paintables[ScaledKey{icon, size, rtl, scale}];
  if (!held) held = look_up(gtk_icon_theme_get_for_display(display), IconRequest{icon, size, rtl}, scale);
  return held;
}

void show_held(GtkImage* image, Shown& shown) {
  Ref<GtkIconPaintable> icon = held_for(GTK_WIDGET(image), shown.icon, shown.size);
  GdkPaintable* paintable = icon ? GDK_PAINTABLE(icon.get()) : nullptr;
  // Setting the same picture again would only queue a redraw.
  if (paintable == nullptr) {
    gtk_image_clear(image);
  } else if (gtk_image_get_storage_type(image) != GTK_IMAGE_PAINTABLE || gtk_image_get_paintable(image) != paintable) {
    gtk_image_set_from_paintable(image, paintable);
  }
  gtk_image_set_pixel_size(image, shown.size);
  // Must match what the image was just given, or still_shown would answer no and later theme,
  // scale and direction changes would pass this image by.
  shown.paintable = paintable != nullptr ? share(paintable) : Ref<GdkPaintable>{};
}

// Leaves alone an image that has since been given another picture, though its handlers and record
// remain.
void show_again_if_shown(GtkImage* image) {
  if (Shown* shown = shown_of(image); shown != nullptr && still_shown(image, *shown)) show_held(image, *shown);
}

void follow(GtkImage* image) {
  ShownImages& r = shown_images();
  // Dead entries are swept only after the list has doubled, which keeps the cost per image low.
  // The first sweep comes at 257 entries; if 200 survive, the next one waits until there are more
  // than 400.
  if (r.images.size() > std::max<std::size_t>(256, 2 * r.length_after_pruning)) {
    std::erase_if(r.images, [](const WeakObject<GtkImage>& weak) { return !weak.lock(); });
    r.length_after_pruning = r.images.size();
  }
  r.images.emplace_back(image);
  // A new scale or direction takes the held icon made for it.
  g_signal_connect(image, "notify::scale-factor",
                   G_CALLBACK(+[](GtkImage* self, GParamSpec*, gpointer) { show_again_if_shown(self); }), nullptr);
  g_signal_connect(image, "direction-changed",
                   G_CALLBACK(+[](GtkImage* self, GtkTextDirection, gpointer) { show_again_if_shown(self); }), nullptr);
}

// Every image of the display that still shows its themed icon takes the icon held for it now.
void show_again(GdkDisplay* display) {
  // Strong references are gathered first: showing an icon emits signals, and a handler that makes
  // a new themed image would grow the list while it is being walked.
  std::vector<Ref<GtkImage>> live;
  for (const WeakObject<GtkImage>& weak : shown_images().images)
    if (Ref<GtkImage> image = weak.lock(); image && gtk_widget_get_display(GTK_WIDGET(image.get())) == display)
      live.push_back(std::move(image));
  for (const Ref<GtkImage>& image : live) show_again_if_shown(image.get());
}

}  // namespace

void show_themed_icon(GtkImage* image, std::string_view name, int size) {
  Shown* shown = shown_of(image);
  if (shown == nullptr) {
    shown = new Shown;
    // The image owns the record and frees it when it dies. Later calls find it again, so follow
    // connects its signals once per image.
    g_object_set_data_full(G_OBJECT(image), kShownKey, shown, +[](gpointer data) { delete static_cast<Shown*>(data); });
    follow(image);
  }
  // The copy is made before the old name is dropped, so `name` may be the very string
  // themed_image_icon_name returned.
  shown->icon = std::string(name);
  shown->size = size;
  show_held(image, *shown);
}

void show_themed_gicon(GtkImage* image, GIcon* icon, int size) {
  if (GLibPtr<char> text{icon != nullptr ? g_icon_to_string(icon) : nullptr}) {
    show_themed_icon(image, text.get(), size);
    return;
  }
  // An icon with no string form (bytes in memory) is no theme's: drawn as it is, held by the image.
  Ref<GtkIconPaintable> drawn;
  // This icon is not registered, so theme or scale changes do not look it up again. A Shown left
  // from an earlier icon no longer matches, and its handlers leave the image alone.
  if (icon != nullptr)
    drawn = adopt(gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(image))),
                                                 icon, size, std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(image))),
                                                 gtk_widget_get_direction(GTK_WIDGET(image)), GtkIconLookupFlags(0)));
  if (drawn) gtk_image_set_from_paintable(image, GDK_PAINTABLE(drawn.get()));
  else gtk_image_clear(image);
  gtk_image_set_pixel_size(image, size);
}

GtkWidget* new_themed_image(std::string_view name, int size) {
  GtkWidget* image = gtk_image_new();
  show_themed_icon(GTK_IMAGE(image), name, size);
  return image;
}

// The pointer is into the image's record and lasts until the next show_themed_icon on that image
// or the image's end.
const char* themed_image_icon_name(GtkImage* image) {
  const Shown* shown = shown_of(image);
  return shown != nullptr && still_shown(image, *shown) ? shown->icon.c_str() : nullptr;
}

std::vector<Ref<GtkIconPaintable>> held_themed_paintables(GdkDisplay* display, std::string_view name, int size,
                                                          bool right_to_left) {
  std::vector<Ref<GtkIconPaintable>> out;
  // Searches the records directly instead of through display_record, so asking does not start
  // watching a display.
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
    // Runs on each change of this theme. The textures go first, so a listener that redraws at once
    // gets new ones, and the listeners are copied because one of them may register another and
    // reallocate the vector.
    g_signal_connect(theme, "changed", G_CALLBACK(+[](GtkIconTheme*, gpointer) {
                       cache().textures.clear();
                       const std::vector<std::function<void()>> listeners = cache().listeners;
                       for (const auto& listener : listeners) listener();
                     }),
                     nullptr);
  }
  // Scale is part of the key although 16 at scale 2 and 32 at scale 1 both decode to 32 pixels,
  // because the theme may choose different artwork for them.
  Key key{std::string(name), pixels, scale};
  if (auto it = c.textures.find(key); it != c.textures.end()) return it->second.texture;
  const std::string wanted(name);
  Ref<GtkIconPaintable> icon = adopt(gtk_icon_theme_lookup_icon(theme, wanted.c_str(), nullptr, pixels, scale,
                                                                gtk_widget_get_direction(widget), GtkIconLookupFlags(0)));
  Ref<GdkTexture> texture;
  // A name without the "-symbolic" ending can still resolve to a symbolic icon, so the result is
  // checked too.
  if (icon && !gtk_icon_paintable_is_symbolic(icon.get())) {
    Ref<GFile> file = adopt(gtk_icon_paintable_get_file(icon.get()));
    GLibPtr<char> path{file ? g_file_get_path(file.get()) : nullptr};
    GLibPtr<char> uri{file && !path ? g_file_get_uri(file.get()) : nullptr};
    const int size = pixels * scale;
    Ref<GdkPixbuf> pixbuf;
    if (path) {
      // Both loaders keep the aspect ratio, so a picture that is not square comes out smaller than
      // `size` on one side.
      pixbuf = adopt(gdk_pixbuf_new_from_file_at_size(path.get(), size, size, nullptr));
    } else if (uri && g_str_has_prefix(uri.get(), "resource://")) {
      // The program's own icons live in its compiled bundle.
      const char* resource = uri.get() + std::strlen("resource://");
      texture = take_prepared(resource, size);
      if (!texture) pixbuf = adopt(gdk_pixbuf_new_from_resource_at_scale(resource, size, size, TRUE, nullptr));
    }
    if (pixbuf) texture = surface_texture(pixbuf.get());
  }
  // Stored even when `texture` is empty, so a name that cannot be drawn is not looked up again for
  // every frame.
  c.textures.emplace(std::move(key), Drawn{texture, std::move(icon)});
  return texture;
}

void prepare_own_icon_textures(int pixels) {
  for (const char* category : {"places", "devices", "mimetypes"}) {
    const std::string folder = std::string(kIconBundlePath) + "/scalable/" + category + "/";
    // Null when the bundle lacks the folder; the loop and g_strfreev both accept that.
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
      // Locked only for the insert, after the slow decoding, so the main thread does not wait for
      // a picture to be rendered. A second run keeps the entry already there.
      std::lock_guard hold(p.lock);
      p.textures.emplace(std::pair{path, pixels}, std::move(texture));
    }
    g_strfreev(names);
  }
}

// The listener joins the calling thread's cache, and it is first called after themed_icon_texture
// has connected to a theme on that thread.
void on_themed_icons_changed(std::function<void()> listener) { cache().listeners.push_back(std::move(listener)); }

}  // namespace tw
