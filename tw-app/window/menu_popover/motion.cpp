// The opening motion: css classes that pick the stylesheet's slide for the side the menu opens
// towards (corrected once the compositor placed it), and the strip on the side nearest the
// pointer.
#include "tw-app/window/menu_popover/menu_popover_private.hpp"

namespace tw {
namespace {

// Indexed by the numeric value of SlideDirection in set_slide_direction, so the order here has to
// follow the enumerators.
constexpr const char* kSlideClasses[] = {"slides-down", "slides-up", "slides-right", "slides-left"};

bool animations_enabled(GtkWidget* widget) {
  gboolean on = FALSE;
  g_object_get(gtk_widget_get_settings(widget), "gtk-enable-animations", &on, nullptr);
  return on;
}

// A corner counts for both edges it touches: GDK_GRAVITY_NORTH_WEST passes left_edge and top_edge
// alike.
bool left_edge(GdkGravity g) {
  return g == GDK_GRAVITY_NORTH_WEST || g == GDK_GRAVITY_WEST || g == GDK_GRAVITY_SOUTH_WEST;
}
bool right_edge(GdkGravity g) {
  return g == GDK_GRAVITY_NORTH_EAST || g == GDK_GRAVITY_EAST || g == GDK_GRAVITY_SOUTH_EAST;
}
bool top_edge(GdkGravity g) {
  return g == GDK_GRAVITY_NORTH_WEST || g == GDK_GRAVITY_NORTH || g == GDK_GRAVITY_NORTH_EAST;
}
bool bottom_edge(GdkGravity g) {
  return g == GDK_GRAVITY_SOUTH_WEST || g == GDK_GRAVITY_SOUTH || g == GDK_GRAVITY_SOUTH_EAST;
}

SlideDirection direction_of(GtkPositionType position) {
  switch (position) {
    case GTK_POS_TOP: return SlideDirection::Up;
    case GTK_POS_RIGHT: return SlideDirection::Right;
    case GTK_POS_LEFT: return SlideDirection::Left;
    default: return SlideDirection::Down;
  }
}

}  // namespace

void MenuPopover::start_opening_motion() {
  GtkWidget* widget = GTK_WIDGET(owner_);
  const bool old_phase = opening_phase_;
  // The two classes take turns, so one opening never carries the class of the one before. With the
  // flag false, "opening-a" goes and "opening-b" comes; the next call finds it true and does the
  // reverse.
  opening_phase_ = !opening_phase_;
  gtk_widget_remove_css_class(widget, old_phase ? "opening-b" : "opening-a");
  const char* phase = old_phase ? "opening-a" : "opening-b";
  std::optional<Preferences> prefs = browser_preferences(widget);
  const bool animates = animations_enabled(widget) && prefs && prefs->animate_menus;
  if (animates)
    gtk_widget_add_css_class(widget, phase);
  else
    gtk_widget_remove_css_class(widget, phase);
  shown_at_ = g_get_monotonic_time();
  placement_checked_ = false;
  set_slide_direction(direction_of(gtk_popover_get_position(GTK_POPOVER(owner_))));
  // A timer left from an earlier opening would restore full opacity in the middle of this slide.
  if (motion_timer_ != 0) g_source_remove(std::exchange(motion_timer_, 0));
  GtkWidget* contents = gtk_widget_get_first_child(widget);
  if (contents == nullptr) return;
  if (animates && animations_enabled(widget)) {
    // A hair below full opacity keeps the contents on their own layer while they slide.
    gtk_widget_set_opacity(contents, 0.995);
    // The timer owns a heap copy of the weak reference. GLib runs the destroy callback whether the
    // timer fires or is removed early, so the copy is freed once either way.
    motion_timer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kMenuMotionMs,
        +[](gpointer data) -> gboolean {
          auto menu = upgrade(*static_cast<WeakMenu*>(data), "popover");
          if (!menu) return G_SOURCE_REMOVE;
          // Returning G_SOURCE_REMOVE ends the source, so the id is cleared here; otherwise the
          // next opening would try to remove a source that no longer exists.
          of(menu.get()).motion_timer_ = 0;
          if (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(menu.get())))
            gtk_widget_set_opacity(c, 1.0);
          return G_SOURCE_REMOVE;
        },
        new WeakMenu(owner_), +[](gpointer data) { delete static_cast<WeakMenu*>(data); });
  } else {
    // The timer removed above may have been the one due to bring the opacity back from 0.995.
    gtk_widget_set_opacity(contents, 1.0);
  }
}

void MenuPopover::set_slide_direction(SlideDirection direction) {
  // Runs before the early return below, so a changed strip preference takes effect even when the
  // direction stays the same.
  place_strip(direction == SlideDirection::Up);
  const char* css = kSlideClasses[static_cast<int>(direction)];
  const bool same = slide_direction_ == direction;
  slide_direction_ = direction;
  // The field alone proves nothing: it can hold this direction before the class was ever added to
  // the widget.
  if (same && gtk_widget_has_css_class(GTK_WIDGET(owner_), css)) return;
  for (const char* other : kSlideClasses)
    if (other != css) gtk_widget_remove_css_class(GTK_WIDGET(owner_), other);
  gtk_widget_add_css_class(GTK_WIDGET(owner_), css);
}

// Compares the anchors GDK reports for the popup after placement, which reflect any flip. A menu
// whose top edge (NORTH_WEST) sits on the bottom edge of its rectangle (SOUTH_WEST) slides down.
// Sideways pairs are tested first, so they win when corners match both ways; when no pair matches,
// the direction stays as it was.
void MenuPopover::slide_from_placement() {
  // Without a start time one check is enough. With one, repeated checks are allowed until the
  // motion's length has passed, so a late correction does not restart a finished slide. The clock
  // counts microseconds, hence the factor of 1000.
  if (!shown_at_) {
    if (placement_checked_) return;
  } else if (placement_checked_ &&
             g_get_monotonic_time() - *shown_at_ > gint64(kMenuMotionMs) * 1000) {
    return;
  }
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(owner_));
  if (surface == nullptr || !GDK_IS_POPUP(surface)) return;
  // Set only once a popup surface was found, so a call that came too early does not use up the
  // check.
  placement_checked_ = true;
  const GdkGravity rect = gdk_popup_get_rect_anchor(GDK_POPUP(surface));
  const GdkGravity own = gdk_popup_get_surface_anchor(GDK_POPUP(surface));
  if (left_edge(rect) && right_edge(own))
    set_slide_direction(SlideDirection::Left);
  else if (right_edge(rect) && left_edge(own))
    set_slide_direction(SlideDirection::Right);
  else if (bottom_edge(rect) && top_edge(own))
    set_slide_direction(SlideDirection::Down);
  else if (top_edge(rect) && bottom_edge(own))
    set_slide_direction(SlideDirection::Up);
}

void MenuPopover::place_strip(bool opens_upward) {
  // The side the menu opens from is only the default; a preference for Top or Bottom overrides it.
  bool at_bottom = opens_upward;
  if (std::optional<Preferences> prefs = browser_preferences(GTK_WIDGET(owner_))) {
    if (prefs->strip_position == StripPosition::Top) at_bottom = false;
    if (prefs->strip_position == StripPosition::Bottom) at_bottom = true;
  }
  GtkWidget* strip_widget = GTK_WIDGET(strip());
  GtkWidget* box = gtk_widget_get_parent(strip_widget);
  if (box == nullptr || !GTK_IS_BOX(box)) return;
  if (at_bottom) {
    GtkWidget* last = gtk_widget_get_last_child(box);
    // A strip that is already last would be named as its own sibling, so the move is skipped.
    if (last != strip_widget) gtk_box_reorder_child_after(GTK_BOX(box), strip_widget, last);
    gtk_widget_add_css_class(strip_widget, "at-bottom");
  } else {
    // A null sibling moves the strip to the front of the box.
    if (gtk_widget_get_first_child(box) != strip_widget)
      gtk_box_reorder_child_after(GTK_BOX(box), strip_widget, nullptr);
    gtk_widget_remove_css_class(strip_widget, "at-bottom");
  }
}

}  // namespace tw
