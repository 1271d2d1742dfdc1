// Hover intent: a submenu opens 400 ms after the pointer rests on its row and closes 400 ms
// after the pointer left, and the pointer may cross other rows on its way into an open submenu
// (the triangle between the last point and the submenu's near edge).

#include "tw-core/base/saturate.hpp"
#include "tw-app/window/menu_popover/menu_popover_private.hpp"

namespace tw {
namespace {

// The menu is weak, so a timer that outlives it does nothing.
struct HoverTimer {
  WeakMenu menu;
  int row;
  bool open;
};

struct CloseTimer {
  WeakMenu menu;
  WeakMenu submenu;
};

// Tests p1 against the triangle with corners p0, (e, t) and (e, b): the three cross products have
// mixed signs only outside it, and a point on an edge counts as inside. For p0 (0, 10), e 100, t
// 0, b 100, the point (10, 12) gives 300, 9000 and 700, so it is inside; (0, 50) gives 4000, 10000
// and -4000, so it is outside.
bool outside_triangle(graphene_point_t p0, graphene_point_t p1, double e, double t, double b) {
  const double s1 = (e - p0.x) * (p1.y - p0.y) - (t - p0.y) * (p1.x - p0.x);
  const double s2 = (b - t) * (e - p1.x);
  const double s3 = (p0.x - e) * (p1.y - b) - (p0.y - b) * (p1.x - e);
  const bool neg = s1 < 0 || s2 < 0 || s3 < 0;
  const bool pos = s1 > 0 || s2 > 0 || s3 > 0;
  return neg && pos;
}

}  // namespace

void MenuPopover::pointer_motion(double x, double y) {
  GtkListBoxRow* row = gtk_list_box_get_row_at_y(list(), saturated_int(y));
  const graphene_point_t in_list = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  // The position is handed on in the popover's coordinates, the ones hover_row compares with the
  // submenu's edges.
  graphene_point_t in_popover;
  std::optional<graphene_point_t> position;
  if (gtk_widget_compute_point(GTK_WIDGET(list()), GTK_WIDGET(owner_), &in_list, &in_popover))
    position = in_popover;
  const int index = row_index(row);
  hover_row(row != nullptr && index >= 0, index, position);
}

void MenuPopover::hover_row(bool hovered, int row, std::optional<graphene_point_t> position) {
  // The previous point is the tip of the triangle. It moves along with every call, so the triangle
  // narrows as the pointer approaches the submenu.
  const std::optional<graphene_point_t> p0 = last_pointer_;
  last_pointer_ = position;
  if (p0 && position && (p0->x != position->x || p0->y != position->y) && submenu_ != nullptr &&
      gtk_widget_get_mapped(GTK_WIDGET(submenu_))) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(submenu_));
    if (surface != nullptr && GDK_IS_POPUP(surface)) {
      double sub_x = 0, sub_y = 0, own_x = 0, own_y = 0;
      gtk_native_get_surface_transform(GTK_NATIVE(submenu_), &sub_x, &sub_y);
      gtk_native_get_surface_transform(GTK_NATIVE(owner_), &own_x, &own_y);
      // Popup position and surface transforms together express the submenu's box in this menu's
      // coordinates.
      const double left = gdk_popup_get_position_x(GDK_POPUP(surface)) + sub_x - own_x;
      const double top = gdk_popup_get_position_y(GDK_POPUP(surface)) + sub_y - own_y;
      const double bottom = top + gtk_widget_get_height(GTK_WIDGET(submenu_));
      // The near edge is the left one when the submenu lies to the right of the pointer, otherwise
      // the right one. With the pointer at x 150, a submenu starting at 200 gives 200; one
      // starting at -180 and 170 wide gives -10.
      const double edge = left >= p0->x ? left : left + gtk_widget_get_width(GTK_WIDGET(submenu_));
      if (!outside_triangle(*p0, *position, edge, top, bottom) && hovered && row != submenu_row_) {
        if (hover_timer_ != 0) g_source_remove(std::exchange(hover_timer_, 0));
        // Forgetting the row makes the code below treat it as newly entered and start a fresh
        // timer. While the pointer keeps moving towards the submenu, the timer is pushed back each
        // time and the submenu stays open; once it rests on another row, the timer runs out.
        hovered_row_.reset();
      }
    }
  }
  const std::optional<int> value = hovered ? std::optional<int>(row) : std::nullopt;
  // Moving within the same row must not restart its timer, or the submenu would not open until the
  // pointer stood still.
  if (value == hovered_row_) return;
  if (hover_timer_ != 0) g_source_remove(std::exchange(hover_timer_, 0));
  hovered_row_ = value;
  if (!value) return;
  GtkListBoxRow* widget = row_at(row);
  if (widget != nullptr && gtk_widget_is_sensitive(GTK_WIDGET(widget)) &&
      gtk_widget_get_mapped(GTK_WIDGET(owner_))) {
    gtk_widget_grab_focus(GTK_WIDGET(widget));
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(owner_));
    // Focus that follows the pointer shows no focus ring, and close_timer_fired relies on this to
    // tell it from keyboard focus.
    if (root != nullptr && GTK_IS_WINDOW(root)) gtk_window_set_focus_visible(GTK_WINDOW(root), FALSE);
  }
  if (submenu_ != nullptr && submenu_row_ == row) return;
  // With a submenu open, a row without one still starts a timer, which then closes the open
  // submenu. With none open, only rows that can open one need a timer.
  if (submenu_ != nullptr)
    start_hover_timer(row, row_opens_submenu(row));
  else if (row_opens_submenu(row))
    start_hover_timer(row, true);
}

// Callers cancel a running timer first, because the stored id is overwritten here.
void MenuPopover::start_hover_timer(int row, bool open) {
  hover_timer_row_ = row;
  hover_timer_opens_ = open;
  hover_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kMenuHoverMs,
      +[](gpointer data) -> gboolean {
        auto* t = static_cast<HoverTimer*>(data);
        auto menu = upgrade(t->menu, "popover");
        if (!menu) return G_SOURCE_REMOVE;
        MenuPopover& m = of(menu.get());
        // The id is cleared before acting, since open_submenu would otherwise try to remove the
        // source that is running right now.
        m.hover_timer_ = 0;
        // The pointer may have gone to another row or left the list; then the timer has no effect.
        if (m.hovered_row_ == t->row) {
          if (t->open)
            m.open_submenu(t->row, false);
          else
            m.close_submenu();
        }
        return G_SOURCE_REMOVE;
      },
      new HoverTimer{WeakMenu(owner_), row, open},
      +[](gpointer data) { delete static_cast<HoverTimer*>(data); });
}

void MenuPopover::cancel_timers() {
  if (hover_timer_ != 0) g_source_remove(std::exchange(hover_timer_, 0));
  if (close_timer_ != 0) g_source_remove(std::exchange(close_timer_, 0));
  hovered_row_.reset();
}

// Starts one timer for each menu from this one up to the top that has an open submenu. A menu
// whose timer already runs keeps it, and a submenu opened from the keyboard does not close because
// the pointer left.
void MenuPopover::start_close_timers() {
  for (TwMenuPopover* menu = owner_; menu != nullptr; menu = of(menu).parent_menu()) {
    MenuPopover& m = of(menu);
    if (m.close_timer_ != 0 || m.submenu_ == nullptr || of(m.submenu_).opened_by_keyboard_) continue;
    m.close_timer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kMenuHoverMs,
        +[](gpointer data) -> gboolean {
          auto* t = static_cast<CloseTimer*>(data);
          auto owner = upgrade(t->menu, "popover");
          if (!owner) return G_SOURCE_REMOVE;
          of(owner.get()).close_timer_ = 0;
          if (auto sub = t->submenu.lock()) of(owner.get()).close_timer_fired(sub.get());
          return G_SOURCE_REMOVE;
        },
        new CloseTimer{WeakMenu(menu), WeakMenu(m.submenu_)},
        +[](gpointer data) { delete static_cast<CloseTimer*>(data); });
  }
}

// The last check before a submenu closes: it stays if the pointer is over this list or that of any
// submenu below it.
void MenuPopover::close_timer_fired(TwMenuPopover* sub) {
  if (submenu_ != sub) return;
  if (pointer_over_list()) return;
  for (TwMenuPopover* s = sub; s != nullptr; s = of(s).submenu_)
    if (of(s).pointer_over_list()) return;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(owner_));
  // Visible focus means the keyboard is in use; a submenu holding such focus stays open although
  // the pointer is elsewhere.
  if (root != nullptr && GTK_IS_WINDOW(root) && gtk_window_get_focus_visible(GTK_WINDOW(root))) {
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(sub))) return;
  }
  close_submenu();
  if (hover_timer_ != 0) g_source_remove(std::exchange(hover_timer_, 0));
  // Lets the same row open its submenu again when the pointer returns to it.
  hovered_row_.reset();
}

// Walks the same chain as start_close_timers, so coming back into a submenu also saves the menus
// above it.
void MenuPopover::cancel_close_timers() {
  for (TwMenuPopover* menu = owner_; menu != nullptr; menu = of(menu).parent_menu()) {
    MenuPopover& m = of(menu);
    if (m.close_timer_ != 0) g_source_remove(std::exchange(m.close_timer_, 0));
  }
}

// Pins the hover to the row of the open submenu. A later hover_row for that row then sees no
// change and starts no timer.
void MenuPopover::hold_parent_hover() {
  if (hover_timer_ != 0) g_source_remove(std::exchange(hover_timer_, 0));
  hovered_row_ = submenu_ != nullptr ? std::optional<int>(submenu_row_) : std::nullopt;
}

bool MenuPopover::pointer_over_list() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(owner_));
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(owner_));
  if (pointer == nullptr || surface == nullptr) return false;
  double x = 0, y = 0;
  if (!gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) return false;
  double tx = 0, ty = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(owner_), &tx, &ty);
  // Insensitive widgets are included, so resting on a disabled row still counts as being over the
  // list. The transform turns surface coordinates into widget coordinates.
  GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(owner_), x - tx, y - ty, GTK_PICK_INSENSITIVE);
  return picked != nullptr &&
         (picked == GTK_WIDGET(list()) || gtk_widget_is_ancestor(picked, GTK_WIDGET(list())));
}

// Matters only for a submenu with a grab, which can receive pointer events that belong to other
// surfaces. In the other cases, and when there is no pointer device, the answer is true.
bool MenuPopover::pointer_on_own_surface() const {
  if (!is_submenu_ || !gtk_popover_get_autohide(GTK_POPOVER(owner_))) return true;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(owner_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return true;
  return gdk_device_get_surface_at_position(pointer, nullptr, nullptr) ==
         gtk_native_get_surface(GTK_NATIVE(owner_));
}

bool MenuPopover::hover_item_by_label(std::string_view label) {
  int i = 0;
  for (const MenuItem& e : items_) {
    if (e.separator) continue;
    if (e.label == label) {
      // Without a position the triangle test is skipped and the last pointer point is dropped, so
      // the row is taken as hovered at once.
      hover_row(true, i, std::nullopt);
      // Drawn as under the pointer; any other row loses that look.
      for (int r = 0, n = row_count(); r < n; ++r)
        if (GtkListBoxRow* row = row_at(r)) {
          if (r == i) gtk_widget_set_state_flags(GTK_WIDGET(row), GTK_STATE_FLAG_PRELIGHT, FALSE);
          else gtk_widget_unset_state_flags(GTK_WIDGET(row), GTK_STATE_FLAG_PRELIGHT);
        }
      return true;
    }
    ++i;
  }
  return false;
}

}  // namespace tw
