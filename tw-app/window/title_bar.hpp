// The browser window's own title bar: the tab bar in the place of the desktop's title bar with
// caption buttons at both ends, the switch to and from the system's decorations, the system
// menu (secondary click on an empty part of the bar, or Alt+Space) with keyboard move and
// resize, and the windows menu.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/caption_buttons.hpp"
#include "tw-app/menu_item/menu_item.hpp"

namespace tw {

struct TitleBarParts {
  GtkWindowHandle* tab_bar = nullptr;
  GtkBox* bar_box = nullptr;  // style class "tw-titlebar"
  TwCaptionButtons* start_caption_buttons = nullptr;
  GtkBox* tab_strip_slot = nullptr;  // holds the tab strip
  GtkButton* new_tab_button = nullptr;
  GtkBox* title_drag = nullptr;
  TwCaptionButtons* end_caption_buttons = nullptr;
  GtkBox* content_box = nullptr;
};

enum class PendingMoveResize { None, Move, Resize };

// Builds the bar of a window whose child is `content_box`, in the decoration mode asked for,
// and installs the system menu's press and key handlers and the completion of a keyboard move
// or resize. Call once, before the window is first shown.
const TitleBarParts& install_title_bar(GtkWindow* window, GtkBox* content_box,
                                       bool system_decorations);
// The same for a new browser window, in the mode of its context's preferences.
void install_browser_title_bar(GtkWindow* window, GtkBox* content_box);
// The parts of a window with a title bar, or null.
const TitleBarParts* title_bar_parts(GtkWindow* window);

void apply_system_decorations(GtkWindow* window, bool on);
// Brings the window into the mode that its preferences ask for (from the window's context).
void sync_system_decorations(GtkWindow* window);
// The same with the wanted mode given.
void sync_system_decorations(GtkWindow* window, bool wanted);
// What tells the switch to wait: a tab of this window being dragged. Set by the tab strip.
void set_tab_drag_probe(GtkWindow* window, std::function<bool()> probe);
// The titles of the window's recently closed tabs, newest first. Set by the tabs.
void set_closed_tabs_probe(GtkWindow* window, std::function<std::vector<std::string>()> probe);

std::vector<MenuItem> system_menu_items(bool maximized_or_fullscreen, bool system_decorations);
void show_system_menu(GtkWindow* window, bool from_keyboard, double x, double y);
// The popover of the system menu, once it has been opened.
GtkPopover* system_menu_popover(GtkWindow* window);
// Whether a secondary press on `picked` (inside `tab_bar`) is on an empty part of the bar.
bool press_opens_system_menu(GtkWidget* tab_bar, GtkWidget* picked);
// Alt+Space: false (the key goes on) while a dialog frame is on the window's layer.
bool system_menu_key(GtkWindow* window);

void begin_keyboard_move_resize(GtkWindow* window, bool resize);
PendingMoveResize pending_move_resize(GtkWindow* window);

struct WindowMenuWindow {
  std::string title;
  std::uint32_t id = 0;
  bool is_self = false;
};
std::vector<MenuItem> window_menu_items(const std::vector<WindowMenuWindow>& windows,
                                        const std::vector<std::string>& closed_tab_titles,
                                        bool extra_keyboard_shortcuts);
// The windows menu for the browser window holding `widget`; empty for any other root.
std::vector<MenuItem> build_window_menu(GtkWidget* widget, bool with_closed_tabs = true);

}  // namespace tw
