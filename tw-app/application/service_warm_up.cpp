#include "tw-app/application/service_warm_up.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

namespace {

// About what the first window's frames take from the heap beyond what start-up left free.
constexpr std::size_t kHeapBytes = std::size_t(8) << 20;
constexpr std::size_t kHeapStep = std::size_t(1) << 20;

struct WarmUp {
  GWeakRef application;
  std::size_t next = 0;
  std::vector<std::string> interface_files;
  std::vector<GType> widget_types;
  char* heap_block = nullptr;
  std::size_t heap_touched = 0;
  std::size_t weights_loaded = 0;
  gulong window_added = 0;
};

void release_heap(WarmUp& warm) { std::free(std::exchange(warm.heap_block, nullptr)); }

void ref_class(GType type) { g_type_class_unref(g_type_class_ref(type)); }

// The widget types registered by now (by the window's class init and the interface files): their
// class inits, templates among them, otherwise wait for the first window.
void gather_widget_types(GType parent, std::vector<GType>& out) {
  guint count = 0;
  GType* children = g_type_children(parent, &count);
  for (guint i = 0; i < count; ++i) {
    if (G_TYPE_IS_CLASSED(children[i]) && !G_TYPE_IS_ABSTRACT(children[i])) out.push_back(children[i]);
    gather_widget_types(children[i], out);
  }
  g_free(children);
}

constexpr const char* kInterfaceFolder = "/io/orvalend/Development/ui/";

std::vector<std::string> interface_files() {
  std::vector<std::string> paths;
  if (char** names = g_resources_enumerate_children(kInterfaceFolder, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
    for (char** name = names; *name != nullptr; ++name) paths.push_back(std::string(kInterfaceFolder) + *name);
    g_strfreev(names);
  }
  return paths;
}

// Registers the types an interface file names, sparing the first window's templates their
// look-ups by name.
void register_interface_types(const std::string& path) {
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return;
  gsize size = 0;
  const std::string_view text(static_cast<const char*>(g_bytes_get_data(bytes, &size)), size);
  GtkBuilder* builder = gtk_builder_new();
  constexpr std::string_view kClass = "class=\"";
  for (std::size_t at = text.find(kClass); at != std::string_view::npos; at = text.find(kClass, at)) {
    at += kClass.size();
    const std::size_t end = text.find('"', at);
    if (end == std::string_view::npos) break;
    (void)gtk_builder_get_type_from_name(builder, std::string(text.substr(at, end - at)).c_str());
  }
  g_object_unref(builder);
  g_bytes_unref(bytes);
}

// GTK draws symbolic icons through gdk-pixbuf's SVG loader, a module loaded on first use.
void load_svg_loader() {
  static constexpr char kSvg[] = "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>";
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
  if (loader == nullptr) return;
  (void)gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(kSvg), sizeof kSvg - 1, nullptr);
  (void)gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
}

std::string desktop_font_name() {
  char* name = nullptr;
  if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-font-name", &name, nullptr);
  std::string text = name != nullptr ? name : "Sans 10";
  g_free(name);
  return text;
}

// The desktop font's first face of a weight through this thread's font map (Pango keeps one a
// thread); the first call anywhere also sets up fontconfig for the whole process.
void load_font(const std::string& name, PangoWeight weight) {
  PangoFontDescription* font = pango_font_description_from_string(name.c_str());
  pango_font_description_set_weight(font, weight);
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_text(layout, "Tidewell 0123456789", -1);
  pango_layout_set_font_description(layout, font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  g_object_unref(context);
  pango_font_description_free(font);
}

constexpr PangoWeight kWeights[] = {PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_SEMIBOLD};

// The first window's frame buffers otherwise grow the heap a page fault at a time. A block
// freed from its own mapping lets malloc keep blocks of that size on the heap; one then grown
// there and freed stays mapped for the window's buffers. A megabyte of it is touched a step.
bool grow_heap(WarmUp& warm) {
  if (warm.heap_block == nullptr && warm.heap_touched == 0) {
    // Written to, so the compiler keeps the pair.
    auto* mapped = static_cast<volatile char*>(std::malloc(kHeapBytes));
    if (mapped != nullptr) mapped[0] = 0;
    std::free(const_cast<char*>(mapped));
    warm.heap_block = static_cast<char*>(std::malloc(kHeapBytes));
    return warm.heap_block != nullptr;
  }
  if (warm.heap_block == nullptr) return false;
  auto* block = static_cast<volatile char*>(warm.heap_block);
  const std::size_t end = std::min(kHeapBytes, warm.heap_touched + kHeapStep);
  for (std::size_t at = warm.heap_touched; at < end; at += 4096) block[at] = 0;
  warm.heap_touched = end;
  if (end < kHeapBytes) return true;
  release_heap(warm);
  return false;
}

// One step; false once nothing is left.
bool run_step(WarmUp& warm) {
  switch (warm.next) {
    case 0:
      ref_class(TW_TYPE_BROWSER_WINDOW);
      warm.interface_files = interface_files();
      break;
    case 1:
      if (warm.interface_files.empty()) break;
      register_interface_types(warm.interface_files.back());
      warm.interface_files.pop_back();
      return true;
    case 2:
      gather_widget_types(GTK_TYPE_WIDGET, warm.widget_types);
      break;
    case 3:
      if (warm.widget_types.empty()) break;
      ref_class(warm.widget_types.back());
      warm.widget_types.pop_back();
      return true;
    case 4:
      if (grow_heap(warm)) return true;
      break;
    case 5:
      // After the heap's steps, so the thread beside has set up fontconfig: no wait for it.
      if (warm.weights_loaded == std::size(kWeights)) break;
      load_font(desktop_font_name(), kWeights[warm.weights_loaded++]);
      return true;
    default:
      return false;
  }
  ++warm.next;
  return true;
}

gboolean warm_up_step(gpointer data) {
  auto& warm = *static_cast<WarmUp*>(data);
  auto* application = static_cast<GtkApplication*>(g_weak_ref_get(&warm.application));
  if (application == nullptr) return G_SOURCE_REMOVE;
  const bool has_window = gtk_application_get_windows(application) != nullptr;
  g_object_unref(application);
  if (has_window || !run_step(warm)) {
    startup_mark(has_window ? "warm-up-stopped" : "warm-up-done");
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void start_service_warm_up(GtkApplication* application) {
  static bool started = false;
  if (std::exchange(started, true)) return;
  auto* warm = new WarmUp;
  g_weak_ref_init(&warm->application, application);
  // A window that comes mid-way gets the block at once, not after its first frames.
  warm->window_added = g_signal_connect(
      application, "window-added",
      G_CALLBACK(+[](GtkApplication*, GtkWindow*, gpointer data) { release_heap(*static_cast<WarmUp*>(data)); }), warm);
  // What is safe off the main thread runs beside it, ready even for a call already waiting.
  if (auto thread = start_detached_thread("tw-warm-up", [font = desktop_font_name()] {
        load_svg_loader();
        // The sidebar's place pictures, which the window would otherwise decode one by one.
        prepare_own_icon_textures(16);
        for (PangoWeight weight : kWeights) load_font(font, weight);
      });
      !thread)
    g_warning("%s", thread.error().c_str());
  // Below every other source: a call, a redraw or any other idle work goes first.
  g_idle_add_full(G_PRIORITY_LOW, warm_up_step, warm, +[](gpointer data) {
    auto* warm = static_cast<WarmUp*>(data);
    release_heap(*warm);
    if (auto* app = g_weak_ref_get(&warm->application)) {
      g_signal_handler_disconnect(app, warm->window_added);
      g_object_unref(app);
    }
    g_weak_ref_clear(&warm->application);
    delete warm;
  });
}

void start_service_warm_up_when_named(GtkApplication* application, TwDesktopIntegration* hub) {
  if (DesktopIntegration::of(hub).file_manager_name_owned()) return start_service_warm_up(application);
  struct Wait {
    GWeakRef application;
    gulong handler = 0;
  };
  auto* wait = new Wait;
  g_weak_ref_init(&wait->application, application);
  wait->handler = g_signal_connect_data(
      hub, "changed", G_CALLBACK(+[](TwDesktopIntegration* hub, gpointer data) {
        auto* wait = static_cast<Wait*>(data);
        if (!DesktopIntegration::of(hub).file_manager_name_owned()) return;
        if (auto* app = static_cast<GtkApplication*>(g_weak_ref_get(&wait->application))) {
          start_service_warm_up(app);
          g_object_unref(app);
        }
        g_signal_handler_disconnect(hub, wait->handler);
      }),
      wait,
      +[](gpointer data, GClosure*) {
        auto* wait = static_cast<Wait*>(data);
        g_weak_ref_clear(&wait->application);
        delete wait;
      },
      GConnectFlags(0));
}

}  // namespace tw
