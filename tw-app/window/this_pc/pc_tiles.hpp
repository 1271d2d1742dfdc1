// The This PC page's tile widgets for each layout (tiles, content, icons, list, details rows),
// the cells that show a drive's free space, the details title row and the page's drag source.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tw-app/text_size/pc_geometry.hpp"

namespace tw {

class BrowserWindow;

enum class PcCellKind : std::uint8_t { BarWithText, BarWithTooltip, Details, None };

// Where a tile shows its drive's free space.
struct PcCell {
  PcCellKind kind = PcCellKind::None;
  GtkBox* container = nullptr;  // the text box, which takes the bar
  GtkLabel* total = nullptr;    // details: Total Size
  GtkLabel* free = nullptr;     // details: Free Space
};

struct PcTileParts {
  PcCell cell;
  GtkBox* text = nullptr;  // "tile-lines", the name label first except in the details rows
  GtkFlowBoxChild* tile = nullptr;  // floating until a flow box takes it
};

// The tile for the layout; its widget name is the key and its accessible label the name.
[[nodiscard]] PcTileParts build_pc_tile(GtkWidget* icon, const std::string& name, const std::string& type_label,
                                        const std::string& key, const PcLayout& layout);
// Shows a known capacity in the cell: a bar and its text, a bar with the text as tooltip, or the
// two size columns.
void fill_capacity(const PcCell& cell, std::uint64_t total, std::uint64_t free);

// The flow box class of a layout ("pc-tiles" ...) and how many tiles a line takes.
[[nodiscard]] const char* pc_layout_class(PcLayoutType type);
[[nodiscard]] int pc_children_per_line(PcLayoutType type);

// The details layout's title row: Name, Type, Total Size and Free Space, the sort column
// marked with its direction. A title sorts by its column, or turns the direction on the
// current one.
[[nodiscard]] GtkWidget* pc_details_titles(const PcViewOptions& options, double scale);

// One drag source for the page box: a press on a mounted drive's or a mapped drive's tile
// ("drive-tile") drags that tile's address as an item drag.
void install_pc_drag_source(BrowserWindow& window, GtkBox* page);
// The address the drag of a press at (x, y) of the page carries, if any.
[[nodiscard]] std::optional<std::string> pc_drag_address(GtkBox* page, double x, double y);

}  // namespace tw
