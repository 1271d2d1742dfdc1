/*
 * Lays out a row of crumbs and hides the leading ones that do not fit. The sibling order is fixed:
 * root button, overflow button, then the crumb area, whose crumbs and dividers are parented from
 * outside. strip_measure asks for no minimum width, so strip_allocate decides at each allocation
 * how many crumbs to collapse and which of the two front buttons to show. It records the result in
 * the children's child-visible flags, which visible_buttons reads back.
 */
#include "tw-app/window/address_bar/crumb_strip.hpp"

#include <algorithm>

struct _TwCrumbStrip {
  GtkWidget parent_instance;
  GtkWidget* root_button;
  GtkWidget* overflow_button;
  // Crumbs exist before the first built one, so the overflow button shows even when no built crumb
  // is collapsed.
  bool has_earlier;
};

G_DEFINE_FINAL_TYPE(TwCrumbStrip, tw_crumb_strip, GTK_TYPE_WIDGET)

namespace {

constexpr int kGap = 2;
// Width held back when choosing what to collapse; the last crumb may still grow into it.
constexpr int kReserve = 40;

bool is_crumb(GtkWidget* child) { return GTK_IS_BUTTON(child) && gtk_widget_has_css_class(child, "crumb"); }

int natural_width(GtkWidget* child) {
  int natural = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
  return natural;
}

void strip_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                   int* minimum_baseline, int* natural_baseline) {
  auto* self = TW_CRUMB_STRIP(widget);
  *minimum_baseline = *natural_baseline = -1;
  // A minimum of 0 lets the strip shrink to any width. The natural width has room for every crumb,
  // collapsed ones included, so the strip can ask for its space back.
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    *minimum = 0;
    int total = self->root_button ? natural_width(self->root_button) : 0;
    for (GtkWidget* child : tw::CrumbStrip::crumb_children(self)) total += natural_width(child) + kGap;
    *natural = total;
    return;
  }
  *minimum = *natural = 0;
  // Collapsed children count too, so the height does not jump when crumbs come and go.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    int min = 0, nat = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &min, &nat, nullptr, nullptr);
    *minimum = std::max(*minimum, min);
    *natural = std::max(*natural, nat);
  }
}

struct CrumbItem {
  std::size_t index;   // in the crumb area
  bool has_divider;    // the child before it is not a crumb
};

void strip_allocate(GtkWidget* widget, int width, int height, int) {
  auto* self = TW_CRUMB_STRIP(widget);
  g_assert(self->root_button != nullptr && "built with the strip");
  std::vector<GtkWidget*> area = tw::CrumbStrip::crumb_children(self);
  std::vector<int> widths;
  std::vector<CrumbItem> items;
  for (std::size_t i = 0; i < area.size(); ++i) {
    widths.push_back(natural_width(area[i]));
    if (is_crumb(area[i])) items.push_back({i, i > 0 && !is_crumb(area[i - 1])});
  }
  const std::size_t k = items.size();
  // Noted before the visibility changes below, which can hide the button that has the focus.
  const bool start_focused = gtk_widget_has_focus(self->root_button) || gtk_widget_has_focus(self->overflow_button);
  // The closing divider, if there is one, keeps its place at the end whatever is collapsed.
  const int reserve = !area.empty() && !is_crumb(area.back()) ? widths.back() + kGap : 0;
  const int available = width - reserve - kReserve;

  std::size_t hidden = 0;
  if (k >= 2) {
    hidden = k - 1;
    // Tries hiding h leading crumbs, fewest first; if nothing fits, only the last crumb stays.
    // Take three crumbs of 60 with dividers of 20, front buttons of 24 and a width of 250:
    // available is 250 - 22 - 40 = 188. h = 0 needs 26 + 62 + 84 + 84 = 256, h = 1 needs 172, so
    // one crumb is hidden.
    for (std::size_t h = 0; h + 2 <= k; ++h) {
      int needed = natural_width(h == 0 && !self->has_earlier ? self->root_button : self->overflow_button) + kGap;
      // The first shown crumb is counted without its divider, which the loop over shown hides.
      needed += widths[items[h].index] + kGap;
      for (std::size_t j = h + 1; j < k; ++j) {
        if (items[j].has_divider) needed += widths[items[j].index - 1] + kGap;
        needed += widths[items[j].index] + kGap;
      }
      if (needed <= available) {
        hidden = h;
        break;
      }
    }
  }

  std::vector<bool> shown(area.size(), true);
  // Runs up to and including hidden: crumbs before it go with their dividers, while the crumb at
  // it loses only its divider, as the front button stands there.
  for (std::size_t j = 0; j < k && j <= hidden; ++j) {
    if (j < hidden) shown[items[j].index] = false;
    if (items[j].has_divider) shown[items[j].index - 1] = false;
  }
  const bool collapsed = hidden > 0 || self->has_earlier;
  gtk_widget_set_child_visible(self->root_button, k > 0 && !collapsed);
  gtk_widget_set_child_visible(self->overflow_button, collapsed);
  for (std::size_t i = 0; i < area.size(); ++i) gtk_widget_set_child_visible(area[i], shown[i]);
  // Keeps keyboard focus off collapsed buttons.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_BUTTON(child)) gtk_widget_set_can_focus(child, gtk_widget_get_child_visible(child));

  const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
  GtkWidget* last_crumb = k > 0 ? area[items.back().index] : nullptr;
  int x = 0;
  std::size_t area_index = 0;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    const bool fixed = child == self->root_button || child == self->overflow_button;
    int w = fixed ? natural_width(child) : widths[area_index];
    // Advances for hidden children as well, before the skip below, or the widths would slip out of
    // step with the children.
    if (!fixed) ++area_index;
    if (!gtk_widget_get_child_visible(child)) continue;
    if (child == last_crumb) {
      int min = 0;
      gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &min, nullptr, nullptr, nullptr);
      // With a width of 100, a reserve of 22 and x at 26, 52 is left: a crumb with natural width
      // 90 and minimum 30 gets 52. Below its minimum it keeps the minimum and the strip clips it.
      w = std::min(w, std::max(min, width - reserve - x));
    }
    // Mirrored for right-to-left text: in a width of 200, x = 26 and w = 60 give 200 - 26 - 60 =
    // 114.
    GtkAllocation box{rtl ? width - x - w : x, 0, w, height};
    gtk_widget_size_allocate(child, &box, -1);
    x += w + kGap;
  }

  // Moves the focus to whichever front button replaced the one that had it.
  if (start_focused) {
    GtkWidget* front = collapsed ? self->overflow_button : self->root_button;
    if (gtk_widget_get_child_visible(front) && !gtk_widget_has_focus(front)) gtk_widget_grab_focus(front);
  }
}

// Down without modifiers acts as a click on the button and counts as taken, so the focus does not
// move.
gboolean on_button_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer) {
  constexpr auto kAny = GdkModifierType(GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK |
                                        GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK |
                                        GDK_BUTTON4_MASK | GDK_BUTTON5_MASK | GDK_SUPER_MASK |
                                        GDK_HYPER_MASK | GDK_META_MASK);
  if ((keyval != GDK_KEY_Down && keyval != GDK_KEY_KP_Down) || (state & kAny) != 0) return FALSE;
  g_signal_emit_by_name(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)), "clicked");
  return TRUE;
}

}  // namespace

static void tw_crumb_strip_init(TwCrumbStrip* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  // Clips a last crumb whose minimum is wider than the room left.
  gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
  g_assert(self->root_button == nullptr && "constructed runs once");
  // Root first, overflow second, and both before any crumb: crumb_children takes everything after
  // the overflow button as the crumb area.
  self->root_button = tw::crumb_button("crumb-root");
  gtk_widget_set_parent(self->root_button, widget);
  self->overflow_button = tw::crumb_button("crumb-overflow");
  gtk_widget_set_parent(self->overflow_button, widget);
  gtk_widget_set_child_visible(self->overflow_button, FALSE);
  gtk_widget_set_can_focus(self->overflow_button, FALSE);
}

// A plain GtkWidget does not release its children itself, so each one is unparented, crumbs added
// from outside included.
static void tw_crumb_strip_dispose(GObject* object) {
  GtkWidget* widget = GTK_WIDGET(object);
  while (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_unparent(child);
  G_OBJECT_CLASS(tw_crumb_strip_parent_class)->dispose(object);
}

static void tw_crumb_strip_class_init(TwCrumbStripClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_crumb_strip_dispose;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->measure = strip_measure;
  widget_class->size_allocate = strip_allocate;
  gtk_widget_class_set_css_name(widget_class, "crumbstrip");
}

namespace tw {

GtkWidget* crumb_button(const char* css_class) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_add_css_class(button, css_class);
  gtk_widget_set_focus_on_click(button, FALSE);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_button_key), nullptr);
  gtk_widget_add_controller(button, keys);
  return button;
}

GtkWidget* CrumbStrip::root_button(TwCrumbStrip* strip) { return strip->root_button; }
GtkWidget* CrumbStrip::overflow_button(TwCrumbStrip* strip) { return strip->overflow_button; }

std::vector<GtkWidget*> CrumbStrip::crumb_children(TwCrumbStrip* strip) {
  std::vector<GtkWidget*> out;
  if (strip->overflow_button == nullptr) return out;
  for (GtkWidget* child = gtk_widget_get_next_sibling(strip->overflow_button); child;
       child = gtk_widget_get_next_sibling(child))
    out.push_back(child);
  return out;
}

void CrumbStrip::set_has_earlier(TwCrumbStrip* strip, bool earlier) {
  if (strip->has_earlier == earlier) return;
  strip->has_earlier = earlier;
  // The flag changes no measured size, so a new allocation is enough.
  gtk_widget_queue_allocate(GTK_WIDGET(strip));
}

// Goes by the last allocation and includes the front button on show; arrow keys step through this
// list.
std::vector<GtkWidget*> CrumbStrip::visible_buttons(TwCrumbStrip* strip) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(strip)); child;
       child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_BUTTON(child) && gtk_widget_get_child_visible(child)) out.push_back(child);
  return out;
}

}  // namespace tw
