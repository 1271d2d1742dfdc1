/*
 * Keeps a GTK widget whose C struct only carries storage for the C++ object that does the work.
 * create() makes the instance and then builds its parts, and the class functions forward
 * measuring, allocation and teardown to that object. Marks and the scroll fraction come in through
 * set_marks, and allocate turns them into the places of labels and thumb. Mouse input on the track
 * and clicks on the arrows go out through on_seek, on_step and on_hover; nothing here scrolls, so
 * the thumb moves when the owner calls set_marks again.
 */
#include "tw-app/gallery/gallery_scrubber.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/gallery/justified_layout.hpp"
#include "tw-core/i18n/catalogue.hpp"

// GObject allocates this struct as plain memory and runs no C++ constructor, so the state lives in
// raw aligned bytes, and `state` is the pointer that placement new returned for them.
struct _TwGalleryScrubber {
  GtkWidget parent_instance;
  tw::GalleryScrubber* state;
  alignas(tw::GalleryScrubber) unsigned char storage[sizeof(tw::GalleryScrubber)];
};

G_DEFINE_FINAL_TYPE(TwGalleryScrubber, tw_gallery_scrubber, GTK_TYPE_WIDGET)

static void tw_gallery_scrubber_init(TwGalleryScrubber* self) {
  self->state = new (self->storage) tw::GalleryScrubber(self);
}

static void tw_gallery_scrubber_dispose(GObject* object) {
  // Dispose can run more than once. unparent_all leaves null pointers and an empty label list
  // behind, so a second run does nothing.
  TW_GALLERY_SCRUBBER(object)->state->unparent_all();
  G_OBJECT_CLASS(tw_gallery_scrubber_parent_class)->dispose(object);
}

static void tw_gallery_scrubber_finalize(GObject* object) {
  // The destructor has to be called by hand because placement new made the object, and before the
  // parent's finalize, after which the instance memory is gone. It also frees the callbacks and
  // what they captured.
  TW_GALLERY_SCRUBBER(object)->state->~GalleryScrubber();
  G_OBJECT_CLASS(tw_gallery_scrubber_parent_class)->finalize(object);
}

static void tw_gallery_scrubber_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                                        int* minimum_baseline, int* natural_baseline) {
  TW_GALLERY_SCRUBBER(widget)->state->measure(orientation, minimum, natural);
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

static void tw_gallery_scrubber_size_allocate(GtkWidget* widget, int width, int height, int) {
  TW_GALLERY_SCRUBBER(widget)->state->allocate(width, height);
}

static void tw_gallery_scrubber_class_init(TwGalleryScrubberClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_gallery_scrubber_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_gallery_scrubber_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->measure = tw_gallery_scrubber_measure;
  widget_class->size_allocate = tw_gallery_scrubber_size_allocate;
  gtk_widget_class_set_css_name(widget_class, "scrubber");
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_SCROLLBAR);
}

namespace tw {

namespace {

constexpr int kCaretDown12 = 41;
constexpr int kCaretUp12 = 42;
constexpr const char* kSampleYear = "2026";

using Weak = WeakObject<TwGalleryScrubber>;

// The caller keeps `hold` for as long as it uses the returned pointer: that reference keeps the
// widget alive if a callback drops it halfway through.
GalleryScrubber* upgraded(const Weak& weak, Ref<TwGalleryScrubber>& hold) {
  hold = weak.lock();
  if (!hold) {
    g_debug("Failed to upgrade `scrubber`");
    return nullptr;
  }
  return &GalleryScrubber::of(hold.get());
}

GtkWidget* arrow(int code, const std::string& tooltip) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_add_css_class(button, "flat");
  gtk_widget_add_css_class(button, "scrubber-arrow");
  gtk_widget_set_focusable(button, FALSE);
  gtk_button_set_child(GTK_BUTTON(button), new_glyph_image(code, 12));
  gtk_widget_set_tooltip_text(button, tooltip.c_str());
  return button;
}

GtkWidget* bar(const char* css_class) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(box, css_class);
  return box;
}

// The height depends on the width given, so callers pass the width they are about to allocate.
int natural_height(GtkWidget* widget, int width) {
  int minimum = 0, natural = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
  return natural;
}

}  // namespace

// The parts are built after g_object_new, not in init. An instance made any other way has null
// parts, which measure and allocate tolerate.
TwGalleryScrubber* GalleryScrubber::create() {
  auto* scrubber = TW_GALLERY_SCRUBBER(g_object_new(TW_TYPE_GALLERY_SCRUBBER, nullptr));
  of(scrubber).build();
  return scrubber;
}

GalleryScrubber& GalleryScrubber::of(TwGalleryScrubber* scrubber) { return *scrubber->state; }

GalleryScrubber::GalleryScrubber(TwGalleryScrubber* owner) : owner_(owner) {}

void GalleryScrubber::build() {
  // g_error ends the program; a second build would add another set of parts and handlers over the
  // first.
  if (up_ != nullptr) g_error("built once");
  GtkWidget* self = GTK_WIDGET(owner_);
  up_ = arrow(kCaretUp12, translate("Scroll up"));
  down_ = arrow(kCaretDown12, translate("Scroll down"));
  track_ = bar("scrubber-track");
  thumb_ = bar("scrubber-thumb");
  // The thumb and the pointer lie over the track. If they could be targets, they would take the
  // motion and presses meant for its controllers.
  gtk_widget_set_can_target(thumb_, FALSE);
  pointer_ = bar("scrubber-pointer");
  gtk_widget_set_can_target(pointer_, FALSE);
  gtk_widget_set_child_visible(pointer_, FALSE);
  // GTK draws children in the order they were parented, so the thumb and the pointer come after
  // the track to appear above it.
  for (GtkWidget* part : {up_, down_, track_, thumb_, pointer_}) gtk_widget_set_parent(part, self);

  for (const bool up : {true, false}) {
    g_signal_connect_data(up ? up_ : down_, "clicked",
                          G_CALLBACK(+[](GtkButton* button, gpointer data) {
                            Ref<TwGalleryScrubber> hold;
                            GalleryScrubber* s = upgraded(*static_cast<Weak*>(data), hold);
                            // Both arrows share this handler, and comparing the sender with up_
                            // gives the direction.
                            if (s != nullptr && s->on_step) s->on_step(GTK_WIDGET(button) == s->up_);
                          }),
                          new Weak(owner_), +[](gpointer data, GClosure*) { delete static_cast<Weak*>(data); },
                          GConnectFlags(0));
  }
  // Each connection owns its own weak reference and deletes it with the closure, so the handlers
  // do not keep the widget alive.
  const auto release = +[](gpointer data, GClosure*) { delete static_cast<Weak*>(data); };
  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect_data(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion*, double, double y, gpointer data) {
                          Ref<TwGalleryScrubber> hold;
                          GalleryScrubber* s = upgraded(*static_cast<Weak*>(data), hold);
                          // y is relative to the track, which the controller sits on. The lower
                          // bound of 1 avoids a division by zero before the first allocation.
                          if (s != nullptr) s->hover(y / std::max(1, gtk_widget_get_height(s->track_)));
                        }),
                        new Weak(owner_), release, GConnectFlags(0));
  g_signal_connect_data(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion*, gpointer data) {
                          Ref<TwGalleryScrubber> hold;
                          GalleryScrubber* s = upgraded(*static_cast<Weak*>(data), hold);
                          if (s != nullptr) s->hover(std::nullopt);
                        }),
                        new Weak(owner_), release, GConnectFlags(0));
  gtk_widget_add_controller(track_, motion);
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  g_signal_connect_data(click, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double, double y, gpointer data) {
                          Ref<TwGalleryScrubber> hold;
                          GalleryScrubber* s = upgraded(*static_cast<Weak*>(data), hold);
                          if (s != nullptr) s->seek_at(y);
                        }),
                        new Weak(owner_), release, GConnectFlags(0));
  gtk_widget_add_controller(track_, GTK_EVENT_CONTROLLER(click));
  GtkGesture* drag = gtk_gesture_drag_new();
  g_signal_connect_data(drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag*, double, double y, gpointer data) {
                          Ref<TwGalleryScrubber> hold;
                          GalleryScrubber* s = upgraded(*static_cast<Weak*>(data), hold);
                          // drag-update reports offsets from the starting point, so that point is
                          // kept: a start at 100 with an offset of -130 gives -30, which seek_at
                          // clamps to fraction 0.
                          if (s != nullptr) s->drag_start_y_ = y;
                        }),
                        new Weak(owner_), release, GConnectFlags(0));
  g_signal_connect_data(drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag*, double, double dy, gpointer data) {
                          Ref<TwGalleryScrubber> hold;
                          GalleryScrubber* s = upgraded(*static_cast<Weak*>(data), hold);
                          if (s != nullptr) s->seek_at(s->drag_start_y_ + dy);
                        }),
                        new Weak(owner_), release, GConnectFlags(0));
  gtk_widget_add_controller(track_, GTK_EVENT_CONTROLLER(drag));
}

// Turns a track position into a fraction, such as y 100 on a track 400 high into 0.25. A drag may
// leave the track, hence the clamp.
void GalleryScrubber::seek_at(double y) const {
  if (!on_seek) return;
  on_seek(std::clamp(y / std::max(1, gtk_widget_get_height(track_)), 0.0, 1.0));
}

void GalleryScrubber::unparent_all() {
  // The list is emptied before the labels are let go, so nothing reached from the unparenting can
  // see a label that is already on its way out.
  for (GtkWidget* label : std::exchange(year_labels_, {})) gtk_widget_unparent(label);
  for (GtkWidget** part : {&up_, &down_, &track_, &thumb_, &pointer_}) {
    if (*part != nullptr) gtk_widget_unparent(std::exchange(*part, nullptr));
  }
}

void GalleryScrubber::set_marks(std::vector<ScrubberMark> marks, double fraction) {
  // std::clamp passes NaN through, so NaN is turned into 0 first.
  scroll_fraction_ = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  if (same_marks(marks, marks_)) {
    // A plain scroll brings the same marks, so keeping the labels and placing the thumb anew is
    // enough.
    gtk_widget_queue_allocate(GTK_WIDGET(owner_));
    return;
  }
  marks_ = std::move(marks);
  for (GtkWidget* label : std::exchange(year_labels_, {})) gtk_widget_unparent(label);
  for (const YearMark& year : year_marks(marks_)) {
    GtkWidget* label = gtk_label_new(std::to_string(year.year).c_str());
    gtk_widget_add_css_class(label, "scrubber-year");
    gtk_label_set_xalign(GTK_LABEL(label), 1.0f);
    gtk_widget_set_can_target(label, FALSE);
    gtk_widget_set_parent(label, GTK_WIDGET(owner_));
    // Label i belongs to entry i of year_marks(marks_); allocate computes that list again and
    // relies on the same order.
    year_labels_.push_back(label);
  }
  // New labels can change the measured width, so a resize is needed here and not just an
  // allocation.
  gtk_widget_queue_resize(GTK_WIDGET(owner_));
}

// Gives the height in the widget's coordinates, not the track's: with a track that starts at 20
// and is 400 high, fraction 0.5 gives 220.
std::optional<double> GalleryScrubber::pointer_y_at(double fraction) const {
  if (track_ == nullptr) return std::nullopt;
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
  if (!gtk_widget_compute_point(track_, GTK_WIDGET(owner_), &origin, &at)) return std::nullopt;
  return at.y + gtk_widget_get_height(track_) * fraction;
}

void GalleryScrubber::hover(std::optional<double> fraction) {
  std::optional<std::string> label;
  double y = 0;
  if (fraction) {
    const double f = std::isnan(*fraction) ? 0.0 : std::clamp(*fraction, 0.0, 1.0);
    const std::optional<double> pointer = pointer_y_at(f);
    // This only records the state; allocate shows and places the pointer, which is why an
    // allocation is queued below.
    pointer_shown_ = pointer.has_value();
    if (pointer) {
      pointer_y_ = *pointer;
      y = *pointer;
      if (auto index = mark_at(f)) label = marks_[*index].label;
    }
  } else {
    pointer_shown_ = false;
  }
  gtk_widget_queue_allocate(GTK_WIDGET(owner_));
  // Called on every path: an empty label tells the listener to hide the month, both when the mouse
  // leaves and when the mark there has no label.
  if (on_hover) on_hover(std::move(label), y);
}

void GalleryScrubber::measure(GtkOrientation orientation, int* minimum, int* natural) const {
  *minimum = 0;
  *natural = 0;
  if (orientation == GTK_ORIENTATION_VERTICAL) {
    // Only the arrows claim height, since the track takes what is left: two arrows of 20 give 40.
    for (GtkWidget* part : {up_, down_}) {
      if (part == nullptr) continue;
      int m = 0, n = 0;
      gtk_widget_measure(part, orientation, -1, &m, &n, nullptr, nullptr);
      *minimum += m;
      *natural += n;
    }
    return;
  }
  // Wide enough for a year in the scrubber's font, whatever the labels show now.
  PangoLayout* sample = gtk_widget_create_pango_layout(GTK_WIDGET(owner_), kSampleYear);
  int sample_width = 0;
  pango_layout_get_pixel_size(sample, &sample_width, nullptr);
  g_object_unref(sample);
  *minimum = *natural = sample_width + 10;
  // Arrows or labels wider than the sample year raise the width further.
  std::vector<GtkWidget*> measured{up_, down_};
  measured.insert(measured.end(), year_labels_.begin(), year_labels_.end());
  for (GtkWidget* part : measured) {
    if (part == nullptr) continue;
    int m = 0, n = 0;
    gtk_widget_measure(part, orientation, -1, &m, &n, nullptr, nullptr);
    *minimum = std::max(*minimum, m);
    *natural = std::max(*natural, n);
  }
}

// Splits the height into arrow, track and arrow. With height 400 and arrows of 20, a is 20, d 380,
// t 360 and b 380. With height 30, d stays at 20 and t at 1, so no size turns negative.
void GalleryScrubber::allocate(int width, int height) {
  if (up_ == nullptr || down_ == nullptr || track_ == nullptr || thumb_ == nullptr) return;
  const int a = natural_height(up_, width);
  const int d = std::max(a, height - a);
  const int t = std::max(1, d - a);
  const int b = a + t;
  GtkAllocation box{0, 0, width, a};
  gtk_widget_size_allocate(up_, &box, -1);
  box = {0, d, width, a};
  gtk_widget_size_allocate(down_, &box, -1);
  box = {0, a, width, t};
  gtk_widget_size_allocate(track_, &box, -1);

  const std::vector<YearMark> years = year_marks(marks_);
  std::vector<int> heights;
  for (GtkWidget* label : year_labels_) heights.push_back(natural_height(label, width));
  const std::vector<YearLabelPlace> places = place_year_labels(a, t, heights, years);
  for (std::size_t i = 0; i < year_labels_.size(); ++i) {
    // A label without a place is made invisible as a child and gets no allocation; GTK does not
    // draw such a child.
    const bool shown = i < places.size() && places[i].shown;
    gtk_widget_set_child_visible(year_labels_[i], shown);
    if (!shown) continue;
    GtkAllocation place{0, round_to_i32(places[i].top), width, heights[i]};
    gtk_widget_size_allocate(year_labels_[i], &place, -1);
  }

  // The thumb marks where a year label would stand at the scroll position.
  int text_height = 0, lx = 0, ly = 0;
  PangoLayout* layout = nullptr;
  if (!year_labels_.empty()) {
    GtkLabel* first = GTK_LABEL(year_labels_.front());
    text_height = heights.front();
    gtk_label_get_layout_offsets(first, &lx, &ly);
    layout = gtk_label_get_layout(first);
    // The layout belongs to the label. The extra reference makes both branches end with an owned
    // layout, so the one unref below fits either.
    if (layout != nullptr) g_object_ref(layout);
  }
  if (layout == nullptr) {
    layout = gtk_widget_create_pango_layout(GTK_WIDGET(owner_), kSampleYear);
    int sample_width = 0;
    pango_layout_get_pixel_size(layout, &sample_width, &text_height);
    // Without labels the sample year is centred: width 40 and text 30 give 5.
    lx = (width - sample_width) / 2;
    ly = 0;
  }
  PangoRectangle ink{};
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  g_object_unref(layout);
  // The bar reaches one pixel past the digits on each side: with lx 5, ink.x 2 and ink width 28,
  // it starts at 6 and is 30 wide.
  const int bar_width = std::max(1, ink.width + 2);
  const int x = lx + ink.x - 1;
  // Keeps a bar 3 high inside the track, so between 20 and 377 for a 20 and b 380; on a track
  // shorter than 3 it settles at a.
  const auto clamped = [&](int y) { return std::max(a, std::min(y, std::max(a, b - 3))); };
  // With a 20, t 360, text height 17 and fraction 0.5 the label would stand at 20 + 3 + 170 = 193;
  // ly 0 and ink.y 4 then put the thumb at 194, its lower edge touching the top of the digits.
  const int thumb_y =
      clamped(round_to_i32(a + 3 + scroll_fraction_ * std::max(0, t - text_height - 3)) + ly - 3 + ink.y);
  GtkAllocation thumb{x, thumb_y, bar_width, 3};
  gtk_widget_size_allocate(thumb_, &thumb, -1);
  gtk_widget_set_child_visible(pointer_, pointer_shown_);
  if (pointer_shown_) {
    // One pixel up centres the bar, 3 high, on the mouse position.
    GtkAllocation pointer{x, clamped(round_to_i32(pointer_y_) - 1), bar_width, 3};
    gtk_widget_size_allocate(pointer_, &pointer, -1);
  }
}

}  // namespace tw
