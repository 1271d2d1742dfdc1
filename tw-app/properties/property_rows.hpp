// The kit that properties pages are built from: caption and value rows that read as one for
// assistive technology, titled groups, dividers, notes and the permission summary grid.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// A grid of caption (column 0) and value (column 1) rows; every holder advances one counter.
struct PropertiesRows {
  GtkGrid* grid = nullptr;
  std::shared_ptr<std::uint32_t> next_row = std::make_shared<std::uint32_t>(0);
};

// The name / value grid of permission summaries; names get no colon.
struct PropertyGrid {
  GtkGrid* grid = nullptr;
  std::uint32_t next_row = 0;
};

[[nodiscard]] PropertiesRows new_properties_rows();
// Adds a row "{name}:" with the value widget and gives the caption.
GtkLabel* new_field_caption(PropertiesRows& rows, std::string_view name, GtkWidget* value);
// A wrapping, selectable value.
GtkLabel* new_selectable_value_label(PropertiesRows& rows, std::string_view name, std::string_view text);
// A one-line, ellipsized, selectable value with the whole text as tooltip.
GtkLabel* new_value_label(PropertiesRows& rows, std::string_view name, std::string_view text);

GtkWidget* new_properties_divider();
// Gives the captions of every rows grid directly in the box one width, so that the values of
// groups set apart by dividers start at one column.
void align_row_captions(GtkBox* page);
GtkLabel* new_width_limited_label(std::string_view text);
GtkLabel* new_note_label(std::string_view text);
// A dimmed start-aligned wrapping label.
GtkLabel* new_quiet_label(std::string_view text);
// Makes every direct label child of the box wrap, aligned to the start.
void wrap_child_labels(GtkBox* box);

[[nodiscard]] PropertyGrid new_property_grid();
// A row of the grid; an empty value shows "Not provided".
GtkLabel* add_property_grid_row(PropertyGrid& grid, std::string_view name, std::string_view value);

// The value label reads as "caption value" and follows later changes of its text.
void link_row_accessible_label(GtkLabel* value, GtkLabel* caption);
[[nodiscard]] std::string row_accessible_text(std::string_view caption, std::string_view value);

// A date worded from today ("Today", "Yesterday" or the weekday) in the local zone, or
// "Not provided" for no time or a negative one.
[[nodiscard]] std::string format_date_or_not_provided(std::optional<std::int64_t> unix_seconds);

}  // namespace tw
