/*
 * Turns speed samples into a texture and shows it in a picture child, with the current speed as a
 * label on top. set_progress() and reset() change the samples and mark the graph dirty, which
 * queues an allocation; the allocation calls render(), which builds a new texture only if the
 * data, the size in device pixels or the colours differ from the last one. Drawing only paints the
 * two children, but it also compares the stylesheet's colours and asks for a new rendering at idle
 * when they have changed.
 */
#include "tw-app/window/transfer_panel/speed_graph.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/progress/speed_graph.hpp"

// The three `cached` fields describe the input of the last rendering and count only while
// `cache_valid` is set. `samples` is a pointer because GObject allocates the instance without
// running C++ constructors. `pending_idle` is 0 when no recolouring waits.
struct _TwSpeedGraph {
  GtkWidget parent_instance;
  GtkWidget* picture;
  GtkWidget* label;
  GtkWidget* probes[4];  // area, reached, grid, line
  tw::SpeedSamples* samples;
  bool cache_valid;
  int cached_width;
  int cached_height;
  tw::SpeedGraphColours cached;
  bool dirty;
  guint pending_idle;
  unsigned renders;
};

G_DEFINE_FINAL_TYPE(TwSpeedGraph, tw_speed_graph, GTK_TYPE_WIDGET)

namespace tw {
namespace {

// Each probe is a hidden box whose CSS class gives it a text colour, and that colour is read here.
// The order of the probes must match the class names in init and the fields of SpeedGraphColours.
SpeedGraphColours probe_colours(TwSpeedGraph* self) {
  PackedColour out[4] = {};
  for (int i = 0; i < 4; ++i) {
    GdkRGBA c;
    gtk_widget_get_color(self->probes[i], &c);
    out[i] = pack_colour(c.red, c.green, c.blue, c.alpha);
  }
  return {out[0], out[1], out[2], out[3]};
}

// Rounds up so that the texture covers the last partial pixel: 101 at scale 1.25 is 126.25 and
// becomes 127. NaN is caught first, since clamp() would pass it on and its conversion to int is
// undefined.
int device_size(int logical, double scale) {
  const double v = std::ceil(double(logical) * scale);
  if (std::isnan(v)) return 0;
  return int(std::clamp(v, 0.0, double(std::numeric_limits<int>::max())));
}

void render(TwSpeedGraph* self, int width, int height) {
  // The picture needs its allocation on every pass, even when the texture is kept.
  gtk_widget_allocate(self->picture, width, height, -1, nullptr);
  const SpeedSamples& data = *self->samples;
  const std::optional<double> scale = data.scale();
  if (gtk_widget_get_visible(self->label)) {
    int w = 0, h = 0;
    gtk_widget_measure(self->label, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &w, nullptr, nullptr);
    gtk_widget_measure(self->label, GTK_ORIENTATION_VERTICAL, w, nullptr, &h, nullptr, nullptr);
    // A label wider than the graph is cut to the graph's width.
    w = std::min(w, width);
    int y = height;
    // The height of the current speed, measured from the top. At height 72 with 30 on a scale of
    // 100 it is 72 - 21.6 = 50.4, so 50. Without a speed or a scale it stays at the bottom edge.
    if (data.current() && height > 0 && scale)
      y = std::clamp(int(std::lround(double(height) - double(*data.current()) / *scale * double(height))), 0, height - 1);
    // The label sits 6 from the right edge and 1 above the speed's line. A label 16 high with y =
    // 50 starts at 33; with y = 5 the result is -12 and is raised to 0, so it stays inside the
    // graph.
    const graphene_point_t where =
        GRAPHENE_POINT_INIT(float(std::max(width - w - 6, 0)), float(std::max(0, std::min(y - h - 1, std::max(height - h, 0)))));
    GskTransform* at = gsk_transform_translate(nullptr, &where);
    // The allocation takes over the transform, so it is not released here.
    gtk_widget_allocate(self->label, w, h, -1, at);
  }
  GtkNative* native = gtk_widget_get_native(GTK_WIDGET(self));
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  // A surface can have a fractional scale such as 1.25, while the widget's scale factor is a whole
  // number and serves only while there is no surface.
  const double s = surface != nullptr ? gdk_surface_get_scale(surface) : gtk_widget_get_scale_factor(GTK_WIDGET(self));
  const int W = device_size(width, s), H = device_size(height, s);
  const SpeedGraphColours colours = probe_colours(self);
  // New samples show themselves through `dirty` alone; size and colours are compared. All must be
  // unchanged for the old texture to stay.
  if (!self->dirty && self->cache_valid && W == self->cached_width && H == self->cached_height &&
      colours == self->cached)
    return;
  // The cache is filled even when the size is empty and nothing is drawn. When the graph later
  // gets a real size, that size differs from the recorded one and the texture is rendered.
  self->dirty = false;
  self->cache_valid = true;
  self->cached_width = W;
  self->cached_height = H;
  self->cached = colours;
  if (W < 1 || H < 1) return;
  std::vector<std::uint8_t> pixels = render_speed_graph(W, H, data, colours);
  // g_bytes_new() copies the pixels, so the vector may go at the end of the function. The texture
  // holds the bytes and the picture holds the texture, which is why both references are dropped
  // here.
  GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
  GdkTexture* texture = gdk_memory_texture_new(W, H, GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, bytes, std::size_t(W) * 4);
  g_bytes_unref(bytes);
  gtk_picture_set_paintable(GTK_PICTURE(self->picture), GDK_PAINTABLE(texture));
  g_object_unref(texture);
  ++self->renders;
}

// Whole percent for the progress bar role: a fraction of 0.424 is told as 42.
void update_value(TwSpeedGraph* self) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                 std::round(100.0 * self->samples->fraction()), -1);
}

}  // namespace
}  // namespace tw

static void tw_speed_graph_init(TwSpeedGraph* self) {
  self->samples = new tw::SpeedSamples();
  self->cache_valid = false;
  self->cached_width = self->cached_height = 0;
  self->cached = {};
  // Makes the first allocation render, as there is no earlier texture to compare with.
  self->dirty = true;
  self->pending_idle = 0;
  self->renders = 0;
  GtkWidget* widget = GTK_WIDGET(self);
  gtk_widget_set_hexpand(widget, TRUE);
  gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
  // The graph itself tells its value and speed; the drawing adds nothing to read.
  self->picture = GTK_WIDGET(g_object_new(GTK_TYPE_PICTURE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_picture_set_content_fit(GTK_PICTURE(self->picture), GTK_CONTENT_FIT_FILL);
  // Without this the picture's minimum size would be that of its texture, and a narrower graph
  // would allocate it less than its minimum.
  gtk_picture_set_can_shrink(GTK_PICTURE(self->picture), TRUE);
  gtk_widget_set_parent(self->picture, widget);
  self->label = gtk_label_new(nullptr);
  gtk_widget_add_css_class(self->label, "speed-label");
  gtk_widget_set_visible(self->label, FALSE);
  gtk_widget_set_parent(self->label, widget);
  const char* classes[4] = {"speed-area", "speed-reached", "speed-grid", "speed-line"};
  for (int i = 0; i < 4; ++i) {
    self->probes[i] = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(self->probes[i], classes[i]);
    // Hidden children are not drawn but still have a style, which is all probe_colours() needs.
    gtk_widget_set_visible(self->probes[i], FALSE);
    gtk_widget_set_parent(self->probes[i], widget);
  }
  const std::string label = tw::translate("Operation progress");
  gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, 0.0, GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, 100.0,
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, 0.0, -1);
}

// Children attached with gtk_widget_set_parent() have to be unparented by the widget itself before
// it is finalized. Removing the idle source also frees its weak reference.
static void tw_speed_graph_dispose(GObject* object) {
  auto* self = TW_SPEED_GRAPH(object);
  if (self->pending_idle != 0) g_source_remove(std::exchange(self->pending_idle, 0));
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self))) gtk_widget_unparent(child);
  G_OBJECT_CLASS(tw_speed_graph_parent_class)->dispose(object);
}

static void tw_speed_graph_finalize(GObject* object) {
  delete TW_SPEED_GRAPH(object)->samples;
  G_OBJECT_CLASS(tw_speed_graph_parent_class)->finalize(object);
}

// Asks for no width, so the horizontal expand flag decides it, and for a fixed height of 72. -1
// means that there is no baseline.
static void tw_speed_graph_measure(GtkWidget*, GtkOrientation orientation, int, int* minimum, int* natural,
                                   int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = orientation == GTK_ORIENTATION_VERTICAL ? 72 : 0;
  *minimum_baseline = *natural_baseline = -1;
}

static void tw_speed_graph_size_allocate(GtkWidget* widget, int width, int height, int) {
  tw::render(TW_SPEED_GRAPH(widget), width, height);
}

static void tw_speed_graph_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto* self = TW_SPEED_GRAPH(widget);
  // A theme change recolours it at the next idle.
  if (self->cache_valid && self->pending_idle == 0 && !(tw::probe_colours(self) == self->cached)) {
    self->pending_idle = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          tw::Ref<TwSpeedGraph> graph = static_cast<tw::WeakObject<TwSpeedGraph>*>(data)->lock();
          if (!graph) {
            g_message("Failed to upgrade `graph`");
            return G_SOURCE_REMOVE;
          }
          // The source ends with this callback; clearing its id keeps dispose from removing it
          // again and lets a later colour change schedule a new one.
          graph->pending_idle = 0;
          tw::SpeedGraph::mark_dirty(graph.get());
          return G_SOURCE_REMOVE;
        },
        new tw::WeakObject<TwSpeedGraph>(self),
        [](gpointer data) { delete static_cast<tw::WeakObject<TwSpeedGraph>*>(data); });
  }
  // The picture comes first, so the label lies on top of it. The probes are left out.
  gtk_widget_snapshot_child(widget, self->picture, snapshot);
  gtk_widget_snapshot_child(widget, self->label, snapshot);
}

static void tw_speed_graph_class_init(TwSpeedGraphClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_speed_graph_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_speed_graph_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->measure = tw_speed_graph_measure;
  widget_class->size_allocate = tw_speed_graph_size_allocate;
  widget_class->snapshot = tw_speed_graph_snapshot;
  gtk_widget_class_set_css_name(widget_class, "speedgraph");
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_PROGRESS_BAR);
}

namespace tw {

TwSpeedGraph* SpeedGraph::create() { return TW_SPEED_GRAPH(g_object_new(TW_TYPE_SPEED_GRAPH, nullptr)); }

// An unknown speed still adds a sample with the fraction. The label is not touched then and keeps
// the last speed it showed until reset() hides it.
void SpeedGraph::set_progress(TwSpeedGraph* graph, const std::optional<std::pair<std::uint64_t, std::string>>& speed,
                              double fraction) {
  graph->samples->add(speed ? std::optional(speed->first) : std::nullopt, fraction);
  update_value(graph);
  if (speed) {
    gtk_label_set_text(GTK_LABEL(graph->label), speed->second.c_str());
    gtk_widget_set_visible(graph->label, TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(graph), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, speed->second.c_str(),
                                   -1);
  }
  mark_dirty(graph);
}

void SpeedGraph::reset(TwSpeedGraph* graph) {
  graph->samples->reset();
  gtk_widget_set_visible(graph->label, FALSE);
  update_value(graph);
  mark_dirty(graph);
}

// The flag is needed besides the queued allocation: render() would otherwise find the same size
// and colours and keep the old texture.
void SpeedGraph::mark_dirty(TwSpeedGraph* graph) {
  graph->dirty = true;
  gtk_widget_queue_allocate(GTK_WIDGET(graph));
}

unsigned SpeedGraph::renders(TwSpeedGraph* graph) { return graph->renders; }

GtkLabel* SpeedGraph::label(TwSpeedGraph* graph) { return GTK_LABEL(graph->label); }

}  // namespace tw
