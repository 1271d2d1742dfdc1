/*
 * Works out what a drop at a given height in the sidebar would do and marks the row concerned. The
 * position is mapped to a row and its entry, and the entry's target, the section and whether
 * pinning is allowed decide between dropping into it, inserting next to it, mounting a volume or
 * nothing. The highlighter takes that result and shows it through CSS classes, so both rely on
 * list rows and state entries having the same indices.
 */
#include "tw-app/window/sidebar/drop_spots.hpp"

#include <gtk/gtk.h>

#include <cmath>
#include <limits>

#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_state.hpp"

namespace tw {

namespace {

GtkListBoxRow* row_at(TwSidebar* sidebar, std::size_t index) {
  return gtk_list_box_get_row_at_index(sidebar->list, int(index));
}

// Bounds are relative to the list, the same coordinates as the y passed to the row lookup, so the
// two can be compared directly.
std::optional<graphene_rect_t> row_bounds(TwSidebar* sidebar, std::size_t index) {
  GtkListBoxRow* row = row_at(sidebar, index);
  graphene_rect_t bounds;
  if (row == nullptr || !gtk_widget_compute_bounds(GTK_WIDGET(row), GTK_WIDGET(sidebar->list), &bounds)) return std::nullopt;
  return bounds;
}

}  // namespace

// Empty for an index past the end, for another section and for an entry without an address, so
// callers may ask for index + 1 unchecked.
std::optional<std::string> quick_access_location_at(TwSidebar* sidebar, std::size_t index) {
  const auto& entries = sidebar->state->entries;
  if (index >= entries.size() || entries[index].section != SidebarSection::QuickAccess) return std::nullopt;
  if (const std::string* address = entries[index].address()) return *address;
  return std::nullopt;
}

std::string sidebar_entry_name(TwSidebar* sidebar, std::size_t index) {
  const auto& entries = sidebar->state->entries;
  return index < entries.size() ? entries[index].name : std::string();
}

SidebarDropSpot sidebar_drop_spot_at(TwSidebar* sidebar, bool pin_allowed, double y) {
  // Converting a NaN or out-of-range double to int is undefined, and std::clamp does not remove a
  // NaN, so that case is handled first.
  const double clamped = std::isnan(y) ? 0.0
                                       : std::clamp(y, double(std::numeric_limits<std::int32_t>::min()),
                                                    double(std::numeric_limits<std::int32_t>::max()));
  GtkListBoxRow* row = gtk_list_box_get_row_at_y(sidebar->list, int(clamped));
  if (row == nullptr) return drop_spot::None{};
  const int at = gtk_list_box_row_get_index(row);
  const auto& entries = sidebar->state->entries;
  if (at < 0 || std::size_t(at) >= entries.size()) return drop_spot::None{};
  const std::size_t index = std::size_t(at);
  const SidebarEntry& entry = entries[index];
  if (const std::string* address = entry.address()) {
    if (*address == "recent:///") return drop_spot::None{};
    // Without pinning there are no insertion points, so the whole height of the row means dropping
    // into it.
    if (!pin_allowed) return drop_spot::Into{index, *address};
    if (*address == "tw:gallery" && sidebar->state->gallery_tail_drop) {
      const auto bounds = row_bounds(sidebar, index);
      if (!bounds) return drop_spot::None{};
      // The bottom quarter stands for the end of the list; higher up, the row is treated like any
      // other.
      if (clamped >= bounds->origin.y + bounds->size.height - bounds->size.height / 4)
        return drop_spot::Before{index, std::nullopt};
    }
    if (entry.section != SidebarSection::QuickAccess) return drop_spot::Into{index, *address};
    const auto bounds = row_bounds(sidebar, index);
    if (!bounds) return drop_spot::None{};
    // The outer quarters insert and the middle half drops into the row. With top 100 and height
    // 32, y below 108 goes before it, 108 up to 124 goes into it, and from 124 on goes after it.
    const double top = bounds->origin.y, height = bounds->size.height, quarter = height / 4;
    if (clamped < top + quarter) return drop_spot::Before{index, *address};
    if (clamped < top + height - quarter) return drop_spot::Into{index, *address};
    // Inserting after a row is expressed as inserting before the next one. If no Quick access
    // location follows, the missing address means the end, and the index stays on this row so that
    // it carries the mark.
    if (auto next = quick_access_location_at(sidebar, index + 1)) return drop_spot::Before{index + 1, *next};
    return drop_spot::Before{index, std::nullopt};
  }
  if (const auto* volume = std::get_if<sidebar_target::Volume>(&entry.target)) {
    if (entry.section == SidebarSection::QuickAccess) return drop_spot::None{};
    return drop_spot::Mount{index, volume->id};
  }
  if (std::holds_alternative<sidebar_target::QuickDropTail>(entry.target)) {
    if (pin_allowed) return drop_spot::Before{index, std::nullopt};
    return drop_spot::None{};
  }
  return drop_spot::None{};
}

void highlight_sidebar_drop_spot(TwSidebar* sidebar, const std::optional<SidebarDropSpot>& spot) {
  // Old marks are cleared from every row first, so at most one row is marked and an empty spot
  // simply removes the highlight.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(sidebar->list)); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!GTK_IS_LIST_BOX_ROW(c)) continue;
    for (const char* mark : {"file-drop-active", "drop-before", "drop-end"}) gtk_widget_remove_css_class(c, mark);
  }
  if (!spot) return;
  std::visit(
      [sidebar](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, drop_spot::None>) {
          return;
        } else {
          GtkListBoxRow* row = row_at(sidebar, s.row);
          if (row == nullptr) return;
          const char* mark = "file-drop-active";
          // Only Before has an address to test, hence the compile-time branch: with one the line
          // goes above the row, without one at the end.
          if constexpr (std::is_same_v<T, drop_spot::Before>) mark = s.address ? "drop-before" : "drop-end";
          gtk_widget_add_css_class(GTK_WIDGET(row), mark);
        }
      },
      *spot);
}

}  // namespace tw
