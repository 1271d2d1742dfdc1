// The window side of group headings: which heading has the focus (and its "focused" mark),
// what a press on a heading does, which heading the collapse and expand commands act on, the
// heading menu's first items, and the heading menu and group toggles of the This PC page.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/menu_item/menu_item.hpp"

typedef struct _TwGroupSlot TwGroupSlot;
typedef struct _TwMenuPopover TwMenuPopover;
typedef struct _TwFolderPane TwFolderPane;
typedef struct _TwGroupedSelection TwGroupedSelection;

namespace tw {

class BrowserWindow;

// What a double press on a heading puts back: written by a single press, taken by the next
// double press.
struct HeadingPressState {
  struct NoFocus {};
  std::vector<guint> selected;
  std::variant<NoFocus, guint, WeakObject<TwGroupSlot>> focus;
  WeakObject<TwGroupSlot> heading;
  std::optional<std::uint32_t> anchor;
};

enum class HeadingWhere { Chevron, Heading, None };
struct HeadingHit {
  HeadingWhere where = HeadingWhere::None;
  TwGroupSlot* heading = nullptr;  // borrowed from the view
};
// The heading of the heading-row cell under the point of `widget`, and whether the point is on
// its chevron.
[[nodiscard]] HeadingHit heading_hit(GtkWidget* widget, double x, double y);

// The grouped selection the pane's shown view lays out, or null while ungrouped (borrowed).
[[nodiscard]] TwGroupedSelection* pane_grouping_part(TwFolderPane* pane);

// The heading that holds the keyboard focus in the active pane's view, if any (borrowed).
[[nodiscard]] TwGroupSlot* focused_group_heading(BrowserWindow& window);
// The heading the item menu was last opened on while its grouping lives, else the focused one.
[[nodiscard]] TwGroupSlot* menu_group_heading(BrowserWindow& window);
// The cell that shows the focused heading in the active pane's view, or null.
[[nodiscard]] GtkWidget* focused_heading_cell(BrowserWindow& window);
// Set by the item menu when it opens (null when it opens elsewhere).
void set_menu_group_heading(BrowserWindow& window, TwGroupSlot* heading);
// Moves the "focused" mark to `heading` (none clears it).
void set_focused_heading(BrowserWindow& window, TwGroupSlot* heading);
// Scrolls the heading's row into view with the focus and marks it one idle turn later.
void focus_group_heading(BrowserWindow& window, TwGroupSlot* heading);

// A primary press on a view (Shift = 1, Control = 4 in `modifiers`); true when it hit a heading
// and was taken here.
bool on_heading_press(BrowserWindow& window, GtkWidget* view, int presses, GdkModifierType modifiers, double x,
                      double y);
// The press state kept for the next double press (for tests and the keyboard handler).
[[nodiscard]] const std::optional<HeadingPressState>& heading_press_state(BrowserWindow& window);

// Keys on a focused heading without Control, Alt, Super or Meta: Left collapses, Right expands,
// Space and Enter select the group's items; true when taken.
bool heading_key_pressed(BrowserWindow& window, guint keyval, GdkModifierType modifiers);

// Arrow and Page keys in a grouped grid (not in Compact's inline headings): moves the focus over
// the slot layout to the next heading or item, selects as the grid would (Shift extends, Control
// moves the focus alone) and keeps the group's heading in view; true when taken.
bool grid_key_pressed(BrowserWindow& window, guint keyval, GdkModifierType modifiers);

// Up, Down, Page Up, Page Down, Home and End in a details view with group header rows: Home and
// End go to the first and last item of the expanded groups (true: taken); the others, and Home
// and End with no such item, are left to the view, and a heading they newly focus selects its
// group once the view has moved (Shift adds it).
bool details_group_key_pressed(BrowserWindow& window, guint keyval, GdkModifierType modifiers);

// "collapse-group" (true) and "expand-group" (false).
void set_group_collapsed(BrowserWindow& window, bool collapsed);

// The heading menu's first items: the group's own toggle, both all-groups commands, a separator.
[[nodiscard]] std::vector<MenuItem> group_expand_menu_label(bool collapsed);

// This PC: every "group-header" button of the page (with `header_class` too, when given) is
// expanded (0), collapsed (1) or toggled (2).
void set_page_groups_collapsed(GtkWidget* page, const std::optional<std::string>& header_class, int action);
// This PC: the heading menu of the section whose classes start with `prefix`, at a point of
// the page; the classic look when `classic` is set.
void popup_heading_menu(GtkWidget* page, std::string_view prefix, bool classic, double x, double y);
// The point in page coordinates where the heading menu of a header gesture opens, if any.
[[nodiscard]] std::optional<graphene_point_t> heading_menu_point(GtkGesture* gesture, GtkWidget* page,
                                                                 std::string_view prefix, double x, double y);
// Whether a menu shows keyboard focus: the popover's own flag while it is visible, else the
// window's focus-visible state.
[[nodiscard]] bool menu_shows_focus(GtkWidget* anchor, TwMenuPopover* popover);

}  // namespace tw
