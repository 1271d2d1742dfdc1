/*
 * Defines a GTK widget with a fixed size that lays its child out at the child's natural size and
 * moves it by a negative offset, so that hidden overflow leaves one rectangle in view. The
 * rectangle is filled in straight after g_object_new; measuring and allocation read it from the
 * instance later. The stylesheet function at the end shares no state with the widget and just
 * builds CSS text from a table.
 */
#include "tw-app/theme/accent_clip.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

struct _TwAccentClip {
  GtkWidget parent_instance;
  int width;
  int height;
  int x;
  int y;
};

G_DEFINE_FINAL_TYPE(TwAccentClip, tw_accent_clip, GTK_TYPE_WIDGET)

namespace {

// GSK keeps offsets that far out as no shift at all rather than a wrapped one.
float shift(int offset) {
  // Widened before the sign change, since negating the smallest int would overflow. An offset of 9
  // gives -9; 40000 gives -40000, which is below -32768, and so 0.
  const long long moved = -static_cast<long long>(offset);
  const bool fits = moved >= std::numeric_limits<std::int16_t>::min() && moved <= std::numeric_limits<std::int16_t>::max();
  return fits ? static_cast<float>(moved) : 0.0F;
}

void measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int* minimum_baseline,
             int* natural_baseline) {
  auto* self = TW_ACCENT_CLIP(widget);
  *minimum = *natural = orientation == GTK_ORIENTATION_HORIZONTAL ? self->width : self->height;
  *minimum_baseline = *natural_baseline = -1;
}

void size_allocate(GtkWidget* widget, int, int, int baseline) {
  auto* self = TW_ACCENT_CLIP(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    int width = 0, height = 0;
    // The width comes first because the height is measured for that width. The clip's own
    // allocated size is ignored, which lets the child be larger than the clip.
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
    const graphene_point_t at = GRAPHENE_POINT_INIT(shift(self->x), shift(self->y));
    // The null start is the identity transform, and gtk_widget_allocate takes ownership of the
    // result, so nothing is released here.
    gtk_widget_allocate(child, width, height, baseline, gsk_transform_translate(nullptr, &at));
  }
}

// GTK expects a widget to unparent its children before it is finalized. A second dispose finds no
// child and skips the loop.
void dispose(GObject* object) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
  G_OBJECT_CLASS(tw_accent_clip_parent_class)->dispose(object);
}

}  // namespace

static void tw_accent_clip_init(TwAccentClip* self) {
  // This does the actual clipping; without it the whole shifted child would be drawn.
  gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
  gtk_widget_set_can_target(GTK_WIDGET(self), FALSE);
}

static void tw_accent_clip_class_init(TwAccentClipClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = dispose;
  GTK_WIDGET_CLASS(klass)->measure = measure;
  GTK_WIDGET_CLASS(klass)->size_allocate = size_allocate;
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

namespace tw {

TwAccentClip* AccentClip::create(GtkWidget* child, int x, int y, int width, int height) {
  auto* clip = TW_ACCENT_CLIP(g_object_new(TW_TYPE_ACCENT_CLIP, nullptr));
  clip->width = std::max(width, 0);
  clip->height = std::max(height, 0);
  clip->x = x;
  clip->y = y;
  // The parent takes over the child's floating reference. The clip itself is returned floating,
  // for its container to sink.
  gtk_widget_set_parent(child, GTK_WIDGET(clip));
  return clip;
}

std::string tint_stylesheet() {
  struct Tint {
    const char* css_class;
    const char* colour;  // null: the class keeps the colour the rest of the skin gives
  };
  static constexpr Tint kTints[] = {
      {"tint-home", "#0078d4"},      {"tint-this-pc", "#347ba7"},   {"tint-network", "#318db9"},
      {"tint-desktop", "#3b8ec7"},   {"tint-downloads", "#138266"}, {"tint-documents", "#4a94d1"},
      {"tint-pictures", "#9a79cb"},  {"tint-music", "#c66b9c"},     {"tint-videos", "#b48540"},
      {"tint-templates", nullptr},   {"tint-public", nullptr},      {"tint-tag-red", "#e03e3e"},
      {"tint-tag-orange", "#e67e22"}, {"tint-tag-yellow", "#d4a017"}, {"tint-tag-green", "#2ea043"},
      {"tint-tag-blue", "#0078d4"},  {"tint-tag-purple", "#8b5cf6"}, {"tint-tag-gray", "#767676"},
  };
  std::string css;
  for (const Tint& tint : kTints)
    if (tint.colour != nullptr) css += std::string(".tinted.") + tint.css_class + " { color: " + tint.colour + "; }\n";
  return css;
}

}  // namespace tw
