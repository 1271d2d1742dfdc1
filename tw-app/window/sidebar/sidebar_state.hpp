// The sidebar's instance and state, shared by its own files only.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/window/sidebar/sidebar.hpp"

namespace tw {

struct SidebarState {
  std::vector<SidebarEntry> entries;
  std::vector<std::uint8_t> hidden;
  // Collapsing lives in memory only: every new window starts with these two collapsed.
  std::vector<SidebarSection> collapsed{SidebarSection::Network, SidebarSection::Tags};
  std::optional<std::string> current_location;
  int icon_size = 0;
  // The fuller pane ("moreNavigationPaneItems"): network places show their Disconnect button.
  bool more_items = true;
  std::uint8_t drag_expand_section = kNoSection;
  guint drag_expand_timer = 0;
  bool something_hidden = false;
  // The lowest quarter of the Gallery row pins into Quick access (while it shows no row).
  bool gallery_tail_drop = false;
  // Where the last menu opened (list coordinates) and whether from the keyboard, for
  // "Show more options".
  std::optional<std::pair<double, double>> menu_point;
  bool menu_from_keyboard = false;
  // The Ctrl-click being tracked: its address and the tab action.
  std::optional<std::pair<std::string, std::string>> ctrl_click;
};

inline bool is_collapsed(const SidebarState& state, SidebarSection section) {
  return std::ranges::find(state.collapsed, section) != state.collapsed.end();
}

// The double click and keys of the places list (collapsing.cpp).
void install_section_controls(TwSidebar* sidebar);
void cancel_section_drag_hover(TwSidebar* sidebar);

}  // namespace tw

struct _TwSidebar {
  GtkWidget parent_instance;
  GtkListBox* list;
  GtkWidget* folder_tree;
  tw::SidebarState* state;
};
