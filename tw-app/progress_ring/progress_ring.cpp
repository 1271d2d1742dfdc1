/*
 * Draws a ring with a turning arc as a GTK widget that steps through frames drawn beforehand.
 * Layout is where drawing happens: allocation works out the size in device pixels and the CSS
 * colour, and fetches the matching textures from a cache shared by the process. Mapping starts a
 * frame clock callback that picks a frame from the time passed and hands its texture to a
 * paintable, which redraws without a new layout. A colour change is noticed while drawing a
 * snapshot and sent back through allocation. The C functions at the top pass GTK's calls on to the
 * C++ state kept inside each widget.
 */
#include "tw-app/progress_ring/progress_ring.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <new>
#include <numbers>

#include "tw-core/base/saturate.hpp"

// GObject allocates this struct as zeroed memory and runs no C++ constructors, so the C++ state is
// built by hand in the instance init and destroyed by hand in finalize.
struct _TwProgressRing {
  GtkWidget parent_instance;
  tw::ProgressRing* state;
  // Room for the state inside the instance itself, so it needs no allocation of its own; `state`
  // points here.
  alignas(tw::ProgressRing) unsigned char storage[sizeof(tw::ProgressRing)];
};

G_DEFINE_FINAL_TYPE(TwProgressRing, tw_progress_ring, GTK_TYPE_WIDGET)

// The picture's one paintable, showing the current frame. Handing the picture a new texture
// makes it queue a resize, and a resize lays the whole toplevel out again (on X11 with round
// trips for the monitor and work area). The ring allocates the picture itself, so the picture
// needs no size of its own: this paintable has none, and a new frame only redraws.
G_DECLARE_FINAL_TYPE(TwRingFrame, tw_ring_frame, TW, RING_FRAME, GObject)

struct _TwRingFrame {
  GObject parent_instance;
  GdkTexture* texture;  // owned; null before the first frames are drawn
};

// Declared ahead because the type macro below names it before its definition.
static void tw_ring_frame_paintable_init(GdkPaintableInterface* iface);

G_DEFINE_FINAL_TYPE_WITH_CODE(TwRingFrame, tw_ring_frame, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, tw_ring_frame_paintable_init))

static void tw_ring_frame_dispose(GObject* object) {
  // Clears the pointer as well as dropping the reference, so a second dispose does nothing and a
  // later snapshot draws nothing.
  g_clear_object(&TW_RING_FRAME(object)->texture);
  G_OBJECT_CLASS(tw_ring_frame_parent_class)->dispose(object);
}

static void tw_ring_frame_class_init(TwRingFrameClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_ring_frame_dispose;
}

static void tw_ring_frame_init(TwRingFrame*) {}

static void tw_ring_frame_paintable_init(GdkPaintableInterface* iface) {
  iface->snapshot = +[](GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    if (GdkTexture* texture = TW_RING_FRAME(paintable)->texture)
      gdk_paintable_snapshot(GDK_PAINTABLE(texture), snapshot, width, height);
  };
  iface->get_current_image = +[](GdkPaintable* paintable) -> GdkPaintable* {
    // The caller owns the result, hence the extra reference. The texture itself never changes, so
    // it can stand for the current image even after the ring moves on to another frame.
    if (GdkTexture* texture = TW_RING_FRAME(paintable)->texture)
      return GDK_PAINTABLE(g_object_ref(texture));
    return gdk_paintable_new_empty(0, 0);
  };
  // Only the size is promised to be constant. The contents flag must stay out, because the texture
  // changes with every frame.
  iface->get_flags = +[](GdkPaintable*) { return GDK_PAINTABLE_STATIC_SIZE; };
}

// Swaps the texture and announces new contents, not a new size, which is what keeps a frame change
// from causing a layout. Showing the same texture again returns early and costs no redraw.
static void tw_ring_frame_show(TwRingFrame* frame, GdkTexture* texture) {
  if (frame->texture == texture) return;
  if (texture != nullptr) g_object_ref(texture);
  g_clear_object(&frame->texture);
  frame->texture = texture;
  gdk_paintable_invalidate_contents(GDK_PAINTABLE(frame));
}

namespace tw {

// Lets the plain C functions of the widget class reach the members of ProgressRing.
struct ProgressRingAccess {
  static void constructed(TwProgressRing* self) {
    ProgressRing& ring = *self->state;
    GtkWidget* picture = gtk_picture_new();
    // The ring lays the picture out itself and the paintable has no size or shape to keep, so the
    // texture is stretched over whatever the picture is given.
    gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_FILL);
    gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
    g_object_set(picture, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    auto* frame = TW_RING_FRAME(g_object_new(tw_ring_frame_get_type(), nullptr));
    gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(frame));
    // The picture holds its own reference by now; this drops the one from creation, leaving the
    // picture as the frame's owner.
    g_object_unref(frame);
    gtk_widget_set_parent(picture, GTK_WIDGET(self));
    ring.picture_ = GTK_PICTURE(picture);
  }
  static void allocate(TwProgressRing* self, int width, int height) {
    self->state->allocate(width, height);
  }
  static void map(TwProgressRing* self) { self->state->update_animation(); }
  static void unmap(TwProgressRing* self) { self->state->stop_tick(); }
  static void snapshot(TwProgressRing* self) {
    ProgressRing& ring = *self->state;
    // A style change can alter the colour without any new allocation. This snapshot still shows
    // the old frames; the queued allocation then fetches frames in the new colour. Before the
    // first frames exist there is nothing to compare.
    if (ring.rendered_ && ring.css_colour() != ring.rendered_colour_)
      gtk_widget_queue_allocate(GTK_WIDGET(self));
  }
  // Dispose may run more than once, so everything released here is also reset to null or zero.
  // With `picture_` null, later calls to show a frame or allocate leave the picture alone.
  static void dispose(TwProgressRing* self) {
    ProgressRing& ring = *self->state;
    ring.stop_tick();
    // Disconnecting also runs the handler's destroy function, which frees its weak reference.
    if (ring.settings_ != nullptr && ring.settings_handler_ != 0)
      g_signal_handler_disconnect(ring.settings_, ring.settings_handler_);
    ring.settings_ = nullptr;
    ring.settings_handler_ = 0;
    // A widget must unparent its children itself before it is finalized.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self)))
      gtk_widget_unparent(child);
    ring.picture_ = nullptr;
  }
};

}  // namespace tw

static void tw_progress_ring_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_progress_ring_parent_class)->constructed(object);
  tw::ProgressRingAccess::constructed(TW_PROGRESS_RING(object));
}

static void tw_progress_ring_dispose(GObject* object) {
  tw::ProgressRingAccess::dispose(TW_PROGRESS_RING(object));
  G_OBJECT_CLASS(tw_progress_ring_parent_class)->dispose(object);
}

static void tw_progress_ring_finalize(GObject* object) {
  // The storage is part of the instance, so only the destructor runs here, and it must run before
  // the parent's finalize frees the memory.
  TW_PROGRESS_RING(object)->state->~ProgressRing();
  G_OBJECT_CLASS(tw_progress_ring_parent_class)->finalize(object);
}

// Asks for the same square side in both directions, with minimum and natural size equal; -1 means
// no baseline.
static void tw_progress_ring_measure(GtkWidget* widget, GtkOrientation, int, int* minimum,
                                     int* natural, int* minimum_baseline, int* natural_baseline) {
  const int size = TW_PROGRESS_RING(widget)->state->size();
  *minimum = size;
  *natural = size;
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

static void tw_progress_ring_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  GTK_WIDGET_CLASS(tw_progress_ring_parent_class)->size_allocate(widget, width, height, baseline);
  tw::ProgressRingAccess::allocate(TW_PROGRESS_RING(widget), width, height);
}

static void tw_progress_ring_map(GtkWidget* widget) {
  // The parent goes first: it marks the widget as mapped, and the animation is stopped instead of
  // started while that mark is missing.
  GTK_WIDGET_CLASS(tw_progress_ring_parent_class)->map(widget);
  tw::ProgressRingAccess::map(TW_PROGRESS_RING(widget));
}

static void tw_progress_ring_unmap(GtkWidget* widget) {
  tw::ProgressRingAccess::unmap(TW_PROGRESS_RING(widget));
  GTK_WIDGET_CLASS(tw_progress_ring_parent_class)->unmap(widget);
}

static void tw_progress_ring_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  tw::ProgressRingAccess::snapshot(TW_PROGRESS_RING(widget));
  GTK_WIDGET_CLASS(tw_progress_ring_parent_class)->snapshot(widget, snapshot);
}

static void tw_progress_ring_class_init(TwProgressRingClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  object_class->constructed = tw_progress_ring_constructed;
  object_class->dispose = tw_progress_ring_dispose;
  object_class->finalize = tw_progress_ring_finalize;
  widget_class->measure = tw_progress_ring_measure;
  widget_class->size_allocate = tw_progress_ring_size_allocate;
  widget_class->map = tw_progress_ring_map;
  widget_class->unmap = tw_progress_ring_unmap;
  widget_class->snapshot = tw_progress_ring_snapshot;
  gtk_widget_class_set_css_name(widget_class, "progressring");
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

static void tw_progress_ring_init(TwProgressRing* self) {
  // Runs before `constructed`, so the state exists by the time the picture is stored in it.
  self->state = new (self->storage) tw::ProgressRing(self);
}

namespace tw {

namespace {

std::uint32_t colour_byte(float component) {
  // With the constant as first argument, std::max also turns NaN into 0. A component of 0.5 gives
  // 127.5, rounded to 128.
  const double c = std::max(0.0, static_cast<double>(component));
  if (c > 1.0) return 255;
  return static_cast<std::uint32_t>(std::min(255.0, std::round(255.0 * c)));
}

std::uint8_t round_byte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// Settings watch: the handler holds the ring only weakly.
void animations_changed(GtkSettings*, GParamSpec*, gpointer data) {
  // Yields a strong reference, or null once the ring is being disposed of; the strong one keeps
  // the ring alive through the update and is dropped after it.
  auto* ring = static_cast<TwProgressRing*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
  if (ring == nullptr) {
    g_debug("Failed to upgrade `ring`");
    return;
  }
  ProgressRingAccess::map(ring);
  g_object_unref(ring);
}

}  // namespace

// Red sits in the lowest byte and alpha in the highest: opaque red packs to 0xff0000ff. The frame
// renderer unpacks in the same order.
std::uint32_t pack_ring_colour(const GdkRGBA& colour) {
  return (colour_byte(colour.alpha) << 24) | (colour_byte(colour.blue) << 16) |
         (colour_byte(colour.green) << 8) | colour_byte(colour.red);
}

// Rounds up so that a fractional scale never leaves the texture smaller than the area it covers:
// 18 at a scale of 1.25 is 22.5, so 23 pixels.
int ring_pixel_size(double scale, int size) {
  return saturated_int(std::ceil(scale * size));
}

int ring_frame_at(std::int64_t elapsed_us) {
  // A negative time counts as 0, since the remainder of a negative number would give a negative
  // frame.
  const std::int64_t elapsed = std::max<std::int64_t>(0, elapsed_us) % kRingTurnMicroseconds;
  // Multiplying before dividing keeps the fraction in whole numbers. Elapsed is below one turn, so
  // the result stays between 0 and kRingFrames - 1; a turn and a half gives the middle frame.
  return static_cast<int>(elapsed * kRingFrames / kRingTurnMicroseconds);
}

namespace {

// Where each of a pixel's 4 x 4 samples lies on the ring, as the fraction of a turn from the
// top, or NaN off the ring. The same for every frame of a size, so it is worked out once.
std::vector<double> ring_sample_turns(int n) {
  // NaN is the starting value, so samples the loop skips count as off the ring. The cast makes the
  // product a std::size_t; `n` must not be negative.
  std::vector<double> turns(static_cast<std::size_t>(n) * n * 16, std::numeric_limits<double>::quiet_NaN());
  const double centre = n / 2.0;
  const double outer = centre;
  // The band is an eighth of the width: for 16 pixels it lies between radius 6 and radius 8.
  const double inner = centre - n / 8.0;
  constexpr double kTurn = 2.0 * std::numbers::pi;
  std::size_t at = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      for (int k = 0; k < 4; ++k) {
        // Samples sit at the middles of quarter pixels: 1/8, 3/8, 5/8 and 7/8.
        const double dy = y + (2 * k + 1) / 8.0 - centre;
        for (int j = 0; j < 4; ++j, ++at) {
          const double dx = x + (2 * j + 1) / 8.0 - centre;
          const double d = std::hypot(dx, dy);
          if (d < inner || d > outer) continue;
          // The swapped arguments put zero at the top and count clockwise, as y grows downwards:
          // right is 0.25, left is -0.25. The range is -0.5 to 0.5, and the renderer wraps it.
          turns[at] = std::atan2(dx, -dy) / kTurn;
        }
      }
    }
  }
  return turns;
}

// Draws one frame as premultiplied RGBA bytes, rows from the top without padding. `turns` must
// come from the same `n`, as both walk the samples in the same order.
std::vector<std::uint8_t> render_frame_from(const std::vector<double>& turns, int index, int n, std::uint32_t colour) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * n * 4, 0);
  const double r = colour & 0xff;
  const double g = (colour >> 8) & 0xff;
  const double b = (colour >> 16) & 0xff;
  const double a = (colour >> 24) & 0xff;
  const double phase = static_cast<double>(index) / kRingFrames;
  std::size_t at = 0;
  for (std::size_t pixel = 0; pixel < static_cast<std::size_t>(n) * n; ++pixel) {
    int counted = 0;
    for (int s = 0; s < 16; ++s, ++at) {
      if (std::isnan(turns[at])) continue;
      // Measures how far the sample lies clockwise past the start of the arc; the arc covers the
      // first 0.3 of a turn. At phase 0.9, a sample at 0.1 gives -0.8, wrapped to 0.2, and is on
      // it.
      double t = std::fmod(turns[at] - phase, 1.0);
      if (t < 0) t += 1.0;
      // Adding 1 to a tiny negative value can round to exactly 1, which belongs at the start of
      // the arc.
      if (t >= 1.0) t -= 1.0;
      if (t < 0.3) ++counted;
    }
    // The share of samples hit smooths the edges and is multiplied by alpha. With 8 of 16 hit in
    // opaque red, red and alpha both become 128.
    const double u = counted / 16.0 * (a / 255.0);
    std::uint8_t* p = &bytes[pixel * 4];
    p[0] = round_byte(u * r);
    p[1] = round_byte(u * g);
    p[2] = round_byte(u * b);
    p[3] = round_byte(u * 255.0);
  }
  return bytes;
}

// Every ring of one pixel size and colour shows the same frames: draw them once for the process
// (a new window's rings would otherwise draw them all again). Main thread only.
std::vector<tw::Ref<GdkTexture>> shared_frames(int pixels, std::uint32_t colour) {
  struct Drawn {
    int pixels;
    std::uint32_t colour;
    std::vector<tw::Ref<GdkTexture>> frames;
  };
  constexpr std::size_t kKept = 8;
  // Looked up by a plain search and dropped in the order drawn, not by last use.
  static auto* drawn = new std::deque<Drawn>();  // kept to the end: textures outlive no display
  for (const Drawn& d : *drawn)
    if (d.pixels == pixels && d.colour == colour) return d.frames;
  std::vector<tw::Ref<GdkTexture>> frames;
  frames.reserve(tw::kRingFrames);
  const std::vector<double> turns = ring_sample_turns(pixels);
  for (int i = 0; i < tw::kRingFrames; ++i) {
    std::vector<std::uint8_t> data = render_frame_from(turns, i, pixels, colour);
    // Copies the pixels, so `data` may go at the end of each round.
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    frames.push_back(tw::Ref<GdkTexture>::adopt(gdk_memory_texture_new(
        pixels, pixels, GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, bytes, static_cast<gsize>(pixels) * 4)));
    g_bytes_unref(bytes);
  }
  // Rings still showing the dropped set hold their own references to its textures; only a later
  // request has to draw it again.
  if (drawn->size() == kKept) drawn->pop_front();
  drawn->push_back({pixels, colour, frames});
  return frames;
}

}  // namespace

std::vector<std::uint8_t> render_ring_frame(int index, int pixel_size, std::uint32_t colour) {
  const int n = std::max(0, pixel_size);
  if (n == 0) return {};
  return render_frame_from(ring_sample_turns(n), index, n, colour);
}

GType ProgressRing::static_type() {
  return TW_TYPE_PROGRESS_RING;
}

TwProgressRing* ProgressRing::create(int size) {
  // The new widget has a floating reference, which the container it is put in takes over.
  auto* ring = TW_PROGRESS_RING(g_object_new(TW_TYPE_PROGRESS_RING, nullptr));
  ring->state->set_size(size);
  return ring;
}

ProgressRing& ProgressRing::of(TwProgressRing* ring) {
  // g_error ends the program, so a wrong or null object never gets as far as the dereference.
  if (!TW_IS_PROGRESS_RING(ring)) g_error("ProgressRing::of needs a TwProgressRing");
  return *ring->state;
}

void ProgressRing::set_size(int size) {
  size_ = std::max(0, size);
  gtk_widget_queue_resize(GTK_WIDGET(owner_));
}

std::uint32_t ProgressRing::css_colour() const {
  GdkRGBA colour{};
  gtk_widget_get_color(GTK_WIDGET(owner_), &colour);
  return pack_ring_colour(colour);
}

// The index is kept even when no frames exist yet, so the first allocation can show the right one.
void ProgressRing::show_frame(int index) {
  current_ = index;
  if (picture_ != nullptr && index >= 0 && static_cast<std::size_t>(index) < frames_.size())
    if (auto* frame = TW_RING_FRAME(gtk_picture_get_paintable(picture_)))
      tw_ring_frame_show(frame, frames_[index].get());
}

void ProgressRing::allocate(int width, int height) {
  if (picture_ != nullptr) gtk_widget_allocate(GTK_WIDGET(picture_), width, height, -1, nullptr);
  const int side = std::min(width, height);
  double scale = gtk_widget_get_scale_factor(GTK_WIDGET(owner_));
  if (GtkNative* native = gtk_widget_get_native(GTK_WIDGET(owner_))) {
    // The widget's scale factor is a whole number, while the surface knows the fractional scale,
    // such as 1.25. Without a surface the whole number has to do.
    if (GdkSurface* surface = gtk_native_get_surface(native))
      scale = gdk_surface_get_scale(surface);
  }
  const int pixels = ring_pixel_size(scale, side);
  const std::uint32_t colour = css_colour();
  if (pixels <= 0) return;
  // Allocation runs far more often than size or colour change; this keeps the frames and the
  // texture on show.
  if (rendered_ && pixels == rendered_pixel_size_ && colour == rendered_colour_) return;
  rendered_pixel_size_ = pixels;
  rendered_colour_ = colour;
  frames_ = shared_frames(pixels, colour);
  rendered_ = true;
  // Same place in the turn, new texture: a resize or colour change does not restart the animation.
  show_frame(current_);
}

void ProgressRing::stop_tick() {
  if (tick_id_ != 0) gtk_widget_remove_tick_callback(GTK_WIDGET(owner_), tick_id_);
  tick_id_ = 0;
}

// Brings the tick callback in line with the animation setting and the mapped state. It can be
// called at any time and again, as it is on mapping and on a change of the setting.
void ProgressRing::update_animation() {
  GtkWidget* widget = GTK_WIDGET(owner_);
  // Connected once, at the first call, and kept through unmapping until dispose.
  if (settings_ == nullptr) {
    settings_ = gtk_widget_get_settings(widget);
    auto* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, owner_);
    settings_handler_ = g_signal_connect_data(
        settings_, "notify::gtk-enable-animations", G_CALLBACK(animations_changed), weak,
        +[](gpointer data, GClosure*) {
          g_weak_ref_clear(static_cast<GWeakRef*>(data));
          g_free(data);
        },
        GConnectFlags(0));
  }
  gboolean animations = TRUE;
  g_object_get(settings_, "gtk-enable-animations", &animations, nullptr);
  if (!animations || !gtk_widget_get_mapped(widget)) {
    stop_tick();
    // With animations off the ring stands still at the first frame.
    show_frame(0);
    return;
  }
  if (tick_id_ != 0) return;
  // Marks the start as unset; the first tick fills in its own frame time, so a turn begins at
  // frame 0 however late that tick comes.
  tick_start_ = -1;
  tick_id_ = gtk_widget_add_tick_callback(
      widget,
      +[](GtkWidget* w, GdkFrameClock* clock, gpointer) -> gboolean {
        ProgressRing& ring = *TW_PROGRESS_RING(w)->state;
        const std::int64_t now = gdk_frame_clock_get_frame_time(clock);
        if (ring.tick_start_ < 0) ring.tick_start_ = now;
        const int frame = ring_frame_at(now - ring.tick_start_);
        // The clock usually ticks more often than the frame changes; equal frames are skipped.
        if (frame != ring.current_) ring.show_frame(frame);
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr);
}

}  // namespace tw
