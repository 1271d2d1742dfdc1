// The two dividers of a window: the sidebar divider (mouse, double click, keyboard face) and the
// search divider that gives the search box its width.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/text_size/layout_change.hpp"
#include "tw-app/text_size/text_size.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// Runs both dividers from one SideDividers state per window, stored on the window's widget and
// shared by the signal handlers. For the sidebar, position changes record the wanted width and cut
// the divider to the room, while a button release or a double click saves it. For the search box,
// position changes lead to fit_search_box, which either lays the box out for a new size or takes a
// user's move and saves it after a rest. install_side_dividers has to run before fit_search_box,
// which expects the state to exist.
constexpr int kDoubleClickSlack = 6;
constexpr int kSearchBoxMinimum = 180;
// Room kept for the address bar before the search box may grow past its own minimum.
constexpr int kAddressBarMinimum = 400;
// Stands in for the handle's width while the handle is missing or not laid out yet.
constexpr int kHandleMinimum = 8;
constexpr guint kSearchBoxSaveMs = 300;

struct SideDividers {
  // Weak because the window owns this state; a strong reference would keep the window alive for
  // good.
  WeakObject<TwBrowserWindow> window;
  std::optional<int> sidebar_width;  // remembered whenever the divider moves
  bool setting_position = false;     // the window moves the divider itself
  bool button_down = false;
  int press_position = 0;
  // The search divider.
  std::optional<int> user_search_width;
  // The width last laid out or saved. A drag that comes back to it has nothing to save.
  int applied_search_width = 0;
  int resting_search_width = 0;  // what the pending save stores
  // The paned's width at the previous fit, which tells a resize from a moved divider.
  int seen_width = 0;
  // Zero means that no save is pending.
  guint save_source = 0;
  bool dragging = false;

  ~SideDividers() {
    // A save still waiting when the window goes is dropped.
    if (save_source != 0) g_source_remove(save_source);
  }
};

// Does not check for missing state, so it may only be called once the dividers are installed.
SideDividers& dividers_of(TwBrowserWindow* window) {
  return *static_cast<SideDividers*>(g_object_get_data(G_OBJECT(window), "tw-side-dividers"));
}

int default_width(BrowserWindow& window) {
  return default_sidebar_width(TextSize::from_percent(window.preferences_snapshot().text_size).scale());
}

int handle_width(GtkPaned* paned) {
  GtkWidget* handle = paned_handle_widget(paned);
  const int width = handle != nullptr ? gtk_widget_get_width(handle) : 0;
  return std::max(width, kHandleMinimum);
}

void update_sidebar_resizer_values(BrowserWindow& window) {
  GtkWidget* resizer = GTK_WIDGET(window.parts().sidebar_resizer);
  if (resizer == nullptr) return;
  const int max = sidebar_max_width(window).value_or(kSidebarDefaultLimit);
  // The values travel as variable arguments and are read back as doubles, so the integers must be
  // converted here. The -1 ends the list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(resizer), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN,
                                 static_cast<double>(kSidebarMinimumWidth), GTK_ACCESSIBLE_PROPERTY_VALUE_MAX,
                                 static_cast<double>(max), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                 static_cast<double>(gtk_paned_get_position(window.parts().workspace)), -1);
}

void store_sidebar_width(BrowserWindow& window, int width) {
  save_layout_change(window, LayoutChange::width(LayoutChange::Kind::SidebarWidth, width));
}

// Two handlers listen to the same notification, and they run in the order they are connected. With
// a limit of 400 and a move to 500, the first remembers 500, then the second cuts the divider to
// 400 under setting_position, so the nested notification leaves the remembered 500 alone.
void install_sidebar_divider(BrowserWindow& window, SideDividers& state) {
  GtkPaned* workspace = window.parts().workspace;
  g_signal_connect(workspace, "notify::position", G_CALLBACK(+[](GtkPaned* paned, GParamSpec*, gpointer data) {
                     auto* s = static_cast<SideDividers*>(data);
                     if (!s->setting_position) s->sidebar_width = gtk_paned_get_position(paned);
                   }),
                   &state);
  g_signal_connect(workspace, "notify::position", G_CALLBACK(+[](GtkPaned* paned, GParamSpec*, gpointer data) {
                     Ref<TwBrowserWindow> alive = static_cast<SideDividers*>(data)->window.lock();
                     if (!alive) return;
                     BrowserWindow& w = BrowserWindow::of(alive.get());
                     const auto max = sidebar_max_width(w);
                     if (max && *max < gtk_paned_get_position(paned)) {
                       // Cut to the room; the width it wants stays for a wider window.
                       auto* s = static_cast<SideDividers*>(data);
                       // The earlier value is put back instead of plain false, so a guarded move
                       // inside another does not end the outer guard.
                       const bool was = std::exchange(s->setting_position, true);
                       gtk_paned_set_position(paned, *max);
                       s->setting_position = was;
                     }
                     update_sidebar_resizer_values(w);
                   }),
                   &state);
  // The width is stored once, when the button goes up somewhere else than it went down.
  GtkEventController* legacy = gtk_event_controller_legacy_new();
  // In the capture phase the button is seen before the paned's own drag gesture handles it. The
  // handler returns FALSE throughout, so the drag still works.
  gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
  g_signal_connect(legacy, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) -> gboolean {
                     auto* s = static_cast<SideDividers*>(data);
                     const GdkEventType type = gdk_event_get_event_type(event);
                     if ((type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE) ||
                         gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY)
                       return FALSE;
                     Ref<TwBrowserWindow> alive = s->window.lock();
                     if (!alive) return FALSE;
                     BrowserWindow& w = BrowserWindow::of(alive.get());
                     const int position = gtk_paned_get_position(w.parts().workspace);
                     if (type == GDK_BUTTON_PRESS) {
                       s->button_down = true;
                       s->press_position = position;
                     } else {
                       // A press at 240 and a release at 300 store 300, while a plain click stores
                       // nothing. A release whose press was not seen here is ignored.
                       const bool moved = s->button_down && position != s->press_position;
                       s->button_down = false;
                       if (moved) store_sidebar_width(w, position);
                     }
                     return FALSE;
                   }),
                   &state);
  gtk_widget_add_controller(GTK_WIDGET(workspace), legacy);
  // A double click on the divider puts it back to the default width.
  GtkGesture* click = gtk_gesture_click_new();
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick*, int presses, double x, double, gpointer data) {
                     // Exactly two, so a third quick click does not reset the width again.
                     if (presses != 2) return;
                     Ref<TwBrowserWindow> alive = static_cast<SideDividers*>(data)->window.lock();
                     if (!alive) return;
                     BrowserWindow& w = BrowserWindow::of(alive.get());
                     GtkPaned* paned = w.parts().workspace;
                     // The gesture covers the whole workspace, so the click must lie near the
                     // divider: at position 240, from 234 to 246.
                     if (std::abs(x - gtk_paned_get_position(paned)) > kDoubleClickSlack) return;
                     const int width = default_width(w);
                     // Set without the guard on purpose: the position handler then remembers the
                     // default as the wanted width.
                     gtk_paned_set_position(paned, width);
                     store_sidebar_width(w, width);
                   }),
                   &state);
  gtk_widget_add_controller(GTK_WIDGET(workspace), GTK_EVENT_CONTROLLER(click));
}

// Gives the divider a focusable control for keyboard and assistive technology, while the paned's
// own handle keeps the looks. When no handle widget is found, only the styling is left out.
void install_sidebar_resizer(BrowserWindow& window, SideDividers& state) {
  GtkPaned* workspace = window.parts().workspace;
  TwResizerControl* resizer = window.parts().sidebar_resizer;
  GtkWidget* handle = paned_handle_widget(workspace);
  if (handle != nullptr) gtk_widget_add_css_class(handle, "sidebar-resizer");
  const std::string label = translate("Resize sidebar");
  gtk_accessible_update_property(GTK_ACCESSIBLE(resizer), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_ORIENTATION, GTK_ORIENTATION_VERTICAL, -1);
  gtk_widget_set_focusable(GTK_WIDGET(resizer), TRUE);
  // The resizer is part of the window, so its handler holds the window weakly to avoid a reference
  // cycle.
  ResizerControl::set_value_handler(resizer, [weak = state.window](double value) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    set_sidebar_width(BrowserWindow::of(alive.get()), resizer_pixels(value));
  });
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers,
                                  gpointer data) -> gboolean {
                     Ref<TwBrowserWindow> alive = static_cast<SideDividers*>(data)->window.lock();
                     if (!alive) return FALSE;
                     // The result decides whether the key press travels on to other handlers.
                     return sidebar_resizer_key(BrowserWindow::of(alive.get()), keyval,
                                                (modifiers & GDK_SHIFT_MASK) != 0);
                   }),
                   &state);
  gtk_widget_add_controller(GTK_WIDGET(resizer), keys);
  if (handle != nullptr) {
    GtkEventController* focus = gtk_event_controller_focus_new();
    // The focus sits on the resizer but is drawn on the handle, which is therefore passed as the
    // callback's first argument.
    g_signal_connect_swapped(focus, "enter", G_CALLBACK(+[](GtkWidget* h) { gtk_widget_add_css_class(h, "keyboard-focus"); }),
                             handle);
    g_signal_connect_swapped(focus, "leave",
                             G_CALLBACK(+[](GtkWidget* h) { gtk_widget_remove_css_class(h, "keyboard-focus"); }), handle);
    gtk_widget_add_controller(GTK_WIDGET(resizer), focus);
  }
  // F8 and the paned's own handle cycling land on the keyboard face instead.
  g_signal_connect(workspace, "cycle-handle-focus",
                   G_CALLBACK(+[](GtkPaned* paned, gboolean, gpointer data) -> gboolean {
                     // The paned's default handler runs after connected ones; stopping the
                     // emission keeps it from moving the focus to its own handle.
                     g_signal_stop_emission_by_name(paned, "cycle-handle-focus");
                     return gtk_widget_grab_focus(GTK_WIDGET(data));
                   }),
                   resizer);
  // Sets the range and value once now, as otherwise they would be missing until the divider first
  // moves.
  update_sidebar_resizer_values(window);
}

}  // namespace

void clamp_sidebar_to_room(BrowserWindow& window) {
  auto* s = static_cast<SideDividers*>(g_object_get_data(G_OBJECT(window.widget()), "tw-side-dividers"));
  // Until the divider has moved there is no wanted width to return to.
  if (s == nullptr || !s->sidebar_width) return;
  const auto limit = sidebar_max_width(window);
  if (!limit) return;
  GtkPaned* workspace = window.parts().workspace;
  // With a remembered width of 500, a limit of 400 gives 400, and a later limit of 600 gives 500
  // again.
  const int wanted = std::min(*limit, *s->sidebar_width);
  if (gtk_paned_get_position(workspace) == wanted) return;
  const bool was = std::exchange(s->setting_position, true);
  gtk_paned_set_position(workspace, wanted);
  s->setting_position = was;
}

namespace {

gboolean save_search_box_width(gpointer data) {
  auto* weak = static_cast<WeakObject<TwBrowserWindow>*>(data);
  Ref<TwBrowserWindow> alive = weak->lock();
  if (!alive) {
    g_debug("Failed to upgrade `window`");
    return G_SOURCE_REMOVE;
  }
  SideDividers& s = dividers_of(alive.get());
  // Cleared first because this source ends on return; a stale id would later be passed to
  // g_source_remove.
  s.save_source = 0;
  s.applied_search_width = s.resting_search_width;
  // From here on the width counts as the user's choice and no longer follows the window's size.
  s.user_search_width = s.resting_search_width;
  save_layout_change(BrowserWindow::of(alive.get()),
                     LayoutChange::width(LayoutChange::Kind::SearchBoxWidth, s.resting_search_width));
  return G_SOURCE_REMOVE;
}

}  // namespace

// Without a user width the result grows in a straight line: 1125 gives 259 and 1920 gives 490. At
// 1000 the division yields -36, so 223; at 800 it yields -94, which is below -78 and gives the
// minimum of 180. A user width is returned unchecked, and fit_search_box cuts it to the room.
int wanted_search_box_width(std::optional<int> user_width, int window_width) {
  if (user_width) return *user_width;
  const long d = (231L * window_width - 259875L) / 795L;
  return d < -78 ? kSearchBoxMinimum : static_cast<int>(d + 259);
}

// Called for each position notification, and tells two cases apart. If the paned kept its width
// and already has a set position, the divider moved, which matters only when the user did it.
// Otherwise the paned is new or resized, and the box is laid out afresh.
void fit_search_box(BrowserWindow& window) {
  GtkPaned* paned = window.parts().address_search;
  SideDividers& s = dividers_of(window.widget());
  const int w = gtk_widget_get_width(GTK_WIDGET(paned));
  // Not allocated yet; seen_width stays as it was, so the first real width counts as a resize.
  if (w < 1) return;
  const int previous = std::exchange(s.seen_width, w);
  gboolean position_set = FALSE;
  g_object_get(paned, "position-set", &position_set, nullptr);
  const int h = handle_width(paned);
  if (w == previous && position_set) {
    // Moves made by the layout or by this method itself end here.
    if (!s.dragging) return;
    // The search box lies after the handle: 1000 wide with a handle of 8 and a position of 700
    // leaves it 292.
    const int width = w - h - gtk_paned_get_position(paned);
    // Each further move cancels the pending save, so the wait starts again.
    if (s.save_source != 0) g_source_remove(std::exchange(s.save_source, 0));
    // The width counts once it rests: a divider moved away and back within the wait stores
    // nothing.
    if (width == s.applied_search_width) return;
    s.resting_search_width = width;
    s.save_source = g_timeout_add_full(G_PRIORITY_DEFAULT, kSearchBoxSaveMs, save_search_box_width,
                                       new WeakObject<TwBrowserWindow>(window.widget()),
                                       [](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
    return;
  }
  const int window_width = gtk_widget_get_width(GTK_WIDGET(window.widget()));
  // The wanted width follows the whole window, not the paned; the paned's width serves until the
  // window has one.
  const int c = wanted_search_box_width(s.user_search_width, window_width > 0 ? window_width : w);
  // For a paned of 1000 and a handle of 8 the room is 592; a wanted 223 fits, and the divider goes
  // to 769. For a paned of 560 the room is only 152, so the box gets up to 180 and the address bar
  // falls below its 400.
  int e = w - h - kAddressBarMinimum;
  if (e < kSearchBoxMinimum + 1) e = kSearchBoxMinimum;
  // The wanted width is the upper bound, so a user width under the minimum stays that small.
  e = std::min(e, c);
  // Recorded before the position is set, because setting it notifies and enters this method again.
  s.applied_search_width = e;
  int min_position = 0;
  int max_position = 0;
  g_object_get(paned, "min-position", &min_position, "max-position", &max_position, nullptr);
  // The upper bound is raised to the lower one when needed, since std::clamp is undefined for
  // reversed bounds.
  const int o = std::clamp(w - e - h, min_position, std::max(max_position, min_position));
  // A position that already fits is still set when the paned has none of its own; otherwise later
  // divider moves would be taken for a new layout.
  if (o != gtk_paned_get_position(paned) || !position_set) gtk_paned_set_position(paned, o);
}

namespace {

// Where a pointer event lies across the paned, from its surface position.
std::optional<double> paned_x_of(GtkPaned* paned, GdkEvent* event) {
  double x = 0, y = 0;
  if (!gdk_event_get_position(event, &x, &y)) return std::nullopt;
  GtkNative* native = gtk_widget_get_native(GTK_WIDGET(paned));
  if (native == nullptr) return std::nullopt;
  double nx = 0, ny = 0;
  // Event positions count from the surface's corner, and the native widget may be inset in it.
  // With x at 300, an inset of 20 and the paned starting at 60 in the window, the result is 220.
  gtk_native_get_surface_transform(native, &nx, &ny);
  const graphene_point_t in = GRAPHENE_POINT_INIT(float(x - nx), float(y - ny));
  graphene_point_t out;
  if (!gtk_widget_compute_point(GTK_WIDGET(native), GTK_WIDGET(paned), &in, &out)) return std::nullopt;
  return out.x;
}

}  // namespace

void install_side_dividers(BrowserWindow& window) {
  // A second install would replace the stored state and free the first one, to which connected
  // handlers still point.
  if (g_object_get_data(G_OBJECT(window.widget()), "tw-side-dividers") != nullptr)
    g_error("the dividers are installed once");
  auto* state = new SideDividers{};
  state->window = WeakObject<TwBrowserWindow>(window.widget());
  // A stored width counts as the user's choice from the start; without one the box follows the
  // window.
  if (const auto stored = window.preferences_snapshot().search_box_width)
    state->user_search_width = static_cast<int>(*stored);
  // The widget owns the state from here on, and it is attached before any handler that looks it up
  // is connected.
  g_object_set_data_full(G_OBJECT(window.widget()), "tw-side-dividers", state,
                         [](gpointer data) { delete static_cast<SideDividers*>(data); });
  install_sidebar_divider(window, *state);
  install_sidebar_resizer(window, *state);
  GtkPaned* search = window.parts().address_search;
  // Both a new size and a moved handle change the position notifications' inputs.
  for (const char* signal : {"notify::position", "notify::max-position"})
    g_signal_connect(search, signal, G_CALLBACK(+[](GtkPaned*, GParamSpec*, gpointer data) {
                       Ref<TwBrowserWindow> alive = static_cast<SideDividers*>(data)->window.lock();
                       if (alive) fit_search_box(BrowserWindow::of(alive.get()));
                     }),
                     state);
  // The user drags the search divider with the first button on its handle. The paned's own
  // gesture claims that press, which would cancel a gesture of ours at once: the button is
  // watched instead, from its press on the handle to its release.
  GtkEventController* button = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(button, GTK_PHASE_CAPTURE);
  g_signal_connect(button, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) -> gboolean {
                     auto* s = static_cast<SideDividers*>(data);
                     const GdkEventType type = gdk_event_get_event_type(event);
                     if ((type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE) ||
                         gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY)
                       return FALSE;
                     if (type == GDK_BUTTON_RELEASE) {
                       s->dragging = false;
                       return FALSE;
                     }
                     Ref<TwBrowserWindow> alive = s->window.lock();
                     if (!alive) return FALSE;
                     GtkPaned* paned = BrowserWindow::of(alive.get()).parts().address_search;
                     const auto x = paned_x_of(paned, event);
                     const int position = gtk_paned_get_position(paned);
                     // Only a press on the handle is a divider drag.
                     s->dragging = x && *x >= position - 2 && *x <= position + handle_width(paned) + 2;
                     return FALSE;
                   }),
                   state);
  gtk_widget_add_controller(GTK_WIDGET(search), button);
  // A keyboard move is the user's too: it counts until the next idle turn, after the paned has
  // moved its handle.
  g_signal_connect(search, "move-handle", G_CALLBACK(+[](GtkPaned*, GtkScrollType, gpointer data) -> gboolean {
                     auto* s = static_cast<SideDividers*>(data);
                     // Set before the paned's default handler moves the divider, so the
                     // notification that follows is taken as the user's.
                     s->dragging = true;
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT_IDLE,
                         [](gpointer weak) {
                           // The window is looked up again through a weak reference, as it may
                           // close before the idle turn.
                           if (Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(weak)->lock())
                             dividers_of(alive.get()).dragging = false;
                           return G_SOURCE_REMOVE;
                         },
                         new WeakObject<TwBrowserWindow>(s->window),
                         [](gpointer weak) { delete static_cast<WeakObject<TwBrowserWindow>*>(weak); });
                     return FALSE;
                   }),
                   state);
}

// Unlike dividers_of, this may be called before the install; the answer is then empty, as it is
// for a divider that has not moved.
std::optional<int> remembered_sidebar_width(BrowserWindow& window) {
  auto* state = static_cast<SideDividers*>(g_object_get_data(G_OBJECT(window.widget()), "tw-side-dividers"));
  return state != nullptr ? state->sidebar_width : std::nullopt;
}

}  // namespace tw
