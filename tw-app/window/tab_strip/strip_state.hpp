// The instance of TwTabStrip, shared by the strip's files (tabs, live drag, edge scroll).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

struct TabEntry {
  TabView view;
  GtkWidget* widget = nullptr;
};

struct PressedTab {
  std::uint64_t id = 0;
  double grab_x = 0;  // from the tab's left edge, row pixels
  double grab_y = 0;
};

struct EdgeScrollPointer {
  std::uint64_t id = 0;
  double x = 0;  // strip coordinates
};

struct EdgeScroll {
  std::optional<EdgeScrollPointer> pointer;
  double speed = 0;  // px per tick
  guint source = 0;
};

struct PlaceholderPointer {
  double x = 0;  // strip coordinates
  double fraction = 0;
};

struct StripDragCells {
  std::optional<PressedTab> pressed;
  EdgeScroll edge;
  Ref<GtkWidget> placeholder;
  std::optional<PlaceholderPointer> placeholder_pointer;
  // A tab list that came during a drag, applied when the drag ends.
  std::optional<std::vector<TabView>> pending_views;
};

}  // namespace tw

struct _TwTabStrip {
  GtkWidget parent_instance;
  GtkBox* row;
  GtkButton* scroll_back;
  GtkScrolledWindow* scroller;
  GtkViewport* viewport;
  GtkBox* tab_list;
  GtkButton* scroll_forward;
  std::vector<tw::TabEntry>* tabs;
  tw::StripDragCells* drag;
  bool buttons_update_queued;
  guint buttons_idle;
  guint fill_idle;
  // Painted by the strip itself, never laid out in the row.
  GtkWidget* separator;
  GtkWidget* start_flare;
  GtkWidget* end_flare;
};
