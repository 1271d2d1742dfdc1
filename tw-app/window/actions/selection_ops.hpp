// Whole-pane selection changes on a view's selection model: all, none, inverted, and exactly the
// items whose names match a wildcard pattern. Each is one selection change, so a view redraws
// once whatever the number of items.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/archive/zip_location.hpp"

namespace tw {

enum class SelectMode : std::uint8_t { All = 0, None = 1, Invert = 2 };

void apply_select_mode(GtkSelectionModel* model, SelectMode mode);

// The item name at a position, or none for rows that hold no item (group headings).
using NameAt = std::function<std::optional<std::string_view>(guint position)>;

// Positions whose names match the trimmed pattern ("*" any run, "?" one character, both sides
// lower-cased); an empty pattern matches nothing. The caller owns the bitset.
GtkBitset* matching_positions(std::string_view pattern, guint count, const NameAt& name_at);

// Makes the selection exactly the given positions.
void select_exactly(GtkSelectionModel* model, const GtkBitset* positions);

// Makes the selection exactly these positions, in one change.
void select_exactly(GtkSelectionModel* model, const std::vector<guint>& positions);

// The selected positions in ascending order.
[[nodiscard]] std::vector<guint> selected_positions(GtkSelectionModel* model);
[[nodiscard]] bool contains_position(guint position, const std::vector<guint>& positions);

// The position a menu points at: the position itself when it counts and is selected, else the
// first selected one, else the position marked as not selected.
struct MenuAnchor {
  guint position = 0;
  bool selected = false;
};
[[nodiscard]] MenuAnchor menu_anchor_position(const std::vector<guint>& selected, guint position, bool counts);

// The local path of a "file:" address (the scheme compared exactly); none otherwise.
[[nodiscard]] std::optional<std::string> local_path_of(std::string_view address);
// The parent folder of the first address that has one.
[[nodiscard]] std::optional<std::string> parent_of_first(const std::vector<std::string>& addresses);
// Every address as a place inside an archive; none as soon as one is not.
[[nodiscard]] std::optional<std::vector<ZipLocation>> all_zip_locations(const std::vector<std::string>& addresses);
// The addresses without device places (mtp, afc, gphoto2), in order.
[[nodiscard]] std::vector<std::string> without_device_locations(std::vector<std::string> addresses);
// The point (in the cell's coordinates) lies right of the end of the cell's name text.
[[nodiscard]] bool point_past_name_text(GtkWidget* cell, double x, double y);

// The text trimmed of Unicode white space at both ends.
std::string_view trim_pattern(std::string_view text);

}  // namespace tw
