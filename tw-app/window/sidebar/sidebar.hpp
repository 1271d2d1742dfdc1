// The sidebar: the list of places over the folder tree. The window hands it the entries and the
// shown location; a row activates the window action its entry names.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/sidebar/sidebar_entry.hpp"

G_BEGIN_DECLS
#define TW_TYPE_SIDEBAR (tw_sidebar_get_type())
G_DECLARE_FINAL_TYPE(TwSidebar, tw_sidebar, TW, SIDEBAR, GtkWidget)
G_END_DECLS

typedef struct _TwFolderTree TwFolderTree;

namespace tw {

class Sidebar {
 public:
  static GtkListBox* list(TwSidebar* sidebar);
  static TwFolderTree* folder_tree(TwSidebar* sidebar);
  // Replaces every row; the keyboard focus stays on the row of the same target.
  static void rebuild(TwSidebar* sidebar, std::vector<SidebarEntry> entries);
  // Rows whose state is not 0 are shown as hidden places.
  static void apply_hidden(TwSidebar* sidebar, std::vector<std::uint8_t> states);
  static const std::vector<std::uint8_t>& hidden_states(TwSidebar* sidebar);
  // Whether the preferences hide something ("Show all entries" is then offered).
  static void set_something_hidden(TwSidebar* sidebar, bool hidden);
  static bool something_hidden(TwSidebar* sidebar);
  // Whether the Gallery row's lowest quarter is the pin spot of an empty, hidden-row-less
  // Quick access (the fuller pane's "Pin to Quick access" row is not there).
  static void set_gallery_tail_drop(TwSidebar* sidebar, bool on);
  // Replaces the one entry with the same target, in place.
  static void update_entry(TwSidebar* sidebar, SidebarEntry entry);
  static const std::vector<SidebarEntry>& entries(TwSidebar* sidebar);
  static void set_icon_size(TwSidebar* sidebar, int size);
  static int icon_size(TwSidebar* sidebar);
  // Whether the fuller pane is on; true when that changed (the caller rebuilds the rows).
  static bool set_more_items(TwSidebar* sidebar, bool on);
  // The seam's older name for set_icon_size.
  static void set_layout_mode(TwSidebar* sidebar, unsigned icon_size) { set_icon_size(sidebar, int(icon_size)); }
  static void set_current_location(TwSidebar* sidebar, const std::string& address);
  static void select_current(TwSidebar* sidebar);
  // The selected row's index, if any.
  static std::optional<std::size_t> selected_index(TwSidebar* sidebar);
  static std::vector<SidebarSection> collapsed(TwSidebar* sidebar);
  // The address of the Address row at a height of the list.
  static std::optional<std::string> location_at_y(TwSidebar* sidebar, double y);
  static bool on_expander(TwSidebar* sidebar, double x, double y);
  static std::optional<SidebarEntry> focused_entry(TwSidebar* sidebar);

  // Sections (collapsing.cpp). A collapsed section shows its head only.
  static void toggle_section(TwSidebar* sidebar, const std::string& key);
  static bool set_section_collapsed(TwSidebar* sidebar, SidebarSection section, bool collapsed);
  // Keyboard: Right, keypad + and * expand; Left and keypad - collapse; whether it acted.
  static bool expand_focused(TwSidebar* sidebar, bool expand);
  static bool move_focus_sideways(TwSidebar* sidebar, bool expand);
  static bool key_pressed(TwSidebar* sidebar, guint keyval, GdkModifierType state);
  // A double click on an expandable row toggles it, on a section head its section (both at
  // idle); nothing on an expander button or with keys or other buttons held. Whether it queued.
  static bool double_click(TwSidebar* sidebar, double x, double y, GdkModifierType state);
  // A drag resting 750 ms on a collapsed head expands its section.
  static void section_drag_hover(TwSidebar* sidebar, bool active, double y);
  static std::uint8_t pending_drag_section(TwSidebar* sidebar);
};

// Every GtkButton below the widget, and every widget below it: a widget before its own
// children, siblings in order.
std::vector<GtkWidget*> collect_child_buttons(GtkWidget* widget);
std::vector<GtkWidget*> collect_descendant_widgets(GtkWidget* widget);

// The row widget of an entry; without the fuller pane a network place has no trailing button.
GtkWidget* sidebar_entry_row(const SidebarEntry& entry, int icon_size, bool collapsed, bool more_items = true);

}  // namespace tw
