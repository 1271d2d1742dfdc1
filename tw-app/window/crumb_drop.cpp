/*
 * Opens a subfolder menu under a drag that rests on a breadcrumb divider and closes it again when
 * the drag goes away. Motions over the bar reach crumb_drag_motion, which finds the divider and
 * arms a timer; the timer calls open_drop_menu, which lists the folder and shows the menu once the
 * list comes in. The state is one CrumbDrop per window, attached to the window's widget. Timers
 * and listing callbacks hold the window weakly, so they do nothing once it is gone. Closing raises
 * a generation, so a listing started before the close shows nothing when it ends.
 */
#include "tw-app/window/crumb_drop.hpp"

#include <gtk/gtk.h>

#include <string>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/crumb_menus.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/wiring/drop_targets.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

constexpr guint kOpenDelayMs = 800;
constexpr guint kCloseDelayMs = 300;
constexpr const char* kStateKey = "tw-crumb-drop";

struct CrumbDrop {
  // While this is set, open_timer runs for it; the two are set and cleared together.
  std::optional<DividerHover> pending;
  guint open_timer = 0;
  WeakObject<TwMenuPopover> menu;
  std::string menu_folder;  // whose subfolders the open menu lists
  guint close_timer = 0;
  // Raised by close_menu and captured by open_drop_menu: a listing started at 4 finds 5 after a
  // close and is turned down.
  std::uint64_t generation = 0;
  std::unique_ptr<SubfolderListing> listing;
  ~CrumbDrop() {
    if (open_timer != 0) g_source_remove(open_timer);
    if (close_timer != 0) g_source_remove(close_timer);
  }
};

// Makes the state on first use. The widget owns it and deletes it at its own end, so the reference
// must not be kept past the window.
CrumbDrop& state_of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  if (auto* state = static_cast<CrumbDrop*>(g_object_get_data(object, kStateKey))) return *state;
  auto* made = new CrumbDrop;
  g_object_set_data_full(object, kStateKey, made, +[](gpointer data) { delete static_cast<CrumbDrop*>(data); });
  return *made;
}

std::optional<std::string> crumb_target(GtkWidget* widget) {
  if (widget == nullptr || !GTK_IS_BUTTON(widget) || !gtk_widget_has_css_class(widget, "crumb")) return std::nullopt;
  GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(widget));
  if (target == nullptr || !g_variant_is_of_type(target, G_VARIANT_TYPE_STRING)) return std::nullopt;
  // The target is borrowed from the button, so the string is copied and outlives a rebuilt bar.
  return std::string(g_variant_get_string(target, nullptr));
}

// A field is emptied before its timer is removed, so no timer is removed twice.
void cancel_close(CrumbDrop& state) {
  if (const guint id = std::exchange(state.close_timer, 0u)) g_source_remove(id);
}

void drop_pending(CrumbDrop& state) {
  state.pending.reset();
  if (const guint id = std::exchange(state.open_timer, 0u)) g_source_remove(id);
}

// The generation goes up even when no menu is open; that is how a listing still under way is
// called off when cancelling it comes too late.
void close_menu(CrumbDrop& state) {
  ++state.generation;
  state.listing.reset();
  if (Ref<TwMenuPopover> menu = state.menu.lock()) gtk_popover_popdown(GTK_POPOVER(menu.get()));
  state.menu.reset();
  state.menu_folder.clear();
}

// Asks for the pointer's place in the popover's own surface. The far edges lie outside: on a
// surface 200 wide, x counts from 0 to just under 200. A menu that is gone or not mapped counts as
// not under the pointer.
bool pointer_over(const WeakObject<TwMenuPopover>& weak) {
  Ref<TwMenuPopover> menu = weak.lock();
  if (!menu || !gtk_widget_get_mapped(GTK_WIDGET(menu.get()))) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(menu.get()));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(menu.get())));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (surface == nullptr || pointer == nullptr) return false;
  double x = 0, y = 0;
  return gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr) && x >= 0 && y >= 0 &&
         x < gdk_surface_get_width(surface) && y < gdk_surface_get_height(surface);
}

// Freed by the timeout's destroy notify, both after the timer has run and when it is removed
// early.
struct TimerData {
  WeakObject<TwBrowserWindow> window;
};

void open_drop_menu(BrowserWindow& window, const DividerHover& hover) {
  CrumbDrop& state = state_of(window);
  const std::uint64_t generation = state.generation;
  // The assignment drops a listing still running for an earlier divider, which cancels it.
  state.listing = list_subfolders(
      hover.folder, bool_state(window, WindowAction::Hidden),
      [weak = WeakObject<TwBrowserWindow>(window.widget()), hover, generation](std::vector<Subfolder> found) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        BrowserWindow& w = BrowserWindow::of(alive.get());
        CrumbDrop& s = state_of(w);
        if (s.generation != generation) return;  // closed or replaced meanwhile
        // The drag may have left the bar while the listing ran; its close timer would otherwise
        // act on the menu about to be shown.
        cancel_close(s);
        // This also resets the listing whose result is being handled here; hover stays valid
        // because the callback holding it is still running.
        close_menu(s);
        // Autohide is off because an autohiding popover grabs input, which would get in the way of
        // the running drag.
        TwMenuPopover* menu =
            show_crumb_menu_for(w, hover.folder, crumb_subfolder_items(found, hover.folder, hover.next), false);
        // Null when there are no subfolders or the crumb has left the bar; the state then stays as
        // close_menu left it, with no menu.
        if (menu == nullptr) return;
        GtkWidget* rows = GTK_WIDGET(MenuPopover::of(menu).list());
        // The mark on the rows widget keeps a list that is met again from getting a second drop
        // target and motion controller.
        if (g_object_get_data(G_OBJECT(rows), "tw-crumb-drop-target") == nullptr) {
          add_drop_target(w, rows, DropTargetKind::CrumbMenu);
          GtkEventController* motion = gtk_drop_controller_motion_new();
          const WeakObject<TwBrowserWindow> weak(w.widget());
          const auto over_menu = [weak] {
            if (Ref<TwBrowserWindow> win = weak.lock()) crumb_drag_motion_over_menu(BrowserWindow::of(win.get()));
          };
          connect(motion, "motion", [over_menu](GtkDropControllerMotion*, double, double) { over_menu(); }).release();
          // Entering the rows keeps the menu as a motion over them does.
          connect(motion, "enter", [over_menu](GtkDropControllerMotion*, double, double) { over_menu(); }).release();
          connect(motion, "leave", [weak](GtkDropControllerMotion*) {
            if (Ref<TwBrowserWindow> win = weak.lock()) crumb_drag_leave_menu(BrowserWindow::of(win.get()));
          }).release();
          gtk_widget_add_controller(rows, motion);
          g_object_set_data(G_OBJECT(rows), "tw-crumb-drop-target", GINT_TO_POINTER(1));
        }
        // Recorded together and only for a menu that was shown: crumb_drag_motion relies on both
        // to know whose menu is open.
        s.menu = WeakObject<TwMenuPopover>(menu);
        s.menu_folder = hover.folder;
      });
}

}  // namespace

// Picks the deepest widget at the point, in the bar's coordinates, and climbs to a divider; the
// crumbs are its siblings. With the strip Home, divider, Docs, divider, the first divider gives
// folder Home and next Docs, the second gives Docs and an empty next. A neighbour that is not a
// crumb gives none.
std::optional<DividerHover> divider_at(TwAddressBar* bar, double x, double y) {
  if (AddressBar::is_editing(bar)) return std::nullopt;
  GtkWidget* hit = gtk_widget_pick(GTK_WIDGET(bar), x, y, GTK_PICK_DEFAULT);
  for (; hit != nullptr && hit != GTK_WIDGET(bar); hit = gtk_widget_get_parent(hit)) {
    if (!gtk_widget_has_css_class(hit, "crumb-divider")) continue;
    auto folder = crumb_target(gtk_widget_get_prev_sibling(hit));
    if (!folder) return std::nullopt;
    GtkWidget* after = gtk_widget_get_next_sibling(hit);
    std::string next;
    if (after != nullptr) {
      auto target = crumb_target(after);
      if (!target) return std::nullopt;
      next = *target;
    }
    return DividerHover{std::move(*folder), std::move(next)};
  }
  return std::nullopt;
}

void crumb_drag_motion(BrowserWindow& window, double x, double y) {
  CrumbDrop& state = state_of(window);
  cancel_close(state);
  const std::optional<DividerHover> hover = divider_at(window.parts().address_bar, x, y);
  // The wait goes on over small motions: a drag that reaches a divider at 0 ms and moves on it at
  // 500 ms still gets its menu at 800 ms.
  if (hover && state.pending && state.pending->folder == hover->folder) return;
  // Resting on the divider whose menu is open keeps that menu: making it anew would pop it down
  // under a drag that is on its way onto it.
  if (hover && !state.pending && state.menu.lock() && state.menu_folder == hover->folder) return;
  if (!hover && !state.pending) return;
  // The drag has left the divider it waited on, so a new divider starts its wait from zero. A menu
  // already open is left alone here.
  drop_pending(state);
  if (!hover) return;
  state.pending = hover;
  state.open_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kOpenDelayMs, +[](gpointer data) -> gboolean {
    Ref<TwBrowserWindow> alive = static_cast<TimerData*>(data)->window.lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return G_SOURCE_REMOVE;
    }
    BrowserWindow& w = BrowserWindow::of(alive.get());
    CrumbDrop& s = state_of(w);
    // GLib removes the source itself on return, so the id must be forgotten before other code
    // could try to remove it again.
    s.open_timer = 0;  // it has run
    std::optional<DividerHover> hover = std::exchange(s.pending, std::nullopt);
    if (hover) open_drop_menu(w, *hover);
    return G_SOURCE_REMOVE;
  }, new TimerData{WeakObject<TwBrowserWindow>(window.widget())}, +[](gpointer data) { delete static_cast<TimerData*>(data); });
}

void crumb_drag_motion_over_menu(BrowserWindow& window) { cancel_close(state_of(window)); }

// Closes without delay, unlike leaving the bar. A wait on a divider is not touched here;
// crumb_drag_leave_bar ends that.
void crumb_drag_motion_elsewhere(BrowserWindow& window) {
  CrumbDrop& state = state_of(window);
  cancel_close(state);
  close_menu(state);
}

// The wait for a divider ends at once, but the menu gets a delay so the drag can cross from the
// bar onto it. Leaving again restarts the delay, so at most one close timer runs.
void crumb_drag_leave_bar(BrowserWindow& window) {
  CrumbDrop& state = state_of(window);
  drop_pending(state);
  cancel_close(state);
  state.close_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kCloseDelayMs, +[](gpointer data) -> gboolean {
    Ref<TwBrowserWindow> alive = static_cast<TimerData*>(data)->window.lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return G_SOURCE_REMOVE;
    }
    CrumbDrop& s = state_of(BrowserWindow::of(alive.get()));
    s.close_timer = 0;
    // A drag that jumped onto the menu and rests there may not have been told to the menu yet
    // (the next motion would): the menu stays while the pointer is over it.
    if (pointer_over(s.menu)) return G_SOURCE_REMOVE;
    close_menu(s);
    return G_SOURCE_REMOVE;
  }, new TimerData{WeakObject<TwBrowserWindow>(window.widget())}, +[](gpointer data) { delete static_cast<TimerData*>(data); });
}

void crumb_drag_leave_menu(BrowserWindow& window) {
  CrumbDrop& state = state_of(window);
  // The menu closes right here, so a timer left from leaving the bar has nothing more to do.
  cancel_close(state);
  close_menu(state);
}

std::optional<DividerHover> pending_divider_hover(BrowserWindow& window) { return state_of(window).pending; }
TwMenuPopover* crumb_drop_menu(BrowserWindow& window) {
  // The reference taken here ends on return, so the caller gets a borrowed pointer, good only
  // while something else keeps the menu alive.
  Ref<TwMenuPopover> menu = state_of(window).menu.lock();
  return menu.get();
}
std::uint64_t crumb_drop_generation(BrowserWindow& window) { return state_of(window).generation; }
bool crumb_drop_close_pending(BrowserWindow& window) { return state_of(window).close_timer != 0; }

// The controller only watches drags and accepts no drop itself. Sitting on the bar, it reports
// points in the bar's coordinates, as divider_at needs them. Each handler gets its own weak
// reference, freed with its closure.
void connect_crumb_drops(BrowserWindow& window) {
  GtkEventController* motion = gtk_drop_controller_motion_new();
  auto free_weak = GClosureNotify(+[](gpointer d, GClosure*) { delete static_cast<WeakObject<TwBrowserWindow>*>(d); });
  g_signal_connect_data(motion, "motion", G_CALLBACK(+[](GtkDropControllerMotion*, double x, double y, gpointer data) {
    if (Ref<TwBrowserWindow> win = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock())
      crumb_drag_motion(BrowserWindow::of(win.get()), x, y);
  }), new WeakObject<TwBrowserWindow>(window.widget()), free_weak, GConnectFlags(0));
  g_signal_connect_data(motion, "leave", G_CALLBACK(+[](GtkDropControllerMotion*, gpointer data) {
    if (Ref<TwBrowserWindow> win = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock())
      crumb_drag_leave_bar(BrowserWindow::of(win.get()));
  }), new WeakObject<TwBrowserWindow>(window.widget()), free_weak, GConnectFlags(0));
  gtk_widget_add_controller(GTK_WIDGET(window.parts().address_bar), motion);
}

}  // namespace tw
