// The controllers a browser window puts on every items view of its panes: keys and typed text,
// the primary press, the click gestures, hover, the rubber band, the middle button, the context
// menu, item drags and drops. Opening the item at a position (with its modifiers and the
// selection rules) and the keyboard's item menu live here too.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/folder_pane/pane_input_state.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;
class CellOwners;
class FolderModel;

inline constexpr gint64 kSuppressAfterDragBegin = 700'000;  // microseconds
inline constexpr gint64 kSuppressAfterDragEnd = 400'000;

// The view-mode keys (the user's own, else Ctrl+Shift+1 to 8), on a controller of the window.
void install_view_mode_keys(GtkShortcutController* controller);

// The modifier state reduced to the keyboard and button bits.
[[nodiscard]] GdkModifierType reduce_modifiers(GdkModifierType state);

// Where Ctrl and Shift send a navigable item: Ctrl+Shift a tab, Ctrl a background tab, Shift a
// new window.
enum class ModifiedOpen : std::uint8_t { None, Tab, BackgroundTab, Window };
[[nodiscard]] ModifiedOpen modified_open(GdkModifierType modifiers);
// What activating a position opens given the selection: the item, the whole selection, or
// nothing (a selection that does not hold it).
enum class PositionOpen : std::uint8_t { Item, Selection, Nothing };
[[nodiscard]] PositionOpen position_open(const std::vector<guint>& selected, guint position);

// The click-suppression deadline around item drags.
void suppress_clicks_for(BrowserWindow& window, gint64 microseconds);
[[nodiscard]] bool click_suppressed(BrowserWindow& window);

// The one key handler of an items view, in the capture phase before the view's own keys: true
// when the key was taken (the controller may be null when the key comes from no event).
bool items_view_key_pressed(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view, GtkEventControllerKey* controller,
                            GtkIMContext* im, guint keyval, GdkModifierType modifiers);

// Equips both items views of a pane (once per view).
void install_pane_input(BrowserWindow& window, TwFolderPane* pane);
void install_pane_controllers(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view);
// The area behind an empty or unlisted folder: typed text, the pane's keys (Tab and a focused
// button's own keys excepted) and a click on blank space that gives the pane the focus.
void install_empty_area_input(BrowserWindow& window, TwFolderPane* pane, GtkWidget* area);

// Opens the item at a position of the pane's shown list.
void activate_pane_position(BrowserWindow& window, TwFolderPane* pane, guint position);
// A view's "activate" (a double click or Enter).
void activate_from_view(BrowserWindow& window, TwFolderPane* pane, guint position);
// The item menu of the active pane without a pointer (the Menu key, the context-menu action).
void popup_item_menu(BrowserWindow& window, bool compact, bool from_keyboard);
void show_item_menu_at(BrowserWindow& window, GtkWidget* view, guint position, bool compact,
                       bool from_keyboard);
void set_item_menu_builder(BrowserWindow& window, ItemMenuBuilder builder);

// The item position under a point of a view, or none (headings, fillers, empty space).
[[nodiscard]] std::optional<guint> item_position_at_point(GtkWidget* view, const CellOwners& owners,
                                                          double x, double y);
// The item under a point of any items view: gallery tiles (mirrored in right-to-left text) on
// the gallery canvas, item cells elsewhere; group headings are no item.
[[nodiscard]] std::optional<guint> view_item_at(BrowserWindow& window, GtkWidget* view, double x,
                                                double y);
// The navigable address of the pane's item at a position, when opening it goes to a place.
[[nodiscard]] std::optional<std::string> navigable_address_at(TwFolderPane* pane, guint position);
[[nodiscard]] std::optional<std::string> item_address_at_point(BrowserWindow& window,
                                                               GtkWidget* view, double x, double y);
// In the details view: the point lies on an unselected row, right of the end of its name.
[[nodiscard]] bool point_past_name_end(GtkWidget* view, const CellOwners& owners,
                                       FolderModel& model, double x, double y);
// The pane whose widget holds the view.
[[nodiscard]] TwFolderPane* pane_of_view(BrowserWindow& window, GtkWidget* view);
// The item position of a view's list position (the grouped icon view lists headings too).
[[nodiscard]] std::optional<guint> item_of_view_position(TwFolderPane* pane, GtkWidget* view,
                                                         guint position);
// Selects the item alone, focuses it and scrolls it into view.
void select_focus_scroll(TwFolderPane* pane, guint position, bool select);
// Where Ctrl and Shift open a navigable item; true when they did.
bool open_with_modifiers(BrowserWindow& window, GdkModifierType modifiers,
                         const std::string& address);

}  // namespace tw
