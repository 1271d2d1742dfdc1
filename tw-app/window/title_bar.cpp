/*
 * Builds a window's title bar, moves it between the window's titlebar slot and the content box
 * when system decorations are switched, and makes the system menu and the window menu.
 * install_title_bar comes first: it hangs a TitleBarState on the window, and the functions that go
 * through require_state abort without it. Gestures and key controllers put on the bar and the
 * window lead back to that state. Move and Size may leave a pending mode in it, which the next
 * press carries out or Escape cancels. The item builders take plain values, and their callers
 * collect these from the window.
 */
#include "tw-app/window/title_bar.hpp"

#include <cstring>
#include <memory>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr const char* kStateKey = "tw-title-bar";
constexpr const char* kMenuName = "title-bar-menu";

// One per window, owned by the window's object data and deleted with it.
struct TitleBarState {
  TitleBarParts parts;
  Ref<GtkWidget> tab_bar;  // kept while it is out of the window in system decoration mode
  // Both probes stay empty until their setters are called, so they are tested before each call.
  std::function<bool()> tab_drag;
  std::function<std::vector<std::string>()> closed_tabs;
  // Set by begin_keyboard_move_resize on Wayland; back to None with the next press or Escape.
  PendingMoveResize pending = PendingMoveResize::None;
};

// Null for a window on which install_title_bar has not run.
TitleBarState* state_of(GtkWindow* window) {
  return static_cast<TitleBarState*>(g_object_get_data(G_OBJECT(window), kStateKey));
}

// g_error ends the process, so the reference returned is valid.
TitleBarState& require_state(GtkWindow* window) {
  TitleBarState* state = state_of(window);
  if (state == nullptr) g_error("Failed to retrieve template child GtkWindowHandle tab_bar");
  return *state;
}

// For browser windows that have their context; any other window ends the process here. Callers
// that may hold a bare window must test for the context first, as show_system_menu does.
Preferences window_preferences(GtkWindow* window) {
  TwBrowserWindow* browser = BrowserWindow::from(window);
  TwAppContext* context = browser != nullptr ? BrowserWindow::of(browser).context() : nullptr;
  if (context == nullptr) g_error("BrowserWindow::new sets the context");
  return AppContext::of(context).preferences_copy();
}

MenuItem entry(std::string_view label, const char* action) {
  MenuItem item;
  item.label = translate(label);
  item.action = action;
  return item;
}

// Searches the widget tree depth first. A dialog layer without a frame does not count, but its
// children are still searched.
bool dialog_frame_shown(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (TW_IS_DIALOG_LAYER(child) && DialogLayer::of(TW_DIALOG_LAYER(child)).frame() != nullptr)
      return true;
    if (dialog_frame_shown(child)) return true;
  }
  return false;
}

void clear_pending(GtkWindow* window) {
  if (TitleBarState* state = state_of(window)) state->pending = PendingMoveResize::None;
  // A null cursor drops the move or resize cursor that begin_keyboard_move_resize put on the
  // window.
  gtk_widget_set_cursor(GTK_WIDGET(window), nullptr);
}

void on_bar_press(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  GtkWidget* bar = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  // Picks the deepest widget under the point, from which press_opens_system_menu walks up to the
  // bar.
  GtkWidget* picked = gtk_widget_pick(bar, x, y, GTK_PICK_DEFAULT);
  if (!press_opens_system_menu(bar, picked)) return;
  // Claimed only once the menu is sure to open, so secondary presses on tabs and buttons still
  // reach them. The coordinates are the bar's own, which is what the menu hanging on the bar
  // needs.
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  show_system_menu(window, false, x, y);
}

// Ends the wait begun by begin_keyboard_move_resize: this press supplies the device, button and
// time with which the drag is started.
void on_pending_press(GtkGestureClick* gesture, int, double x, double y, gpointer) {
  auto* window = GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)));
  TitleBarState* state = state_of(window);
  if (state == nullptr || state->pending == PendingMoveResize::None) return;
  // Read before clear_pending, which resets the mode to None.
  const bool resize = state->pending == PendingMoveResize::Resize;
  clear_pending(window);
  // Claimed so that the press which starts the drag does not also act on the widget beneath it.
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  double sx = 0, sy = 0;
  // The gesture reports widget coordinates, while the drag wants surface ones, which also count
  // the shadow around the window. With an offset of (12, 10), a press at (100, 40) is passed on as
  // (112, 50).
  gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
  GdkDevice* device = gtk_gesture_get_device(GTK_GESTURE(gesture));
  guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
  // A press that reports no button is passed on as the primary one.
  if (button == 0) button = 1;
  const guint32 time = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture));
  if (resize)
    gdk_toplevel_begin_resize(GDK_TOPLEVEL(surface), GDK_SURFACE_EDGE_SOUTH_EAST, device,
                              static_cast<int>(button), x + sx, y + sy, time);
  else
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), device, static_cast<int>(button), x + sx, y + sy,
                            time);
}

gboolean on_key(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType, gpointer) {
  auto* window = GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
  TitleBarState* state = state_of(window);
  // Escape is taken only while a move or resize is waiting; otherwise it goes on to whatever has
  // the focus.
  if (keyval != GDK_KEY_Escape || state == nullptr || state->pending == PendingMoveResize::None)
    return FALSE;
  clear_pending(window);
  return TRUE;
}

}  // namespace

// Call this once per window: a second call would replace the state and add all the controllers
// again. The reference returned points into the state, so it lives no longer than the window's
// object data.
const TitleBarParts& install_title_bar(GtkWindow* window, GtkBox* content_box,
                                       bool system_decorations) {
  auto* state = new TitleBarState();
  g_object_set_data_full(
      G_OBJECT(window), kStateKey, state,
      +[](gpointer data) { delete static_cast<TitleBarState*>(data); });
  TitleBarParts& p = state->parts;
  p.content_box = content_box;
  p.tab_bar = GTK_WINDOW_HANDLE(gtk_window_handle_new());
  // Takes over the floating reference. The bar must survive the moments in
  // apply_system_decorations when it has left one parent and not yet joined the next.
  state->tab_bar = Ref<GtkWidget>::sink(GTK_WIDGET(p.tab_bar));
  p.bar_box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(p.bar_box), "tw-titlebar");
  gtk_window_handle_set_child(p.tab_bar, GTK_WIDGET(p.bar_box));
  p.start_caption_buttons = CaptionButtons::create(TW_CAPTION_SIDE_START);
  p.tab_strip_slot = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  p.new_tab_button = GTK_BUTTON(gtk_button_new());
  const std::string new_tab_tip = translate("New tab (Ctrl+T)");
  const std::string new_tab_label = translate("New tab");
  gtk_button_set_child(p.new_tab_button, new_glyph_image(0, 14));
  tw::set_tooltip_text(GTK_WIDGET(p.new_tab_button), new_tab_tip.c_str());
  gtk_widget_set_valign(GTK_WIDGET(p.new_tab_button), GTK_ALIGN_END);
  gtk_widget_add_css_class(GTK_WIDGET(p.new_tab_button), "newtab");
  // The button holds just a picture, so it needs a spoken name; the shortcut is left to the
  // tooltip.
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.new_tab_button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 new_tab_label.c_str(), -1);
  p.title_drag = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  // Takes the free width, which pushes the end caption buttons to the edge and leaves the window
  // handle an empty stretch to be dragged by.
  gtk_widget_set_hexpand(GTK_WIDGET(p.title_drag), TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(p.title_drag), "title-drag");
  p.end_caption_buttons = CaptionButtons::create(TW_CAPTION_SIDE_END);
  gtk_box_append(p.bar_box, GTK_WIDGET(p.start_caption_buttons));
  gtk_box_append(p.bar_box, GTK_WIDGET(p.tab_strip_slot));
  gtk_box_append(p.bar_box, GTK_WIDGET(p.new_tab_button));
  gtk_box_append(p.bar_box, GTK_WIDGET(p.title_drag));
  gtk_box_append(p.bar_box, GTK_WIDGET(p.end_caption_buttons));

  GtkGesture* secondary = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
  // Ahead of the handle's own secondary press, which would ask for the desktop's menu.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(secondary), GTK_PHASE_CAPTURE);
  g_signal_connect(secondary, "pressed", G_CALLBACK(on_bar_press), window);
  gtk_widget_add_controller(GTK_WIDGET(p.tab_bar), GTK_EVENT_CONTROLLER(secondary));

  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  // Capture phase lets Alt+Space come here before the focused widget. When system_menu_key returns
  // false, the key travels on.
  gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(shortcuts),
      gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Alt>space"),
                       gtk_callback_action_new(
                           +[](GtkWidget* w, GVariant*, gpointer) -> gboolean {
                             return system_menu_key(GTK_WINDOW(w));
                           },
                           nullptr, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window), shortcuts);

  GtkGesture* pending = gtk_gesture_click_new();
  // Zero listens to every button, so any press can start the waiting move or resize.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(pending), 0);
  // In the capture phase the window sees the press before its children do; on_pending_press leaves
  // it alone unless a mode is waiting.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(pending), GTK_PHASE_CAPTURE);
  g_signal_connect(pending, "pressed", G_CALLBACK(on_pending_press), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(pending));
  GtkEventController* keys = gtk_event_controller_key_new();
  // Capture again, so that Escape cancels a waiting move before a text field or other focused
  // widget can use it.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);

  // The system menu hangs on the bar, which outlives the window's tree in this state.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWindow* w, gpointer) {
                     // Each unparent takes the found menu off the bar, so the next search finds
                     // another one or ends the loop.
                     while (GtkPopover* menu = system_menu_popover(w))
                       gtk_widget_unparent(GTK_WIDGET(menu));
                   }),
                   nullptr);

  // Comes last, since it needs the state, both sets of caption buttons and the finished bar; it
  // also gives the bar its first parent.
  apply_system_decorations(window, system_decorations);
  return p;
}

// Needs the browser window's context to be set already, because the decoration mode is read from
// the preferences.
void install_browser_title_bar(GtkWindow* window, GtkBox* content_box) {
  install_title_bar(window, content_box, window_preferences(window).system_window_decorations);
}

const TitleBarParts* title_bar_parts(GtkWindow* window) {
  TitleBarState* state = state_of(window);
  return state != nullptr ? &state->parts : nullptr;
}

// Switches at once and restores nothing. GTK expects the titlebar of a window to be set before it
// is realized, so for a window already on screen go through sync_system_decorations, which
// unrealizes it first.
void apply_system_decorations(GtkWindow* window, bool on) {
  TitleBarState& state = require_state(window);
  const TitleBarParts& p = state.parts;
  GtkWidget* bar = GTK_WIDGET(p.tab_bar);
  if (on) {
    // Lets go of the bar, which then has no parent and lives on through the state's reference.
    gtk_window_set_titlebar(window, nullptr);
    // GTK adds this class to a titlebar widget; left on, it would style the bar as one inside the
    // content box too.
    gtk_widget_remove_css_class(bar, "titlebar");
    // The parent test keeps a repeated call with the same mode from inserting the bar twice.
    if (gtk_widget_get_parent(bar) == nullptr) gtk_box_prepend(p.content_box, bar);
    // More than a style: sync_system_decorations reads this class to learn which mode the window
    // is in.
    gtk_widget_add_css_class(GTK_WIDGET(window), "system-window-decorations");
    gtk_widget_set_visible(GTK_WIDGET(p.start_caption_buttons), false);
    gtk_widget_set_visible(GTK_WIDGET(p.end_caption_buttons), false);
  } else {
    // A widget can have one parent, so the bar leaves the content box before it becomes the
    // titlebar.
    if (gtk_widget_get_parent(bar) == GTK_WIDGET(p.content_box)) gtk_box_remove(p.content_box, bar);
    gtk_window_set_titlebar(window, bar);
    gtk_widget_remove_css_class(GTK_WIDGET(window), "system-window-decorations");
    gtk_widget_set_visible(GTK_WIDGET(p.start_caption_buttons), true);
    gtk_widget_set_visible(GTK_WIDGET(p.end_caption_buttons), true);
  }
}

// Takes the wanted mode from the preferences, so it is for browser windows with a context; bare
// windows use the overload with the explicit value.
void sync_system_decorations(GtkWindow* window) {
  sync_system_decorations(window, window_preferences(window).system_window_decorations);
}

// Rebuilds the window in the other mode while keeping its size, state and focus. Nothing happens
// when the mode is already right or when the window serves a file chooser.
void sync_system_decorations(GtkWindow* window, bool wanted) {
  GtkWidget* widget = GTK_WIDGET(window);
  if (gtk_widget_has_css_class(widget, "system-window-decorations") == wanted) return;
  if (TwBrowserWindow* browser = BrowserWindow::from(window);
      browser != nullptr && BrowserWindow::of(browser).serves_file_chooser())
    return;
  TitleBarState& state = require_state(window);
  // Moving the bar would pull the tabs out from under a running drag, so the switch is tried again
  // after 250 ms. Each try that still finds a drag plans the next one.
  if (state.tab_drag && state.tab_drag()) {
    struct Retry {
      GWeakRef window;
      bool wanted;
      // With a context the retry reads the preference afresh, so a setting turned back during the
      // drag wins. Without one the preferences cannot be read, and the value passed in is used.
      bool from_context;
    };
    auto* retry = new Retry{{}, wanted, false};
    // Weak, so that a waiting retry does not keep a closed window alive.
    g_weak_ref_init(&retry->window, window);
    if (TwBrowserWindow* browser = BrowserWindow::from(window))
      retry->from_context = BrowserWindow::of(browser).context() != nullptr;
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 250,
        +[](gpointer data) -> gboolean {
          auto* r = static_cast<Retry*>(data);
          auto* w = static_cast<GtkWindow*>(g_weak_ref_get(&r->window));
          if (w == nullptr) return G_SOURCE_REMOVE;
          if (r->from_context)
            sync_system_decorations(w);
          else
            sync_system_decorations(w, r->wanted);
          g_object_unref(w);
          return G_SOURCE_REMOVE;
        },
        retry,
        +[](gpointer data) {
          auto* r = static_cast<Retry*>(data);
          g_weak_ref_clear(&r->window);
          delete r;
        });
    return;
  }
  // Not on screen yet, so there is no size, state or focus to carry over.
  if (!gtk_widget_get_realized(widget)) {
    apply_system_decorations(window, wanted);
    return;
  }
  // All of this is read before the window is hidden and unrealized, because its surface, and the
  // state that the surface holds, goes with that.
  const bool visible = gtk_widget_get_visible(widget);
  const bool active = gtk_window_is_active(window);
  bool minimized = false;
  if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)); GDK_IS_TOPLEVEL(surface))
    minimized = (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
  const bool maximized = gtk_window_is_maximized(window);
  const bool fullscreen = gtk_window_is_fullscreen(window);
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  GWeakRef focus;
  // Weak because the focused widget may go during the rebuild; it is null when nothing had the
  // focus.
  g_weak_ref_init(&focus, gtk_window_get_focus(window));

  // The order matters: hide, unrealize, then exchange the titlebar, so that the new surface is
  // made with the right decorations.
  gtk_widget_set_visible(widget, false);
  gtk_widget_unrealize(widget);
  apply_system_decorations(window, wanted);

  // The measured size is kept just for a window that is neither maximized nor fullscreen. A plain
  // 1200x800 window gets that as its default size, but a fullscreen one measuring 1920x1080 does
  // not, or it would come back that large on leaving fullscreen. A window that is both is
  // maximized here and made fullscreen below.
  if (fullscreen == maximized && width > 0 && height > 0) {
    if (maximized)
      gtk_window_maximize(window);
    else
      gtk_window_set_default_size(window, width, height);
  } else if (maximized) {
    gtk_window_maximize(window);
  }
  if (fullscreen) gtk_window_fullscreen(window);
  if (visible) {
    // Presenting asks for activation, so it is kept for the window that had it; others are shown
    // without taking the focus from where the user is.
    if (active)
      gtk_window_present(window);
    else
      gtk_widget_set_visible(widget, true);
    if (minimized) gtk_window_minimize(window);
  }
  if (auto* old = static_cast<GtkWidget*>(g_weak_ref_get(&focus))) {
    // The widget may have been moved out of this window meanwhile, so it gets the focus only if it
    // is still inside.
    if (gtk_widget_is_ancestor(old, widget)) gtk_widget_grab_focus(old);
    g_object_unref(old);
  }
  g_weak_ref_clear(&focus);
}

// The probe returns true while a tab is being dragged, which makes sync_system_decorations wait.
// Install the title bar first.
void set_tab_drag_probe(GtkWindow* window, std::function<bool()> probe) {
  require_state(window).tab_drag = std::move(probe);
}

// The probe returns the titles of the closed tabs in the order by which win.restore-closed-tab
// counts them, since the window menu passes on the position.
void set_closed_tabs_probe(GtkWindow* window, std::function<std::vector<std::string>()> probe) {
  require_state(window).closed_tabs = std::move(probe);
}

// `m` is true for a maximized or fullscreen window. Restore then follows its action while Move,
// Size and Maximize are refused; with false it is the other way round. Minimize, Close and the
// decoration entry do not depend on it.
std::vector<MenuItem> system_menu_items(bool m, bool system_decorations) {
  std::vector<MenuItem> items;
  MenuItem restore = entry("Restore", "win.restore-window");
  restore.availability = m ? MenuAvailability::FollowsAction : MenuAvailability::Refused;
  restore.glyph = "ChromeRestore";
  restore.system_glyph = true;
  items.push_back(restore);
  MenuItem move = entry("Move", "win.move-window");
  move.availability = m ? MenuAvailability::Refused : MenuAvailability::FollowsAction;
  items.push_back(move);
  MenuItem size = entry("Size", "win.size-window");
  size.availability = m ? MenuAvailability::Refused : MenuAvailability::FollowsAction;
  items.push_back(size);
  MenuItem minimize = entry("Minimize", "win.minimize-window");
  minimize.glyph = "ChromeMinimize";
  minimize.system_glyph = true;
  items.push_back(minimize);
  MenuItem maximize = entry("Maximize", "win.maximize-window");
  maximize.availability = m ? MenuAvailability::Refused : MenuAvailability::FollowsAction;
  maximize.glyph = "ChromeMaximize";
  maximize.system_glyph = true;
  items.push_back(maximize);
  items.push_back(MenuItem::make_separator());
  MenuItem close = entry("Close", "win.close-window");
  close.glyph = "Cancel";
  close.system_glyph = true;
  close.accel_label = "Alt+F4";
  items.push_back(close);
  items.push_back(MenuItem::make_separator());
  MenuItem system = entry("Use system title bar and borders", "win.system-title-bar");
  system.set_fixed_check(system_decorations);
  items.push_back(system);
  return items;
}

// Finds the menu among the bar's direct children by type and name, so the bar's own content and
// other popovers are passed over. Null when none has been attached.
GtkPopover* system_menu_popover(GtkWindow* window) {
  TitleBarState* state = state_of(window);
  if (state == nullptr) return nullptr;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(state->parts.tab_bar)); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    if (TW_IS_MENU_POPOVER(c) && std::strcmp(gtk_widget_get_name(c), kMenuName) == 0)
      return GTK_POPOVER(c);
  }
  return nullptr;
}

void show_system_menu(GtkWindow* window, bool from_keyboard, double x, double y) {
  TitleBarState& state = require_state(window);
  TwMenuPopover* popover = MenuPopover::attached_to(GTK_WIDGET(state.parts.tab_bar), kMenuName);
  MenuPopover& menu = MenuPopover::of(popover);
  GtkWidget* widget = GTK_WIDGET(popover);
  menu.set_window_menu(true);
  menu.set_style(false);
  menu.set_legacy(true, from_keyboard);
  gtk_widget_add_css_class(widget, "system-menu");
  // Set or removed on each opening, so a popover that was last opened by key does not keep the
  // class for a pointer press.
  if (from_keyboard)
    gtk_widget_add_css_class(widget, "keyboard");
  else
    gtk_widget_remove_css_class(widget, "keyboard");
  gtk_popover_set_offset(GTK_POPOVER(popover), 0, from_keyboard ? 0 : 4);
  const bool m = gtk_window_is_maximized(window) || gtk_window_is_fullscreen(window);
  // The check shows the preference, which the action turns over (a bare bar has only its look).
  TwBrowserWindow* browser = BrowserWindow::from(window);
  // The context is tested first because window_preferences would end the process on a bare window.
  const bool system = browser != nullptr && BrowserWindow::of(browser).context() != nullptr
                          ? window_preferences(window).system_window_decorations
                          : gtk_widget_has_css_class(GTK_WIDGET(window), "system-window-decorations");
  menu.set_items(system_menu_items(m, system));
  menu.popup_at_rect(GdkRectangle{saturated_int(x), saturated_int(y), 1, 1},
                     from_keyboard);
}

// Walks up from the picked widget. A label in a tab reaches the tab first and gives false; the
// empty drag area passes through the box to the bar and gives true. Nothing picked, or a widget
// outside the bar, gives false.
bool press_opens_system_menu(GtkWidget* tab_bar, GtkWidget* picked) {
  for (GtkWidget* w = picked; w != nullptr; w = gtk_widget_get_parent(w)) {
    if (w == tab_bar) return true;
    if (GTK_IS_BUTTON(w) || gtk_widget_has_css_class(w, "tab")) return false;
  }
  return false;
}

// Returns whether the key was used: false lets Alt+Space travel on, as it does while a dialog is
// shown.
bool system_menu_key(GtkWindow* window) {
  TitleBarState* state = state_of(window);
  if (state == nullptr || dialog_frame_shown(GTK_WIDGET(window))) return false;
  // The open quick preview has the keys.
  if (TwBrowserWindow* browser = BrowserWindow::from(window)) {
    const QuickPreview* preview = BrowserWindow::of(browser).built().quick_preview;
    if (preview != nullptr && preview->shown()) return false;
  }
  // A fixed point near the window's top left corner, turned into bar coordinates because the menu
  // hangs on the bar. If the bar starts at the window's corner it stays (8, 30); if it starts 20
  // lower, y becomes 10.
  const graphene_point_t in_window = GRAPHENE_POINT_INIT(8.0f, 30.0f);
  graphene_point_t in_bar{};
  if (!gtk_widget_compute_point(GTK_WIDGET(window), GTK_WIDGET(state->parts.tab_bar), &in_window,
                                &in_bar))
    in_bar = GRAPHENE_POINT_INIT(0.0f, 0.0f);
  show_system_menu(window, true, in_bar.x, in_bar.y);
  return true;
}

void begin_keyboard_move_resize(GtkWindow* window, bool resize) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  // Wayland lets a client start a move or resize only in answer to a press, and a menu entry or
  // key brings none to use. So the wish is stored, the cursor shows it, and on_pending_press acts
  // on the next press. Comparing the type name avoids the need for the Wayland backend's headers.
  if (std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkWaylandDisplay") == 0) {
    require_state(window).pending = resize ? PendingMoveResize::Resize : PendingMoveResize::Move;
    gtk_widget_set_cursor_from_name(GTK_WIDGET(window), resize ? "se-resize" : "move");
    return;
  }
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (pointer == nullptr || surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  double x = 0, y = 0;
  // Without a known pointer position the drag starts from the surface's origin.
  if (!gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) x = y = 0;
  if (resize)
    gdk_toplevel_begin_resize(GDK_TOPLEVEL(surface), GDK_SURFACE_EDGE_SOUTH_EAST, pointer, 0, x, y,
                              0);
  else
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, 0, x, y, 0);
}

PendingMoveResize pending_move_resize(GtkWindow* window) {
  TitleBarState* state = state_of(window);
  return state != nullptr ? state->pending : PendingMoveResize::None;
}

// Lists the windows, then the closed tabs if there are any, then the two application entries.
std::vector<MenuItem> window_menu_items(const std::vector<WindowMenuWindow>& windows,
                                        const std::vector<std::string>& closed_tab_titles,
                                        bool extra_keyboard_shortcuts) {
  std::vector<MenuItem> items;
  for (const WindowMenuWindow& w : windows) {
    MenuItem item;
    // An untitled window would otherwise give an empty row.
    item.label = w.title.empty() ? std::string("Tidewell") : w.title;
    item.action = "app.focus-window";
    item.target = MenuItem::make_parameter(g_variant_new_uint32(w.id));
    item.set_fixed_check(w.is_self);
    item.glyph = "TVMonitor";
    item.show_icon = true;
    items.push_back(std::move(item));
  }
  // The separator belongs to the closed tabs, so an empty list does not leave two separators in a
  // row.
  if (!closed_tab_titles.empty()) {
    items.push_back(MenuItem::make_separator());
    std::uint32_t index = 0;
    for (const std::string& title : closed_tab_titles) {
      MenuItem item;
      item.label = translate_format("Reopen {value1}", {{"value1", title}});
      item.action = "win.restore-closed-tab";
      // The target is the position in the list: for closed tabs A and B it is 0 and 1, and just A
      // shows the shortcut, if extra shortcuts are on.
      item.target = MenuItem::make_parameter(g_variant_new_uint32(index));
      item.glyph = "History";
      item.show_icon = true;
      if (index == 0 && extra_keyboard_shortcuts) item.accel_label = "Ctrl+Shift+T";
      items.push_back(std::move(item));
      ++index;
    }
  }
  items.push_back(MenuItem::make_separator());
  MenuItem new_window = entry("New window", "app.new-window");
  new_window.glyph = "NewWindow";
  new_window.show_icon = true;
  new_window.accel_label = "Ctrl+N";
  items.push_back(std::move(new_window));
  MenuItem quit = entry("Quit Tidewell", "app.quit");
  quit.glyph = "Cancel";
  quit.show_icon = true;
  if (extra_keyboard_shortcuts) quit.accel_label = "Ctrl+Q";
  items.push_back(std::move(quit));
  return items;
}

std::vector<MenuItem> build_window_menu(GtkWidget* widget, bool with_closed_tabs) {
  GtkRoot* root = gtk_widget_get_root(widget);
  // Also covers a widget that is not in a window yet, whose root is null.
  if (!TW_IS_BROWSER_WINDOW(root)) return {};
  GtkWindow* window = GTK_WINDOW(root);
  std::vector<WindowMenuWindow> windows;
  if (GtkApplication* app = gtk_window_get_application(window)) {
    // The list belongs to the application and must not be freed. Windows of other kinds, such as
    // dialogs, are skipped.
    for (GList* l = gtk_application_get_windows(app); l != nullptr; l = l->next) {
      if (!TW_IS_BROWSER_WINDOW(l->data)) continue;
      const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
      windows.push_back({title != nullptr ? title : "",
                         gtk_application_window_get_id(GTK_APPLICATION_WINDOW(l->data)),
                         l->data == static_cast<gpointer>(window)});
    }
  }
  std::vector<std::string> closed;
  // The probe is asked each time the menu is built, so the titles are current.
  if (TitleBarState* state = state_of(window); with_closed_tabs && state != nullptr && state->closed_tabs)
    closed = state->closed_tabs();
  return window_menu_items(windows, closed, window_preferences(window).extra_keyboard_shortcuts);
}

}  // namespace tw
