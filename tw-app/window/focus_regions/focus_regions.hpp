// The keyboard regions of a browser window (F6 order), the window's own Tab order over its
// parts, the Alt tap into the command bar and back, and the marks that show where the
// keyboard is: "keyboard-in" on a file-list row and "keyboard-on-itself" on a scroller.
//
// Threading: main thread only; every handler holds its window weakly.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

class BrowserWindow;

enum class FocusRegion : std::uint8_t {
  TabStrip,
  AddressBar,
  SearchBox,
  CommandBar,
  Sidebar,
  StartPane,
  EndPane,
  DetailsPane,
  StatusBar,
};
inline constexpr std::size_t kFocusRegionCount = 9;

// Tab order.
enum class TabStop : std::uint8_t {
  AddressBar,
  SearchBox,
  CommandBar,
  SidebarList,
  FolderTree,
  SidebarResizer,
  OrganizerBar,
  InfoBar,
  SearchStrip,
  StartPane,
  EndPane,
  DetailsPane,
  Toast,
  UpdateNotice,
  StarPrompt,
  StatusBar,
  PickerBar,
  TabStrip,
  NewTabButton,
  NavigationButtons,
};
inline constexpr std::size_t kTabStopCount = 20;

GtkWidget* focus_region_widget(BrowserWindow& window, FocusRegion region);
// Mapped and sensitive.
bool region_available(BrowserWindow& window, FocusRegion region);
// The first region, in order, whose widget is the focus widget or holds it.
std::optional<FocusRegion> focused_region(BrowserWindow& window);
// Moves the keyboard focus into the region; whether it got there.
bool focus_region(BrowserWindow& window, FocusRegion region);
// F6 and Shift+F6: the next available region that takes the focus.
bool cycle_window_focus_region(BrowserWindow& window, bool backwards);

GtkWidget* region_widget(BrowserWindow& window, TabStop stop);
std::optional<TabStop> focused_tab_stop(BrowserWindow& window);
// Dialog frames, the settings page, popovers and the inline rename field keep GTK's Tab.
bool tab_keeps_default(BrowserWindow& window);
bool move_to_next_tab_stop(BrowserWindow& window, bool backward);
// All positions below `count` in visiting order: after `current` (or from the end that the
// direction starts at), wrapping, the current position last.
std::vector<std::size_t> cyclic_positions(std::optional<std::size_t> current, std::size_t count, bool forward);

// The row of a file list (a grid view or column view with the css class "files") that holds
// the widget, or null.
GtkWidget* keyboard_row_of(GtkWidget* widget);
void update_keyboard_in_mark(BrowserWindow& window);
GtkWidget* keyboard_in_row(BrowserWindow& window);

// The Alt tap: pressing and releasing Alt alone moves the focus into the command bar; Escape
// from there gives it back.
bool alt_tap_pending(BrowserWindow& window);
// Every key press: notes whether it is a lone Alt; a plain Escape takes the return widget out
// and, while the command bar has the focus and that widget is shown, gives it the focus back
// (true: the key is handled).
bool escape_from_command_bar(BrowserWindow& window, guint keyval, GdkModifierType state);
// The release of a lone Alt moves the focus into the command bar and remembers where it was.
void lone_alt_released(BrowserWindow& window, guint keyval);
// Stores the widget to return to (held weakly; null forgets it) and gives back the previous one.
Ref<GtkWidget> swap_focus_return(BrowserWindow& window, GtkWidget* widget);
// A focus move out of the command bar forgets the return widget.
void forget_focus_return(BrowserWindow& window);

// Connects the handlers above to the window and gives the window's Tab routing its regions.
void install_focus_regions(BrowserWindow& window);

}  // namespace tw
