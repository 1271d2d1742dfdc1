// The small handlers through which a browser window steers keyboard focus: Tab routing around
// regions and dialog frames, the focus ring after shortcuts, input-method clients, the
// slow-click timer, and the navigation buttons with their middle click.
//
// Threading: main thread only. Handlers hold their window weakly and do nothing once it is gone.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <span>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// What the window's parts answer for the handlers. Every member may be empty: the handler then
// takes the toolkit's way. The quick preview, the focus regions (with the panes' timers and
// typing) and the history buttons each fill their own members, keeping the others'.
struct WindowInputHooks {
  // The quick preview moves focus within itself first; true when it did.
  std::function<bool(GtkDirectionType)> preview_move_focus;
  // True while the toolkit's own Tab handling applies.
  std::function<bool()> uses_default_focus_chain;
  // Whether a widget lies in one of the window's focus regions.
  std::function<bool(GtkWidget*)> in_focus_region;
  // Moves focus to the next (or previous) region or item; whether it did.
  std::function<bool(bool backward)> move_focus_to_region;
  // Moves the focused-region style class to the region that holds focus.
  std::function<void()> update_focused_region_mark;
  // Cancels the folder panes' pending slow-click timers.
  std::function<void()> cancel_slow_click;
  // Cancels the single-click hover timer (the item under the pointer stays as it is).
  std::function<void()> cancel_hover_timer;
  // Ends the name being typed to select an item (any press in the window does).
  std::function<void()> cancel_type_to_select;
  // Every folder pane refreshes the keyboard-focus look of its item view.
  std::function<void()> refresh_view_focus_look;
  // The place a navigation button goes to (win.back ...), and opening it as a modified click
  // (the button's action given too: its target may carry more than the address).
  std::function<std::optional<std::string>(std::string_view action)> nav_button_target;
  std::function<void(std::string_view action, const std::string& target, GdkModifierType mods)>
      open_target_with_modifiers;
};
void set_window_input_hooks(GtkWindow* window, WindowInputHooks hooks);
// The window's hooks (empty ones until set).
const WindowInputHooks& window_input_hooks(GtkWindow* window);

struct NavButtonSpec {
  const char* label;
  const char* tooltip;  // with "{place}"
  const char* action;   // window action id
  const char* glyph;
};
extern const std::array<NavButtonSpec, 4> kNavButtons;  // Back, Forward, Up, Refresh

GtkWidget* build_nav_button(const NavButtonSpec& spec);
// A click gesture for button 2 that opens the button's target as a modified click.
GtkGesture* nav_button_middle_click(GtkWindow* window, std::string_view action);

// "move-focus" of the window: Tab and Shift+Tab routing.
void on_window_move_focus(GtkWindow* window, GtkDirectionType direction, gpointer);
bool can_take_focus(GtkWidget* widget);
void update_scroller_focusability(GtkScrolledWindow* scroller);
// Moves focus to the next focusable widget inside the container, wrapping around.
void cycle_focus_within(GtkWindow* window, GtkWidget* container, GtkDirectionType direction);

// "realize" and "unrealize" of a widget with an input-method context (the context is the data).
void attach_im_client(GtkWidget* widget, gpointer im_context);
void detach_im_client(GtkWidget* widget, gpointer im_context);

// The window's key handler calls this before each key: it sets the shortcut-focus flag for
// Control or Alt shortcuts and turns the focus ring on for navigation keys.
void note_key_for_focus_ring(GtkWindow* window, guint keyval, GdkModifierType mods);
bool shortcut_focus_flag(GtkWindow* window);
bool is_navigation_key(guint keyval);

// Window notifications.
void on_window_inactive(GtkWindow* window);
void on_stateless_action_activate(GtkWindow* window);
// An action whose own activation handler calls on_stateless_action_activate: the hooks need not
// connect to it (a window has some two hundred).
void mark_action_tells_input_hooks(GSimpleAction* action);
void on_focus_changed(GtkWindow* window);
void reset_shortcut_focus_flag(GtkWindow* window);
void on_focus_visible(GtkWindow* window);
void refresh_pane_focus_look(GtkWindow* window);
// Moves "keyboard-on-itself" to the focused widget when it is a scrolled window and focus shows.
void mark_focused_scroller(GtkWindow* window);

// Connects the handlers above to the window's signals, a capture-phase press that ends
// type-to-select and hides the focus ring, and a capture-phase key controller (which also switches the list views' own
// select-all keys before each key), and the stateless actions named to the slow-click cancel.
void install_input_hooks(GtkWindow* window, std::span<const char* const> stateless_actions = {});

}  // namespace tw
