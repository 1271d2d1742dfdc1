// The command bar's menus as one group: their popovers do not hide themselves; the group closes
// the open one when another opens, when its button is clicked again, when focus leaves it, when
// the window loses focus and when the shown location changes. While a menu is open it takes the
// window's presses, releases and wheel over that menu.
#include <cmath>

#include "tw-app/window/command_bar/command_bar_private.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {
namespace {

// A null widget counts as outside, so callers can pass a missing focus widget or an expired weak
// reference; the ancestor itself counts as inside.
bool inside(GtkWidget* widget, GtkWidget* ancestor) {
  return widget != nullptr && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

void pop_down(GtkMenuButton* button) {
  if (button != nullptr) gtk_menu_button_popdown(button);
}

// Runs whenever a member's active state changes. The new member is stored before the previous one
// is closed, because closing reports back here: with A open and B activated, open_button is
// already B when A's own call arrives, so that call matches neither branch and leaves B recorded.
void update_open_menu(TwCommandBar* bar, GtkMenuButton* member) {
  BarState& s = state(bar);
  if (gtk_menu_button_get_active(member)) {
    GtkMenuButton* previous = std::exchange(s.open_button, member);
    if (previous != nullptr && previous != member) pop_down(previous);
  } else if (s.open_button == member) {
    s.open_button = nullptr;
    // The menu has closed, so the release that follows a press in it must not activate a row.
    s.tracked_press.reset();
  }
}

// Closes a menu whose own button was pressed while it was open. It acts only if that menu is still
// open after the click and focus is outside its popover; if the click already closed it,
// open_button no longer matches. Taking pressed_open by exchange lets each press count once.
void check_gesture_end(TwCommandBar* bar, GtkMenuButton* member) {
  BarState& s = state(bar);
  GtkMenuButton* pressed = std::exchange(s.pressed_open, nullptr);
  if (pressed != member || s.open_button != member) return;
  GtkPopover* popover = gtk_menu_button_get_popover(member);
  if (popover == nullptr) return;
  Ref<GtkWindow> window = s.window.lock();
  GtkWidget* focus = window ? gtk_root_get_focus(GTK_ROOT(window.get())) : nullptr;
  if (!inside(focus, GTK_WIDGET(popover))) pop_down(member);
}

// Returns the menu popover, the open menu or one nested below its button, that the event's surface
// belongs to. Null means the event is left to normal handling.
TwMenuPopover* open_menu_popover_for_event(TwCommandBar* bar, GdkEvent* event) {
  BarState& s = state(bar);
  if (s.open_button == nullptr) return nullptr;
  GdkSurface* surface = gdk_event_get_surface(event);
  if (surface == nullptr) return nullptr;
  Ref<GdkSurface> pointer = s.pointer_surface.lock();
  // When the last motion or enter event was on this same surface, GTK's own widgets handle the
  // event. Only events that reach a menu the pointer was not last seen on are taken over. If no
  // pointer surface is known, the comparison fails and the event is taken over too.
  if (surface == pointer.get()) return nullptr;
  GtkNative* native = gtk_native_get_for_surface(surface);
  if (native == nullptr || !TW_IS_MENU_POPOVER(native)) return nullptr;
  return inside(GTK_WIDGET(native), GTK_WIDGET(s.open_button)) ? TW_MENU_POPOVER(native) : nullptr;
}

GtkWidget* pick_menu_row(TwMenuPopover* popover, GdkEvent* event) {
  double x = 0, y = 0;
  if (!gdk_event_get_position(event, &x, &y)) return nullptr;
  double tx = 0, ty = 0;
  // Event positions are relative to the surface, picking is relative to the widget. With an x of
  // 30 and a transform of 12, the pick is made at 18.
  gtk_native_get_surface_transform(GTK_NATIVE(popover), &tx, &ty);
  GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(popover), x - tx, y - ty, GTK_PICK_DEFAULT);
  if (picked == nullptr) return nullptr;
  if (GtkWidget* row = gtk_widget_get_ancestor(picked, GTK_TYPE_LIST_BOX_ROW)) return row;
  return gtk_widget_get_ancestor(picked, GTK_TYPE_BUTTON);
}

// Completes a press recorded by on_window_event as a click. The weak references come back empty if
// the menu or row was destroyed in between, or if the press hit no row, and then nothing happens.
void activate_tracked_row(const BarState::TrackedPress& press, GdkEvent* release) {
  Ref<GtkWidget> row = press.row.lock();
  Ref<TwMenuPopover> popover = press.popover.lock();
  if (!row || !popover) return;
  if (gdk_event_get_surface(release) != gtk_native_get_surface(GTK_NATIVE(popover.get()))) return;
  // The release must land on the row that was pressed, so dragging off it cancels the click.
  // Presses of other buttons are still tracked and consumed, but activate nothing.
  if (pick_menu_row(popover.get(), release) != row.get() || press.button != 1 ||
      !gtk_widget_is_sensitive(row.get()) || !gtk_widget_get_mapped(row.get()))
    return;
  if (GTK_IS_LIST_BOX_ROW(row.get()))
    gtk_widget_activate(row.get());
  else
    g_signal_emit_by_name(row.get(), "clicked");
}

void scroll_menu(TwMenuPopover* popover, GdkEvent* event) {
  GtkWidget* sw = gtk_widget_get_ancestor(GTK_WIDGET(MenuPopover::of(popover).list()),
                                          GTK_TYPE_SCROLLED_WINDOW);
  if (sw == nullptr) return;
  GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(sw));
  // One wheel notch moves by the page size to the power 2/3: a page of 216 gives a step of 36.
  const double step = std::pow(gtk_adjustment_get_page_size(adj), 2.0 / 3.0);
  double delta = 0;
  switch (gdk_scroll_event_get_direction(event)) {
    case GDK_SCROLL_UP: delta = -step; break;
    case GDK_SCROLL_DOWN: delta = step; break;
    case GDK_SCROLL_SMOOTH: {
      double dx = 0, dy = 0;
      gdk_scroll_event_get_deltas(event, &dx, &dy);
      // Surface units are already pixels and are used as they are; wheel units are fractions of a
      // notch, so a dy of 0.5 with a step of 36 scrolls 18.
      delta = gdk_scroll_event_get_unit(event) == GDK_SCROLL_UNIT_SURFACE ? dy : dy * step;
      break;
    }
    default: break;
  }
  const double lower = gtk_adjustment_get_lower(adj);
  // A list shorter than its page would put the upper bound below the lower one, which std::clamp
  // does not allow. With lower 0, upper 150 and page 216, the bound becomes 0 instead of -66.
  const double upper = std::max(lower, gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
  gtk_adjustment_set_value(adj, std::clamp(gtk_adjustment_get_value(adj) + delta, lower, upper));
}

// Sees the window's events in the capture phase; returning true stops them from reaching the
// widgets. The pointer_down and pressed_open bookkeeping comes before the switch because its
// branches return early.
bool on_window_event(TwCommandBar* bar, GdkEvent* event) {
  BarState& s = state(bar);
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_RELEASE || type == GDK_TOUCH_END || type == GDK_TOUCH_CANCEL)
    s.pointer_down = false;
  if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN) {
    s.pointer_down = true;
    // Recorded before the menu button's own gesture sees the press, so check_gesture_end can tell
    // a click on an already open menu from one that has just opened it.
    s.pressed_open = s.open_button;
  }
  switch (type) {
    case GDK_MOTION_NOTIFY:
    case GDK_ENTER_NOTIFY: {
      GdkSurface* surface = gdk_event_get_surface(event);
      s.pointer_surface = WeakObject<GdkSurface>(surface);
      return false;
    }
    case GDK_BUTTON_PRESS: {
      // While one press is tracked, further button presses are swallowed, and so are releases of a
      // different button below; only the matching release ends the tracking.
      if (s.tracked_press) return true;
      TwMenuPopover* popover = open_menu_popover_for_event(bar, event);
      if (popover == nullptr) return false;
      s.tracked_press = BarState::TrackedPress{WeakObject<TwMenuPopover>(popover),
                                               WeakObject<GtkWidget>(pick_menu_row(popover, event)),
                                               gdk_button_event_get_button(event)};
      return true;
    }
    case GDK_BUTTON_RELEASE: {
      if (!s.tracked_press) return false;
      if (gdk_button_event_get_button(event) != s.tracked_press->button) return true;
      // The press is moved out and cleared before activation, since activating a row can close the
      // menu, and update_open_menu then resets tracked_press itself.
      BarState::TrackedPress press = std::move(*s.tracked_press);
      s.tracked_press.reset();
      activate_tracked_row(press, event);
      return true;
    }
    case GDK_SCROLL: {
      TwMenuPopover* popover = open_menu_popover_for_event(bar, event);
      if (popover == nullptr) return false;
      scroll_menu(popover, event);
      return true;
    }
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
    case GDK_TOUCHPAD_HOLD:
      return open_menu_popover_for_event(bar, event) != nullptr;
    default:
      return false;
  }
}

// Runs at each realize of the bar, so it returns early when the same window is already wired;
// otherwise the handlers would be connected twice. They hold the bar weakly because they belong to
// the window.
void wire_window(TwCommandBar* bar) {
  BarState& s = state(bar);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(bar));
  if (root == nullptr || !GTK_IS_WINDOW(root) || s.window.lock().get() == GTK_WINDOW(root)) return;
  s.window = WeakObject<GtkWindow>(GTK_WINDOW(root));
  const WeakBar weak(bar);
  connect(root, "notify::is-active", [weak](GtkWindow* window, GParamSpec*) {
    auto b = upgrade_bar(weak);
    if (!b || gtk_window_is_active(window)) return;
    state(b.get()).pointer_down = false;
    pop_down(state(b.get()).open_button);
  }).release();
  connect(root, "notify::focus-widget", [weak](GtkWindow* window, GParamSpec*) {
    auto b = upgrade_bar(weak);
    if (!b) return;
    BarState& st = state(b.get());
    GtkWidget* now = gtk_root_get_focus(GTK_ROOT(window));
    Ref<GtkWidget> previous = st.focus_widget.lock();
    // Stored before the early returns, so that the next change compares against the real previous
    // focus even when this one is ignored.
    st.focus_widget = WeakObject<GtkWidget>(now);
    // Focus changes during a press do not close the menu: if pressing the menu's own button closed
    // it here, the click that follows could open it again. A cleared focus is ignored as well.
    if (st.pointer_down || st.open_button == nullptr || now == nullptr) return;
    GtkPopover* popover = gtk_menu_button_get_popover(st.open_button);
    if (popover == nullptr) return;
    if (inside(previous.get(), GTK_WIDGET(popover)) && !inside(now, GTK_WIDGET(popover)))
      pop_down(st.open_button);
  }).release();
  GtkEventController* legacy = gtk_event_controller_legacy_new();
  // Capture runs from the window down, ahead of the gestures on the buttons and rows.
  gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
  connect(legacy, "event", [weak](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
    Ref<TwCommandBar> b = weak.lock();
    return b && on_window_event(b.get(), event);
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(root), legacy);
}

}  // namespace

// Call this before the bar is realized, since the window handlers are connected from its realize
// signal, when the bar has a root to look up.
void wire_menu_group(TwCommandBar* bar) {
  const WeakBar weak(bar);
  for (GtkMenuButton* member : CommandBar::menu_buttons(bar)) {
    if (GtkPopover* popover = gtk_menu_button_get_popover(member)) gtk_popover_set_autohide(popover, FALSE);
    connect(member, "notify::active", [weak](GtkMenuButton* button, GParamSpec*) {
      if (auto b = upgrade_bar(weak)) update_open_menu(b.get(), button);
    }).release();
    GtkWidget* toggle = gtk_widget_get_first_child(GTK_WIDGET(member));
    if (toggle == nullptr || !GTK_IS_TOGGLE_BUTTON(toggle)) continue;
    GListModel* controllers = gtk_widget_observe_controllers(toggle);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
      auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
      if (GTK_IS_GESTURE_CLICK(controller)) {
        const WeakObject<GtkMenuButton> weak_member(member);
        // Connected after the default handlers, so that check_gesture_end sees the state left once
        // the click has been processed.
        connect(controller, "end",
                [weak, weak_member](GtkGesture*, GdkEventSequence*) {
                  auto b = upgrade_bar(weak);
                  Ref<GtkMenuButton> m = weak_member.lock();
                  if (b && m) check_gesture_end(b.get(), m.get());
                },
                G_CONNECT_AFTER)
            .release();
        g_object_unref(controller);
        break;
      }
      // g_list_model_get_item returns a new reference, so it is dropped both here and on the path
      // that breaks out.
      g_object_unref(controller);
    }
    g_object_unref(controllers);
  }
  connect(bar, "realize", [weak](GtkWidget*) {
    if (auto b = upgrade_bar(weak)) wire_window(b.get());
  }).release();
}

void CommandBar::set_context_key(TwCommandBar* bar, std::optional<std::uint64_t> number,
                                 std::string location) {
  BarState& s = state(bar);
  BarState::ContextKey key{number, std::move(location)};
  // The first key only sets the baseline and closes nothing. Later calls close the open menu only
  // if the key differs, so repeating the same location leaves it open.
  std::optional<BarState::ContextKey> previous = std::exchange(s.context_key, key);
  if (previous && *previous != key) pop_down(s.open_button);
}

GtkMenuButton* CommandBar::open_button(TwCommandBar* bar) { return state(bar).open_button; }

}  // namespace tw
