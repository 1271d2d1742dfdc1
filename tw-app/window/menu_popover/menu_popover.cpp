/*
 * Builds the GTK popover used for the program's menus: a strip of buttons above a scrolling list
 * of rows, with submenus that are popovers of the same type. The GObject callbacks forward to a
 * C++ object stored inside the widget instance, and that object holds the menu's state. Changing
 * the items of a hidden menu just marks its rows stale; they are built when the menu shows or when
 * code asks for the list, and taken apart again in idle time after closing. Opening goes from the
 * show callback through the map handler to the surface's layout signal, and those steps settle
 * height, side and focus. The functions at the end work on a whole window: they find, refresh and
 * dismiss its menus and pass on whether the focus sits in a menu or a rename field.
 */
#include "tw-app/window/menu_popover/menu_popover.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tooltip_guard/tooltip_guard.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/quiet_tooltips.hpp"
#include "tw-app/window/menu_popover/menu_popover_private.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"

G_DEFINE_FINAL_TYPE(TwMenuPopover, tw_menu_popover, GTK_TYPE_POPOVER)

namespace tw {

// The GObject callbacks below are plain static functions, not members, so they reach the menu's
// private methods through this struct.
struct MenuPopoverAccess {
  static void construct(MenuPopover& m) { m.construct(); }
  static void dispose(MenuPopover& m) { m.dispose(); }
  static void show(MenuPopover& m) { m.on_show(); }
  static void unmap(MenuPopover& m) { m.on_unmap(); }
  static void allocated(MenuPopover& m) { m.on_size_allocate(); }
  static void set_submenu_flag(MenuPopover& m) { m.is_submenu_ = true; }
};

// An empty result means that a link between the widget and the preferences is missing, for example
// because the widget has no root yet or sits in a window that is not a browser window. Callers
// must be ready for that.
std::optional<Preferences> browser_preferences(GtkWidget* widget) {
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  if (root == nullptr || !GTK_IS_WINDOW(root)) return std::nullopt;
  TwBrowserWindow* browser = BrowserWindow::from(GTK_WINDOW(root));
  if (browser == nullptr) return std::nullopt;
  TwAppContext* context = BrowserWindow::of(browser).context();
  if (context == nullptr) return std::nullopt;
  return AppContext::of(context).preferences_copy();
}

// A widget whose root is a plain window gives null too, not just one without a root.
GtkApplicationWindow* application_window_of(GtkWidget* widget) {
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  return root != nullptr && GTK_IS_APPLICATION_WINDOW(root) ? GTK_APPLICATION_WINDOW(root)
                                                             : nullptr;
}

// The -1 for a missing row fits row_at, which turns any negative index back into null.
int row_index(GtkListBoxRow* row) { return row != nullptr ? gtk_list_box_row_get_index(row) : -1; }

GtkWidget* menu_glyph(std::string_view glyph, int pixel_size) {
  return new_glyph_image(glyph, pixel_size);
}

}  // namespace tw

using tw::MenuPopover;
using tw::MenuPopoverAccess;

// The C++ object is placed in memory that belongs to the instance, so there is no separate
// allocation to free. In return finalize has to run its destructor by hand and must not delete it.
static void tw_menu_popover_init(TwMenuPopover* self) {
  self->state = new (self->storage) MenuPopover(self);
}

// The parent class finishes its own construction first, so the setup below works on a complete
// popover.
static void tw_menu_popover_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_menu_popover_parent_class)->constructed(object);
  MenuPopoverAccess::construct(*TW_MENU_POPOVER(object)->state);
}

// The state is shut down but not destroyed here. Signals that the parent's dispose sends may still
// reach it, and it has to stay valid until finalize.
static void tw_menu_popover_dispose(GObject* object) {
  auto* self = TW_MENU_POPOVER(object);
  MenuPopoverAccess::dispose(*self->state);
  G_OBJECT_CLASS(tw_menu_popover_parent_class)->dispose(object);
}

// The destructor must come before the parent's finalize, which ends with the instance memory, and
// the state inside it, being freed.
static void tw_menu_popover_finalize(GObject* object) {
  TW_MENU_POPOVER(object)->state->~MenuPopover();
  G_OBJECT_CLASS(tw_menu_popover_parent_class)->finalize(object);
}

// The menu prepares itself before the parent shows it, so that rows, height limit and side are
// settled when GTK first sizes the popup.
static void tw_menu_popover_show(GtkWidget* widget) {
  MenuPopoverAccess::show(*TW_MENU_POPOVER(widget)->state);
  GTK_WIDGET_CLASS(tw_menu_popover_parent_class)->show(widget);
}

// The menu cleans up while the popover is still mapped, and the parent unmaps it afterwards.
static void tw_menu_popover_unmap(GtkWidget* widget) {
  MenuPopoverAccess::unmap(*TW_MENU_POPOVER(widget)->state);
  GTK_WIDGET_CLASS(tw_menu_popover_parent_class)->unmap(widget);
}

// The parent goes first, so the menu's own step sees children that already have their new sizes.
static void tw_menu_popover_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  GTK_WIDGET_CLASS(tw_menu_popover_parent_class)->size_allocate(widget, width, height, baseline);
  MenuPopoverAccess::allocated(*TW_MENU_POPOVER(widget)->state);
}

// A submenu whose minimum and natural width are both 200 reports 199 and 200. A width of zero is
// left alone, which keeps the minimum from going negative.
static void tw_menu_popover_measure(GtkWidget* widget, GtkOrientation orientation, int for_size,
                                    int* minimum, int* natural, int* minimum_baseline,
                                    int* natural_baseline) {
  GTK_WIDGET_CLASS(tw_menu_popover_parent_class)
      ->measure(widget, orientation, for_size, minimum, natural, minimum_baseline,
                natural_baseline);
  // A submenu one pixel narrower than its natural width may still be squeezed by the
  // compositor without GTK refusing the size.
  if (orientation == GTK_ORIENTATION_HORIZONTAL &&
      MenuPopover::of(TW_MENU_POPOVER(widget)).is_submenu() && *minimum == *natural &&
      *natural > 0)
    *minimum = *natural - 1;
}

static void tw_menu_popover_class_init(TwMenuPopoverClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->constructed = tw_menu_popover_constructed;
  object_class->dispose = tw_menu_popover_dispose;
  object_class->finalize = tw_menu_popover_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->show = tw_menu_popover_show;
  widget_class->unmap = tw_menu_popover_unmap;
  widget_class->size_allocate = tw_menu_popover_size_allocate;
  widget_class->measure = tw_menu_popover_measure;
}

namespace tw {
namespace {

// Widest the list may grow, in pixels. It is also the height cap until fit_to_monitor works out a
// better one, and again when no monitor geometry can be had.
constexpr int kMaxContent = 560;
// Floor for the height cap: however little room is computed, even a negative amount, the list is
// allowed this many pixels and scrolls within them.
constexpr int kMinListHeight = 120;

// Comparing the type name needs no Wayland header and also works with a GTK that was built without
// that backend.
bool is_wayland(GdkDisplay* display) {
  return display != nullptr && std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkWaylandDisplay") == 0;
}

// GTK may call this repeatedly for the same row as its neighbours change. An existing separator is
// kept instead of being replaced, and a row without the class loses any header it had.
void header_func(GtkListBoxRow* row, GtkListBoxRow*, gpointer) {
  if (gtk_widget_has_css_class(GTK_WIDGET(row), "after-divider")) {
    if (gtk_list_box_row_get_header(row) == nullptr)
      gtk_list_box_row_set_header(row, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
  } else {
    gtk_list_box_row_set_header(row, nullptr);
  }
}

}  // namespace

// The new popover carries a floating reference, as new widgets do, and whoever gives it a parent
// takes that over. It is still hidden here, so set_items stores the items and builds no rows.
TwMenuPopover* MenuPopover::create(std::vector<MenuItem> items) {
  auto* popover = TW_MENU_POPOVER(g_object_new(TW_TYPE_MENU_POPOVER, nullptr));
  of(popover).set_items(std::move(items));
  return popover;
}

MenuPopover& MenuPopover::of(TwMenuPopover* popover) { return *popover->state; }

// Asking for the list can do real work even on a const menu: it creates the content on first use
// and rebuilds stale rows. Code that must not trigger a build reads owner_->list directly, as
// drop_rows does.
GtkListBox* MenuPopover::list() const {
  if (owner_->list == nullptr) const_cast<MenuPopover*>(this)->build_content();
  build_stale_rows();
  return owner_->list;
}

GtkBox* MenuPopover::strip() const {
  if (owner_->strip == nullptr) const_cast<MenuPopover*>(this)->build_content();
  build_stale_rows();
  return owner_->strip;
}

void MenuPopover::build_stale_rows() const {
  // The menu's own state, not what it shows: its rows are what its items say they are.
  if (rows_stale_) const_cast<MenuPopover*>(this)->build_layout();
}

// The search starts from list(), so this too creates the content and refreshes stale rows if
// needed.
GtkScrolledWindow* MenuPopover::scroller() const {
  GtkWidget* s = gtk_widget_get_ancestor(GTK_WIDGET(list()), GTK_TYPE_SCROLLED_WINDOW);
  return s != nullptr ? GTK_SCROLLED_WINDOW(s) : nullptr;
}

// Null comes back for a negative index and for one past the last row; focus_first_row uses the
// latter to end its loop.
GtkListBoxRow* MenuPopover::row_at(int index) const {
  return index < 0 ? nullptr : gtk_list_box_get_row_at_index(list(), index);
}

// The separators set by header_func are children of the list as well, hence the type test: five
// rows with one divider are six children but count as five.
int MenuPopover::row_count() const {
  int n = 0;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(list())); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_LIST_BOX_ROW(c)) ++n;
  return n;
}

// Looks one level up and no further, since a submenu hangs directly on its parent's popover. A
// submenu without such a parent gives null.
TwMenuPopover* MenuPopover::parent_menu() const {
  if (!is_submenu_) return nullptr;
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(owner_));
  return parent != nullptr && TW_IS_MENU_POPOVER(parent) ? TW_MENU_POPOVER(parent) : nullptr;
}

// The list takes ownership of the controller, so the caller must not release it afterwards.
void MenuPopover::add_list_controller(GtkEventController* controller) {
  gtk_widget_add_controller(GTK_WIDGET(list()), controller);
}

// Sets up what a menu needs even if it is never opened. Strip and list are left to build_content,
// so nothing here may call list() or strip() directly; the handlers may, because they run later.
void MenuPopover::construct() {
  GtkPopover* popover = GTK_POPOVER(owner_);
  GtkWidget* widget = GTK_WIDGET(owner_);
  gtk_popover_set_has_arrow(popover, FALSE);
  gtk_widget_set_halign(widget, GTK_ALIGN_START);
  gtk_popover_set_offset(popover, 0, 4);
  gtk_widget_add_css_class(widget, "tw-menu");

  // The handlers hold weak references because the widget owns them: a strong one would keep the
  // menu alive through its own signal connections.
  const WeakMenu weak(owner_);
  GtkGesture* buttons = gtk_gesture_click_new();
  // Button 0 makes the gesture listen to all mouse buttons; the release handler below picks out
  // the primary one itself.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(buttons), 0);
  // A press inside the menu starts an ordinary click, which the buttons and rows handle
  // themselves, so the release that follows must not activate anything a second time.
  connect(buttons, "pressed", [weak](GtkGestureClick*, int, double, double) {
    if (auto menu = upgrade(weak)) of(menu.get()).armed_ = false;
  }).release();
  // This signal reports a release whose press the gesture never saw, as when the button went down
  // outside the menu, was dragged onto an entry and let go there.
  connect(buttons, "unpaired-release",
          [weak](GtkGestureClick* gesture, double x, double y, guint button, GdkEventSequence*) {
            auto menu = upgrade(weak);
            if (!menu) return;
            MenuPopover& m = of(menu.get());
            // The flag is cleared whichever button was released, so one arming serves at most one
            // release.
            const bool armed = std::exchange(m.armed_, false);
            if (button != 1 || !armed) return;
            GtkWidget* self = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
            GtkWidget* picked = gtk_widget_pick(self, x, y, GTK_PICK_DEFAULT);
            if (picked == nullptr) return;
            GtkWidget* button_widget = gtk_widget_get_ancestor(picked, GTK_TYPE_BUTTON);
            // Only a button inside this menu's strip counts, and further down only a row directly
            // in this menu's list. A release over a button elsewhere, such as inside a row, falls
            // through to the row test.
            if (button_widget != nullptr &&
                gtk_widget_is_ancestor(button_widget, GTK_WIDGET(m.strip()))) {
              // The button saw no press of its own and would not report a click, so the signal is
              // sent on its behalf.
              g_signal_emit_by_name(button_widget, "clicked");
              return;
            }
            GtkWidget* row = gtk_widget_get_ancestor(picked, GTK_TYPE_LIST_BOX_ROW);
            if (row != nullptr && gtk_widget_get_parent(row) == GTK_WIDGET(m.list()))
              m.activate_row(row_index(GTK_LIST_BOX_ROW(row)));
          })
      .release();
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(buttons));

  // The surface does not exist before the widget is realized, and a new one is made after each
  // unrealize, so these connections are made again each time.
  connect(widget, "realize", [weak](GtkWidget*) {
    auto menu = upgrade(weak);
    if (!menu) return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(menu.get()));
    if (surface == nullptr) return;
    const WeakMenu w(menu.get());
    connect(surface, "enter-monitor", [w](GdkSurface*, GdkMonitor*) {
      if (auto m = upgrade(w))
        if (gtk_widget_get_visible(GTK_WIDGET(m.get()))) of(m.get()).fit_to_monitor();
    }).release();
    // The height given here is what the popup really got, which can be less than it asked for.
    connect(surface, "layout", [w](GdkSurface*, int, int height) {
      if (auto m = upgrade(w)) {
        of(m.get()).flip_when_clipped(height);
        of(m.get()).slide_from_placement();
      }
    }).release();
    // While the surface waits to be mapped the main loop is idle: batches built then would
    // only lengthen the first frame. A popup's clock is its window's, which outlives the menu:
    // the menu holds the connection.
    of(menu.get()).paint_watch_ = connect(gdk_surface_get_frame_clock(surface), "after-paint", [w](GdkFrameClock*) {
      if (auto m = upgrade(w))
        if (of(m.get()).rows_wait_for_paint_) of(m.get()).start_row_batches();
    });
  }).release();

  connect(widget, "map", [weak](GtkWidget* w) {
    auto menu = upgrade(weak);
    if (!menu || !gtk_widget_get_visible(w)) return;
    MenuPopover& m = of(menu.get());
    // on_show has already done this, but with the parent's surface, because the popup was not
    // mapped then. Now its own surface tells which monitor it is on.
    m.fit_to_monitor();
    // A submenu opened with the pointer leaves the focus where it is. For one opened from the
    // keyboard, popup_at_rect moves the focus.
    if (m.is_submenu()) return;
    m.focus_first_row();
    const WeakMenu again(menu.get());
    // A second look once the main loop is idle, in case the focus moved elsewhere during opening.
    // The heap copy of the weak reference is freed by the destroy callback, whether or not the
    // idle function ever ran.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          auto later = upgrade(*static_cast<WeakMenu*>(data), "popover");
          if (!later || !gtk_widget_get_mapped(GTK_WIDGET(later.get()))) return G_SOURCE_REMOVE;
          MenuPopover& mm = of(later.get());
          GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(later.get()));
          GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
          const bool row_has_focus =
              focus != nullptr && gtk_widget_get_parent(focus) == GTK_WIDGET(mm.list());
          // Focus on the list itself is accepted too, because focus_first_row puts it there when
          // it highlights an insensitive first row.
          if (!row_has_focus && focus != GTK_WIDGET(mm.list())) mm.focus_first_row();
          return G_SOURCE_REMOVE;
        },
        new WeakMenu(again), +[](gpointer data) { delete static_cast<WeakMenu*>(data); });
  }).release();

  connect(widget, "closed", [weak](GtkPopover*) {
    if (auto menu = upgrade(weak)) of(menu.get()).cancel_timers();
  }).release();
  connect(widget, "closed", [weak](GtkPopover*) {
    if (auto menu = upgrade(weak)) of(menu.get()).clear_first_row_highlight();
  }).release();
  // Each opening builds the rows anew: taking the old ones apart once the menu is closed, when
  // nobody waits for it, spares the next opening that work, which grows with the menu's length.
  connect(widget, "closed", [weak](GtkPopover*) {
    auto menu = upgrade(weak);
    if (!menu) return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          auto later = upgrade(*static_cast<WeakMenu*>(data), "popover");
          // The menu may have been opened again before the idle call came; dropping rows then
          // would empty it in front of the user.
          if (later && !gtk_widget_get_visible(GTK_WIDGET(later.get()))) of(later.get()).drop_rows();
          return G_SOURCE_REMOVE;
        },
        new WeakMenu(menu.get()), +[](gpointer data) { delete static_cast<WeakMenu*>(data); });
  }).release();

  set_style(false);
  TooltipGuard::attach(popover);
}

// The strip, the list and their scroller: most menus of a window are never opened, so these
// are made when the menu first shows or its rows are first looked at.
void MenuPopover::build_content() {
  // g_error ends the program. A second build would swap the child widgets out from under the
  // pointers and handlers made by the first.
  if (owner_->list != nullptr || owner_->strip != nullptr) g_error("the content is built once per object");
  GtkPopover* popover = GTK_POPOVER(owner_);
  GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_set_homogeneous(GTK_BOX(strip), FALSE);
  gtk_widget_add_css_class(strip, "context-strip");
  gtk_accessible_update_property(GTK_ACCESSIBLE(strip), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("File actions").c_str(), -1);
  g_object_set(strip, "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
  gtk_widget_set_visible(strip, FALSE);

  auto* list = GTK_LIST_BOX(
      g_object_new(GTK_TYPE_LIST_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_MENU, nullptr));
  // Rows act on a click and are never selected; the visible mark on a row comes from its hover
  // state or the focus.
  gtk_list_box_set_selection_mode(list, GTK_SELECTION_NONE);
  gtk_list_box_set_activate_on_single_click(list, TRUE);
  gtk_list_box_set_header_func(list, header_func, nullptr, nullptr);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), strip);
  GtkWidget* scroller = gtk_scrolled_window_new();
  auto* sw = GTK_SCROLLED_WINDOW(scroller);
  // Rows never scroll sideways. With natural sizes propagated, the scroller is as tall as its rows
  // up to the cap: rows of 400 pixels make it 400 high, rows of 900 stop at 560 and scroll.
  gtk_scrolled_window_set_policy(sw, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(sw, TRUE);
  gtk_scrolled_window_set_propagate_natural_width(sw, TRUE);
  gtk_scrolled_window_set_max_content_width(sw, kMaxContent);
  gtk_scrolled_window_set_max_content_height(sw, kMaxContent);
  gtk_widget_set_focusable(scroller, FALSE);
  gtk_scrolled_window_set_child(sw, GTK_WIDGET(list));
  gtk_box_append(GTK_BOX(box), scroller);
  gtk_popover_set_child(popover, box);
  // From here on list() and strip() find these pointers set and no longer call this method.
  owner_->strip = GTK_BOX(strip);
  owner_->list = list;
  owner_->scroller = sw;

  const WeakMenu weak(owner_);
  GtkWidget* list_widget = GTK_WIDGET(list);

  connect(list, "row-activated", [weak](GtkListBox*, GtkListBoxRow* row) {
    if (auto menu = upgrade(weak)) of(menu.get()).activate_row(row_index(row));
  }).release();

  GtkEventController* motion = gtk_event_controller_motion_new();
  connect(motion, "enter", [weak](GtkEventControllerMotion*, double x, double y) {
    auto menu = upgrade(weak);
    if (!menu) return;
    MenuPopover& m = of(menu.get());
    // Coming back over the list takes back the closing that the leave handler below started.
    if (m.pointer_on_own_surface()) {
      if (TwMenuPopover* parent = m.parent_menu()) of(parent).hold_parent_hover();
      m.cancel_close_timers();
      m.pointer_motion(x, y);
    } else {
      // A grabbing submenu hears of a pointer over another surface: drop any row highlight.
      const WeakMenu again(menu.get());
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          +[](gpointer data) -> gboolean {
            if (auto later = upgrade(*static_cast<WeakMenu*>(data), "popover")) {
              GtkListBox* l = of(later.get()).list();
              for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(l)); c != nullptr;
                   c = gtk_widget_get_next_sibling(c))
                gtk_widget_unset_state_flags(c, GTK_STATE_FLAG_PRELIGHT);
            }
            return G_SOURCE_REMOVE;
          },
          new WeakMenu(again), +[](gpointer data) { delete static_cast<WeakMenu*>(data); });
    }
  }).release();
  connect(motion, "motion", [weak](GtkEventControllerMotion*, double x, double y) {
    auto menu = upgrade(weak);
    if (!menu) return;
    MenuPopover& m = of(menu.get());
    // A submenu that hides itself on outside clicks holds a grab, so it also hears motion over
    // other surfaces. Such motion must neither stop the close timers nor count as hovering here.
    if (m.is_submenu() && gtk_popover_get_autohide(GTK_POPOVER(menu.get()))) {
      if (!m.pointer_on_own_surface()) return;
      if (TwMenuPopover* parent = m.parent_menu()) of(parent).hold_parent_hover();
      // The controller sits on the list, so y is already in the list's coordinates. The last
      // argument keeps the row's other state flags as they are.
      if (GtkListBoxRow* row = gtk_list_box_get_row_at_y(m.list(), saturated_int(y)))
        gtk_widget_set_state_flags(GTK_WIDGET(row), GTK_STATE_FLAG_PRELIGHT, FALSE);
    }
    m.cancel_close_timers();
    m.clear_first_row_highlight();
    m.pointer_motion(x, y);
  }).release();
  connect(motion, "leave", [weak](GtkEventControllerMotion*) {
    auto menu = upgrade(weak);
    if (!menu) return;
    MenuPopover& m = of(menu.get());
    // A leave can arrive while the pointer is in fact still over the list; treating it as real
    // would start closing a menu in use.
    if (m.pointer_over_list()) return;
    m.hover_row(false, -1, std::nullopt);
    m.start_close_timers();
  }).release();
  gtk_widget_add_controller(list_widget, motion);

  // Connected after the default handler, so the focus has already moved when after_cursor_move
  // looks at it.
  connect(list, "move-cursor",
          [weak](GtkListBox*, GtkMovementStep, int, gboolean, gboolean) {
            if (auto menu = upgrade(weak)) of(menu.get()).after_cursor_move();
          },
          G_CONNECT_AFTER)
      .release();

  GtkEventController* access = gtk_event_controller_key_new();
  connect(access, "key-pressed",
          [weak](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean {
            auto menu = upgrade(weak);
            return menu && of(menu.get()).access_key_pressed(keyval, state);
          })
      .release();
  gtk_widget_add_controller(list_widget, access);

  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  // In the capture phase this sees the press before the rows do. Denying the sequence in the
  // handler lets the same press go on to the row, so it merely ends keyboard mode.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  connect(press, "pressed", [weak](GtkGestureClick* gesture, int, double, double) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
    if (auto menu = upgrade(weak)) of(menu.get()).keyboard_mode_ = false;
  }).release();
  gtk_widget_add_controller(list_widget, GTK_EVENT_CONTROLLER(press));

  GtkEventController* keys = gtk_event_controller_key_new();
  connect(keys, "key-pressed",
          [weak](GtkEventControllerKey*, guint keyval, guint, GdkModifierType) -> gboolean {
            auto menu = upgrade(weak);
            return menu && of(menu.get()).submenu_key_pressed(keyval);
          })
      .release();
  gtk_widget_add_controller(list_widget, keys);

  // Returning true tells GTK that the arrow key was dealt with, so it does not try to carry the
  // focus out of the list.
  connect(list, "keynav-failed", [weak](GtkWidget*, GtkDirectionType direction) -> gboolean {
    auto menu = upgrade(weak);
    return menu && of(menu.get()).wrap_focus(direction);
  }).release();
}

// GObject may dispose an object more than once. Both source ids are zeroed as they are removed, so
// a second run finds nothing to remove. The paint watch needs cutting by hand because the frame
// clock lives longer than the menu.
void MenuPopover::dispose() {
  if (row_build_source_ != 0) g_source_remove(std::exchange(row_build_source_, 0));
  if (motion_timer_ != 0) g_source_remove(std::exchange(motion_timer_, 0));
  cancel_timers();
  close_submenu();
  paint_watch_.disconnect();
}

void MenuPopover::set_items(std::vector<MenuItem> items) {
  items_ = std::move(items);
  rebuild_rows();
}

// The style is set before the rebuild, so rows built right away for an open menu already follow
// it.
void MenuPopover::set_styled_items(bool compact, std::vector<MenuItem> strip_items) {
  strip_items_ = std::move(strip_items);
  set_style(compact);
  rebuild_rows();
}

// The two classes exclude each other, so the other one is taken off first. Rows are not rebuilt
// here; that is the caller's job.
void MenuPopover::set_style(bool compact) {
  compact_ = compact;
  GtkWidget* widget = GTK_WIDGET(owner_);
  gtk_widget_remove_css_class(widget, compact ? "classic" : "compact");
  gtk_widget_add_css_class(widget, compact ? "compact" : "classic");
  const std::string label =
      translate(compact ? "Windows 11 style menu" : "Windows 10 style menu");
  gtk_accessible_update_property(GTK_ACCESSIBLE(owner_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

// Keyboard mode follows the underline argument either way, but underlining is kept for legacy
// menus: set_legacy(false, true) turns keyboard mode on and underlining off.
void MenuPopover::set_legacy(bool legacy, bool underline) {
  legacy_ = legacy;
  if (legacy) {
    underline_access_keys_ = underline;
    keyboard_mode_ = underline;
    gtk_widget_add_css_class(GTK_WIDGET(owner_), "legacy");
  } else {
    underline_access_keys_ = false;
    keyboard_mode_ = underline;
    gtk_widget_remove_css_class(GTK_WIDGET(owner_), "legacy");
  }
}

void MenuPopover::drop_rows() {
  // Reads the pointer directly, since list() would build the very rows that are to go. Without
  // content, or with rows already stale, there is nothing to do.
  if (owner_->list == nullptr || rows_stale_) return;
  // Pending batches are stopped before the list is emptied, or a later one would put rows back
  // into it.
  if (row_build_source_ != 0) g_source_remove(std::exchange(row_build_source_, 0));
  pending_rows_.clear();
  rows_wait_for_paint_ = false;
  close_submenu();
  gtk_list_box_remove_all(owner_->list);
  rows_stale_ = true;
}

void MenuPopover::rebuild_rows() {
  // Most menus are made with the window and many are never opened: they wait.
  if (!gtk_widget_get_visible(GTK_WIDGET(owner_))) {
    // Much like drop_rows, except that old row widgets stay in the list until the next build; the
    // flag keeps list() from handing them out as current.
    if (row_build_source_ != 0) g_source_remove(std::exchange(row_build_source_, 0));
    pending_rows_.clear();
    rows_wait_for_paint_ = false;
    close_submenu();
    rows_stale_ = true;
    return;
  }
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(owner_));
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  if (focus == nullptr) {
    build_layout();
    return;
  }
  // Worked out before build_layout, because rebuilding can destroy the focused widget and the
  // pointer to it must not be used afterwards.
  const bool inside =
      gtk_widget_get_mapped(GTK_WIDGET(owner_)) && gtk_widget_is_ancestor(focus, GTK_WIDGET(owner_));
  GtkWidget* row = GTK_IS_LIST_BOX_ROW(focus) ? focus
                                             : gtk_widget_get_ancestor(focus, GTK_TYPE_LIST_BOX_ROW);
  if (row != nullptr && gtk_widget_get_parent(row) == GTK_WIDGET(list())) {
    const int index = row_index(GTK_LIST_BOX_ROW(row));
    build_layout();
    if (!inside) return;
    // Focus returns to the same position, not the same item. If row 5 had it and the new menu has
    // three rows, or row 5 is now insensitive, focus goes to the first usable row.
    GtkListBoxRow* again = row_at(index);
    if (again != nullptr && gtk_widget_is_sensitive(GTK_WIDGET(again)))
      gtk_widget_grab_focus(GTK_WIDGET(again));
    else
      focus_first_row();
    return;
  }
  build_layout();
  if (inside) focus_first_row();
}

void MenuPopover::focus_first_row() {
  GtkListBoxRow* first = row_at(0);
  // An insensitive row cannot take the focus. In this kind of menu it is marked with a style class
  // instead, and the list holds the focus so that keys still arrive.
  if (first != nullptr && !gtk_widget_is_sensitive(GTK_WIDGET(first)) && window_menu_ &&
      underline_access_keys_) {
    first_row_highlight_ = true;
    gtk_widget_add_css_class(GTK_WIDGET(first), "first-row-highlight");
    gtk_widget_grab_focus(GTK_WIDGET(list()));
    return;
  }
  // Stops at the first sensitive row. A menu that is empty or entirely insensitive leaves the
  // focus unchanged.
  for (int i = 0;; ++i) {
    GtkListBoxRow* row = row_at(i);
    if (row == nullptr) return;
    if (gtk_widget_is_sensitive(GTK_WIDGET(row))) {
      gtk_widget_grab_focus(GTK_WIDGET(row));
      return;
    }
  }
}

void MenuPopover::popup_at_rect(GdkRectangle rect, bool by_keyboard) {
  opened_by_keyboard_ = by_keyboard;
  GdkRectangle at = rect;
  // Shrinks the rectangle to the pixel at its top right corner: x 100 and width 40 give a 1 by 1
  // rectangle at x 139.
  if (point_anchor_) at = GdkRectangle{rect.x + rect.width - 1, rect.y, 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(owner_), &at);
  const bool guard = is_submenu_ && gtk_popover_get_autohide(GTK_POPOVER(owner_));
  // An insensitive widget cannot take the focus, so showing the submenu does not pull it away from
  // the parent. Sensitivity is restored before the keyboard case below, which needs sensitive
  // rows.
  if (guard) gtk_widget_set_sensitive(GTK_WIDGET(owner_), FALSE);
  gtk_popover_popup(GTK_POPOVER(owner_));
  if (guard) gtk_widget_set_sensitive(GTK_WIDGET(owner_), TRUE);
  // Measured after the popup call, because showing the menu is what builds its current rows.
  gtk_widget_measure(GTK_WIDGET(owner_), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural_width_,
                     nullptr, nullptr);
  gtk_widget_measure(GTK_WIDGET(owner_), GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural_height_,
                     nullptr, nullptr);
  if (by_keyboard) focus_first_row();
}

void MenuPopover::fit_to_monitor() {
  GtkWidget* widget = GTK_WIDGET(owner_);
  GdkSurface* surface = nullptr;
  // Before mapping, the parent's surface stands in for the popup's own when looking for the
  // monitor. If neither gives one, the display's first monitor is used.
  if (gtk_widget_get_mapped(widget)) {
    surface = gtk_native_get_surface(GTK_NATIVE(owner_));
  } else if (GtkWidget* parent = gtk_widget_get_parent(widget)) {
    if (GtkNative* native = gtk_widget_get_native(parent)) surface = gtk_native_get_surface(native);
  }
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = nullptr;
  if (surface != nullptr) monitor = gdk_display_get_monitor_at_surface(display, surface);
  if (monitor == nullptr) {
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) > 0) {
      auto* first = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
      monitor = first;
      g_object_unref(first);  // the display keeps it
    }
  }
  GdkRectangle geometry{};
  if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &geometry);
  GtkScrolledWindow* sw = scroller();
  if (sw == nullptr) return;
  if (monitor == nullptr || geometry.height <= 0) {
    gtk_scrolled_window_set_max_content_height(sw, kMaxContent);
    return;
  }
  const int h = geometry.height;
  int content = 0, scroll = 0;
  GtkWidget* box = gtk_popover_get_child(GTK_POPOVER(owner_));
  if (box != nullptr)
    gtk_widget_measure(box, GTK_ORIENTATION_VERTICAL, -1, nullptr, &content, nullptr, nullptr);
  gtk_widget_measure(GTK_WIDGET(sw), GTK_ORIENTATION_VERTICAL, -1, nullptr, &scroll, nullptr,
                     nullptr);
  // Height of all that does not scroll, such as the strip: a box of 460 with a scroller of 400
  // leaves 60. On a monitor 1080 high the limit then starts at 1080 - 60 - 16 = 1004.
  const int chrome = std::max(content - scroll, 0);
  int limit = h - chrome - 16;
  GdkRectangle pointing{};
  const bool points = gtk_popover_get_pointing_to(GTK_POPOVER(owner_), &pointing);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  // Wayland does not tell a client where its window is on the screen, so the room for a top-level
  // menu is reckoned inside the window instead.
  if (!is_submenu_ && parent != nullptr && gtk_widget_get_root(parent) != nullptr) {
    graphene_rect_t bounds;
    if (gtk_widget_compute_bounds(parent, GTK_WIDGET(gtk_widget_get_root(parent)), &bounds) &&
        is_wayland(display)) {
      // The pointing rectangle is relative to the parent, so the parent's own offset is added.
      // Without one, the menu is taken to hang on the parent's whole area.
      const double top = points ? bounds.origin.y + pointing.y : bounds.origin.y;
      const double bottom = points ? top + pointing.height : bounds.origin.y + bounds.size.height;
      // A maximized or fullscreen window is taken to offer the monitor's height less 48 pixels.
      // Any other window counts with its own height.
      int room_height = h - 48;
      GtkRoot* root = gtk_widget_get_root(parent);
      if (GTK_IS_WINDOW(root) && !gtk_window_is_maximized(GTK_WINDOW(root)) &&
          !gtk_window_is_fullscreen(GTK_WINDOW(root)))
        room_height = gtk_widget_get_height(GTK_WIDGET(root));
      // With a room of 800, chrome of 60 and an anchor from 100 to 130, there are 602 pixels below
      // and 32 above. The larger side wins, so a limit of 1004 drops to 602.
      const double below = room_height - chrome - bottom - 8;
      const double above = top - chrome - 8;
      limit = static_cast<int>(
          std::min<double>(std::max(limit, kMinListHeight), std::max(below, above)));
    }
  }
  gtk_scrolled_window_set_max_content_height(sw, std::max(limit, kMinListHeight));
  // An anchor at most one pixel wide is a bare point, as for a menu opened at the pointer, and
  // there the side is chosen here. Wider anchors keep their side unless flip_when_clipped changes
  // it.
  if (!point_anchor_ && points && pointing.width <= 1) {
    int list_height = 0;
    gtk_widget_measure(GTK_WIDGET(list()), GTK_ORIENTATION_VERTICAL, -1, nullptr, &list_height,
                       nullptr, nullptr);
    const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
    // The sum is the menu's height with its list unscrolled. On a 1080 monitor with a point 1
    // pixel high, 1015 is compared with twice that: a menu of 660 opens to the side, one of 460
    // below.
    if (h - pointing.height - 64 < 2 * (content + list_height - scroll))
      gtk_popover_set_position(GTK_POPOVER(owner_), rtl ? GTK_POS_LEFT : GTK_POS_RIGHT);
    else
      gtk_popover_set_position(GTK_POPOVER(owner_), GTK_POS_BOTTOM);
    gtk_widget_set_valign(widget, GTK_ALIGN_START);
  }
}

void MenuPopover::flip_when_clipped(int laid_out_height) {
  // Once the menu has been moved to a side this test ends the call, so repeated layouts do not
  // flip it back and forth.
  if (gtk_popover_get_position(GTK_POPOVER(owner_)) != GTK_POS_BOTTOM) return;
  GdkRectangle pointing{};
  // fit_to_monitor has already chosen the side for menus that open at a point.
  if (gtk_popover_get_pointing_to(GTK_POPOVER(owner_), &pointing) && pointing.width < 2) return;
  int minimum = 0;
  gtk_widget_measure(GTK_WIDGET(list()), GTK_ORIENTATION_VERTICAL, -1, &minimum, nullptr, nullptr,
                     nullptr);
  GtkScrolledWindow* sw = scroller();
  if (sw == nullptr) return;
  // A flip needs a cap that allows the whole list and a popup that still came out shorter: a
  // minimum of 500, a cap of 602 and a height of 300 qualify. With a cap of 400 the list is meant
  // to scroll and stays below.
  if (gtk_scrolled_window_get_max_content_height(sw) >= minimum && laid_out_height < minimum) {
    reset_position_ = true;
    const bool rtl = gtk_widget_get_direction(GTK_WIDGET(owner_)) == GTK_TEXT_DIR_RTL;
    gtk_popover_set_position(GTK_POPOVER(owner_), rtl ? GTK_POS_LEFT : GTK_POS_RIGHT);
    gtk_widget_set_valign(GTK_WIDGET(owner_), GTK_ALIGN_START);
  }
}

void MenuPopover::on_show() {
  closed_by_activation_ = false;
  // Undoes a flip from the last opening. It has to precede fit_to_monitor, which may choose a side
  // of its own.
  if (reset_position_) {
    reset_position_ = false;
    gtk_popover_set_position(GTK_POPOVER(owner_), GTK_POS_BOTTOM);
  }
  // Set before the layout is built. The after-paint handler, or on_unmap if no frame was painted,
  // sees the flag and starts building the remaining rows.
  rows_wait_for_paint_ = true;
  build_layout();
  fit_to_monitor();
  place_strip(false);
  start_opening_motion();
  // A menu that is already mapped gets no new map signal, so the first row is focused here
  // instead.
  if (!gtk_popover_get_autohide(GTK_POPOVER(owner_)) && !is_submenu_ &&
      gtk_widget_get_mapped(GTK_WIDGET(owner_)))
    focus_first_row();
}

void MenuPopover::on_unmap() {
  // Closed before its first frame: the rest of the rows are built as for a hidden menu.
  if (rows_wait_for_paint_) start_row_batches();
  cancel_timers();
  close_submenu();
  // An arming left over from this opening must not let a stray release activate something in the
  // next one.
  armed_ = false;
}

// Calls with the same parent and name return the same popover, so its closing handler is connected
// once. A new one comes back empty and hidden, owned by the parent.
TwMenuPopover* MenuPopover::attached_to(GtkWidget* parent, const char* name) {
  for (GtkWidget* c = gtk_widget_get_first_child(parent); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (TW_IS_MENU_POPOVER(c) && std::strcmp(gtk_widget_get_name(c), name) == 0)
      return TW_MENU_POPOVER(c);
  TwMenuPopover* popover = create();
  gtk_widget_set_name(GTK_WIDGET(popover), name);
  gtk_widget_set_parent(GTK_WIDGET(popover), parent);
  const WeakMenu weak(popover);
  connect(popover, "closed", [weak](GtkPopover*) {
    if (auto menu = upgrade(weak)) of(menu.get()).run_closing_callback();
  }).release();
  return popover;
}

TwMenuPopover* find_menu_popover_child(GtkWidget* widget) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (TW_IS_MENU_POPOVER(c)) return TW_MENU_POPOVER(c);
  return nullptr;
}

// Goes depth first, so a menu is listed before the submenus inside it. Results are appended and
// the vector is not cleared first.
void collect_menu_popovers(GtkWidget* widget, std::vector<TwMenuPopover*>& out) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    if (TW_IS_MENU_POPOVER(c)) out.push_back(TW_MENU_POPOVER(c));
    collect_menu_popovers(c, out);
  }
}

// Checks the given widget and the siblings after it; it does not look at their children.
TwMenuPopover* find_title_bar_menu(GtkWidget* from) {
  for (GtkWidget* c = from; c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (TW_IS_MENU_POPOVER(c) && std::strcmp(gtk_widget_get_name(c), "title-bar-menu") == 0)
      return TW_MENU_POPOVER(c);
  return nullptr;
}

void refresh_new_menus(std::span<GtkWidget* const> menu_holders, std::span<const MenuItem> new_entries) {
  for (GtkWidget* holder : menu_holders) {
    TwMenuPopover* popover = holder != nullptr ? find_menu_popover_child(holder) : nullptr;
    // Hidden menus are passed over; the new entries go into menus that are open now.
    if (popover == nullptr || !gtk_widget_get_visible(GTK_WIDGET(popover))) continue;
    MenuPopover& menu = MenuPopover::of(popover);
    std::vector<MenuItem> items = replace_new_submenu(menu.items(), new_entries, !menu.compact());
    // The comparison leaves an open menu with unchanged entries alone, sparing it a rebuild while
    // the user may be pointing at it.
    if (!menu_lists_equal(items, menu.items())) menu.set_items(std::move(items));
  }
}

void install_menu_dismissal(GtkWindow* window) {
  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  const WeakObject<GtkWindow> weak(window);
  connect(press, "pressed", [weak](GtkGestureClick* gesture, int, double x, double y) {
    // The gesture just watches: denying it lets the press carry on to the widget underneath.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
    Ref<GtkWindow> w = weak.lock();
    if (!w) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture));
    GdkSurface* surface = event != nullptr ? gdk_event_get_surface(event) : nullptr;
    const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    GtkWidget* picked = button == 1 ? gtk_widget_pick(GTK_WIDGET(w.get()), x, y, GTK_PICK_DEFAULT)
                                    : nullptr;
    std::vector<TwMenuPopover*> menus;
    collect_menu_popovers(GTK_WIDGET(w.get()), menus);
    // Popovers are children of the window, so presses inside them pass through here as well. If
    // the press landed on the surface of an open menu, no menu is closed.
    for (TwMenuPopover* menu : menus)
      if (gtk_widget_get_visible(GTK_WIDGET(menu)) && surface != nullptr &&
          gtk_native_get_surface(GTK_NATIVE(menu)) == surface)
        return;
    for (TwMenuPopover* menu : menus) {
      if (!gtk_widget_get_visible(GTK_WIDGET(menu))) continue;
      GtkWidget* owner = gtk_widget_get_parent(GTK_WIDGET(menu));
      // A primary press on a menu's own button is left to that button. Closing the menu here would
      // make the button find it closed and open it again.
      if (picked != nullptr && owner != nullptr && GTK_IS_MENU_BUTTON(owner) &&
          (picked == owner || gtk_widget_is_ancestor(picked, owner)))
        continue;
      gtk_popover_popdown(GTK_POPOVER(menu));
    }
    // A menu can already be hidden while its surface is still mapped; unrealizing it removes that
    // surface at once.
    for (TwMenuPopover* menu : menus) {
      GdkSurface* own = gtk_native_get_surface(GTK_NATIVE(menu));
      if (!gtk_widget_get_visible(GTK_WIDGET(menu)) && own != nullptr && gdk_surface_get_mapped(own))
        gtk_widget_unrealize(GTK_WIDGET(menu));
    }
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(press));
}

namespace {
// Key for the weak reference, stored on the window, to the popover that track_menu_focus last saw
// holding the focus.
constexpr const char* kTrackedMenuKey = "tw-tracked-menu";
}  // namespace

// Works out both conditions afresh from the current focus, so it can be called at any time and
// more than once.
void track_menu_focus(GtkWindow* window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  bool in_menu = false;
  bool in_rename = false;
  if (focus != nullptr) {
    GtkWidget* popover = GTK_IS_POPOVER(focus) ? focus : gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER);
    if (popover != nullptr && gtk_widget_get_visible(popover)) {
      in_menu = true;
      auto* tracked = static_cast<WeakObject<GtkWidget>*>(g_object_get_data(G_OBJECT(window), kTrackedMenuKey));
      // The focus moves often within one menu. Comparing with the stored popover avoids connecting
      // a further closed handler at each step.
      if (tracked == nullptr || tracked->lock().get() != popover) {
        g_object_set_data_full(G_OBJECT(window), kTrackedMenuKey, new WeakObject<GtkWidget>(popover),
                               +[](gpointer d) { delete static_cast<WeakObject<GtkWidget>*>(d); });
        const WeakObject<GtkWindow> weak_window(window);
        // The focus widget need not change at the moment a menu closes, so closing triggers its
        // own check.
        connect(popover, "closed", [weak_window](GtkPopover* closed) {
          Ref<GtkWindow> w = weak_window.lock();
          if (!w) {
            g_debug("Failed to upgrade `window`");
            return;
          }
          auto* t = static_cast<WeakObject<GtkWidget>*>(g_object_get_data(G_OBJECT(w.get()), kTrackedMenuKey));
          // Another menu may have taken the focus by now; its entry must not be wiped when the
          // earlier one closes.
          if (t != nullptr && t->lock().get() == GTK_WIDGET(closed))
            g_object_set_data(G_OBJECT(w.get()), kTrackedMenuKey, nullptr);
          track_menu_focus(w.get());
        }).release();
      }
    }
    GtkWidget* w = focus;
    // Looks at the focus widget and two levels above it, because in a GTK entry the focus sits on
    // an inner text widget while a style class is usually set on the entry around it.
    for (int i = 0; i < 3 && w != nullptr; ++i, w = gtk_widget_get_parent(w))
      if (gtk_widget_has_css_class(w, "rename-field")) in_rename = true;
  }
  const std::uint8_t reasons = QuietTooltips::reasons(window);
  // The call is made only when the state differs from what the window already records, so moving
  // the focus within one menu causes no further calls.
  if (in_menu != ((reasons & quiet_reason_bit(QuietReason::PopoverFocus)) != 0))
    QuietTooltips::release(window, QuietReason::PopoverFocus, in_menu);
  if (in_rename != ((reasons & quiet_reason_bit(QuietReason::RenameField)) != 0))
    QuietTooltips::release(window, QuietReason::RenameField, in_rename);
}

void install_menu_focus_tracking(GtkWindow* window) {
  // The window passes itself to the handler, so nothing is captured and the connection can last as
  // long as the window.
  connect(window, "notify::focus-widget", [](GtkWindow* w, GParamSpec*) { track_menu_focus(w); })
      .release();
}

}  // namespace tw
