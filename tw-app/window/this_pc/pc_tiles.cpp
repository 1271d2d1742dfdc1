/*
 * Builds the tiles of drives in five layouts and fills in their capacity as a separate step.
 * build_pc_tile makes the widgets and returns a cell that records where the figures belong;
 * fill_capacity later writes there according to the cell's kind, so tiles can be shown before the
 * figures are known. In the Details layout the rows and the title buttons take their widths from
 * one column table. A tile carries its key as the widget name, and the drag source reads it back
 * to learn what is being dragged.
 */
#include "tw-app/window/this_pc/pc_tiles.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/file_drop/drag_source.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-app/window/sidebar/row_details.hpp"
#include "tw-app/window/widget_helpers/widget_helpers.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// The key is what a title button sends with win.sort. The title is only marked for translation
// here and is translated when the button is built.
struct PcColumnInfo {
  const char* key;
  const char* title;
  int base_width;
  bool end;  // the title aligns to the end
};

// A column's position is also the number compared with options.sort_column, and build_pc_tile
// picks its widths by the same positions, so a column moved here must be moved there too. The
// titles row uses the first four.
constexpr std::array<PcColumnInfo, 7> kColumns{{{"name", mark_translatable("Name"), 256, false},
                                                 {"type", mark_translatable("Type"), 144, false},
                                                 {"size", mark_translatable("Total Size"), 112, true},
                                                 {"freeSpace", mark_translatable("Free Space"), 112, true},
                                                 {"fileSystem", mark_translatable("File System"), 112, false},
                                                 {"percentFull", mark_translatable("Percent Full"), 112, false},
                                                 {"networkLocation", mark_translatable("Network Location"), 112, false}}};

// A column's width at the text size's scale, so a row's cells line up under the titles.
int column_width(std::size_t column, double scale) { return round_half_down(kColumns[column].base_width * std::max(scale, 1.0)); }

// Text that does not fit ends in an ellipsis. The Icons layout changes some of these settings
// again so that a name may take two lines.
GtkWidget* one_line_label(const std::string& text, const char* css_class) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_widget_add_css_class(label, css_class);
  return label;
}

}  // namespace

// Tiles leaves the switch and shares the final return, so a value outside the enum gets that class
// as well. With no default case, a compiler can warn when a new layout is not handled.
const char* pc_layout_class(PcLayoutType type) {
  switch (type) {
    case PcLayoutType::Details: return "pc-details";
    case PcLayoutType::List: return "pc-list";
    case PcLayoutType::Icons: return "pc-icons";
    case PcLayoutType::Content: return "pc-content";
    case PcLayoutType::Tiles: break;
  }
  return "pc-tiles";
}

int pc_children_per_line(PcLayoutType type) {
  return type == PcLayoutType::Details || type == PcLayoutType::Content ? 1 : 32;
}

// The tile comes back complete except for its capacity. parts.cell points at widgets inside it, so
// the cell may be used only while the tile exists. The type label appears in the Details layout
// alone.
PcTileParts build_pc_tile(GtkWidget* icon, const std::string& name, const std::string& type_label,
                          const std::string& key, const PcLayout& layout) {
  PcTileParts parts;
  GtkWidget* name_label = one_line_label(name, "tile-name");
  parts.text = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 1));
  gtk_widget_add_css_class(GTK_WIDGET(parts.text), "tile-lines");
  parts.cell.container = parts.text;
  GtkWidget* box = nullptr;
  switch (layout.type) {
    case PcLayoutType::Tiles:
    case PcLayoutType::Content: {
      box = GTK_WIDGET(pc_tile_box(icon, name_label, parts.text));
      parts.cell.kind = PcCellKind::BarWithText;
      if (layout.type == PcLayoutType::Tiles) {
        // The box asks for a little less than the size in the layout: 250 by 90 becomes 230 by 72.
        // A width of 15 gives 0 and not -5, because GTK accepts nothing below -1 and reads -1 as
        // unset.
        gtk_widget_set_size_request(box, std::max(layout.width - 20, 0), std::max(layout.height - 18, 0));
        // fill_capacity looks for this class and then gives the bar a fixed width. Content goes
        // without it, and there the text box itself asks for a width.
        gtk_widget_add_css_class(GTK_WIDGET(parts.text), "tile-bar-fixed");
      } else {
        gtk_widget_set_size_request(box, -1, std::max(layout.height - 18, 0));
        gtk_widget_set_size_request(GTK_WIDGET(parts.text), 220, -1);
        gtk_widget_set_hexpand(GTK_WIDGET(parts.text), FALSE);
      }
      break;
    }
    case PcLayoutType::Icons: {
      // Undoes the one-line settings of the label: the name may now wrap, inside a word if need
      // be, and whatever does not fit in two lines ends in the ellipsis set earlier.
      gtk_label_set_single_line_mode(GTK_LABEL(name_label), FALSE);
      gtk_label_set_wrap(GTK_LABEL(name_label), TRUE);
      gtk_label_set_wrap_mode(GTK_LABEL(name_label), PANGO_WRAP_WORD_CHAR);
      gtk_label_set_lines(GTK_LABEL(name_label), 2);
      gtk_label_set_xalign(GTK_LABEL(name_label), 0.5);
      gtk_label_set_justify(GTK_LABEL(name_label), GTK_JUSTIFY_CENTER);
      box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
      gtk_widget_set_halign(icon, GTK_ALIGN_CENTER);
      gtk_widget_set_halign(GTK_WIDGET(parts.text), GTK_ALIGN_CENTER);
      gtk_box_append(parts.text, name_label);
      gtk_box_append(GTK_BOX(box), icon);
      gtk_box_append(GTK_BOX(box), GTK_WIDGET(parts.text));
      const int cell = layout.width - 12;
      // std::clamp needs a lower bound that is not above the upper one, so the upper is raised to
      // at least 48. A width of 100 leaves a cell of 88 and holds an icon size of 96 to 88; a
      // width of 50 leaves 38, both bounds become 48, and so does the result.
      gtk_widget_set_size_request(GTK_WIDGET(parts.text), std::clamp(layout.icon_size, 48, std::max(cell, 48)), -1);
      gtk_widget_set_size_request(box, std::max(cell, 0), -1);
      parts.cell.kind = PcCellKind::BarWithTooltip;
      break;
    }
    case PcLayoutType::List: {
      box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);
      gtk_widget_set_hexpand(name_label, TRUE);
      // This layout shows no capacity. The text box is hidden, and the kind None makes
      // fill_capacity return without touching it.
      gtk_widget_set_visible(GTK_WIDGET(parts.text), FALSE);
      gtk_box_append(GTK_BOX(box), icon);
      gtk_box_append(GTK_BOX(box), name_label);
      gtk_box_append(GTK_BOX(box), GTK_WIDGET(parts.text));
      gtk_widget_set_size_request(box, std::max(layout.width - 4, 0), std::max(layout.height - 4, 0));
      parts.cell.kind = PcCellKind::None;
      break;
    }
    case PcLayoutType::Details: {
      // These widths match those of pc_details_titles only if both are given the same scale. At
      // 1.25 the name column is 320 and the type column 180; a scale below 1 counts as 1.
      const auto width = [&layout](std::size_t column) { return column_width(column, layout.column_scale); };
      box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      GtkWidget* name_cell = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      gtk_box_append(GTK_BOX(name_cell), icon);
      gtk_box_append(GTK_BOX(name_cell), name_label);
      gtk_widget_set_size_request(name_cell, width(0) - 12, -1);
      gtk_widget_add_css_class(name_cell, "pc-cell");
      gtk_box_append(parts.text, one_line_label(type_label, "pc-cell-text"));
      gtk_widget_set_valign(GTK_WIDGET(parts.text), GTK_ALIGN_CENTER);
      gtk_widget_set_size_request(GTK_WIDGET(parts.text), width(1), -1);
      gtk_widget_add_css_class(GTK_WIDGET(parts.text), "pc-cell");
      // Only this layout has labels for the total and the free space. fill_capacity finds them
      // through the cell and sets their text.
      parts.cell.total = new_pc_number_label(width(2));
      parts.cell.free = new_pc_number_label(width(3));
      gtk_box_append(GTK_BOX(box), name_cell);
      gtk_box_append(GTK_BOX(box), GTK_WIDGET(parts.text));
      gtk_box_append(GTK_BOX(box), GTK_WIDGET(parts.cell.total));
      gtk_box_append(GTK_BOX(box), GTK_WIDGET(parts.cell.free));
      gtk_widget_set_size_request(box, -1, layout.height);
      gtk_widget_set_halign(box, GTK_ALIGN_START);
      parts.cell.kind = PcCellKind::Details;
      break;
    }
  }
  parts.tile = GTK_FLOW_BOX_CHILD(gtk_flow_box_child_new());
  gtk_flow_box_child_set_child(parts.tile, box);
  // The name is more than a label for styling: pc_drag_address returns it as the address of the
  // item under the pointer.
  if (!key.empty()) gtk_widget_set_name(GTK_WIDGET(parts.tile), key.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(parts.tile), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
  return parts;
}

// For the two bar kinds widgets are appended, so they expect one call per tile; a second would add
// another bar. The Details labels just have their text replaced.
void fill_capacity(const PcCell& cell, std::uint64_t total, std::uint64_t free) {
  switch (cell.kind) {
    case PcCellKind::BarWithText:
    case PcCellKind::BarWithTooltip: {
      if (cell.container == nullptr) return;
      GtkWidget* bar = capacity_bar(total, free);
      const std::string text = free_of_size_text(free, total);
      // An icon tile gets no caption: the figures go into the tooltip of the bar, and the return
      // skips the text line below.
      if (cell.kind == PcCellKind::BarWithTooltip) {
        tw::set_tooltip_text(bar, text.c_str());
        gtk_box_append(cell.container, bar);
        return;
      }
      if (gtk_widget_has_css_class(GTK_WIDGET(cell.container), "tile-bar-fixed")) {
        gtk_widget_set_size_request(bar, 189, -1);
        gtk_widget_set_halign(bar, GTK_ALIGN_START);
      }
      gtk_box_append(cell.container, bar);
      gtk_box_append(cell.container, one_line_label(text, "card-sub"));
      return;
    }
    case PcCellKind::Details:
      if (cell.total != nullptr) gtk_label_set_text(cell.total, format_size_compact(total).c_str());
      // Free space is capped at the total, so a file system that reports 100 in all and 120 free
      // is shown with 100 free.
      if (cell.free != nullptr) gtk_label_set_text(cell.free, format_size_compact(std::min(free, total)).c_str());
      return;
    case PcCellKind::None: return;
  }
}

GtkWidget* pc_details_titles(const PcViewOptions& options, double scale) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(row, "pc-details-titles");
  gtk_widget_set_halign(row, GTK_ALIGN_START);
  // Stops at four to match the cells of a Details row: name, type, total and free.
  for (std::uint8_t column = 0; column < 4; ++column) {
    const PcColumnInfo& info = kColumns[column];
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(box), one_line_label(translate(info.title), "pc-title-text"));
    const bool sorted = options.sort_column == column;
    if (sorted) gtk_box_append(GTK_BOX(box), new_glyph_image(options.descending ? "ChevronDown" : "ChevronUp", 12));
    if (info.end) gtk_widget_set_halign(box, GTK_ALIGN_END);
    GtkWidget* button = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(button), box);
    gtk_widget_add_css_class(button, "pc-title");
    gtk_widget_set_size_request(button, column_width(column, scale), -1);
    // The handler keeps the sort state from the time of building, so the row has to be built again
    // after the order changes, or the next click would ask for the direction already in force. The
    // key points into the constant table and outlives the button.
    const bool descending = options.descending;
    const char* key = info.key;
    // A click on the sorted column only turns the direction round: if it was descending,
    // "ascending" is sent. A click on another column sends that column's key and no direction.
    connect(button, "clicked", [sorted, descending, key](GtkButton* clicked) {
      if (sorted)
        gtk_widget_activate_action(GTK_WIDGET(clicked), "win.direction", "s", descending ? "ascending" : "descending");
      else
        gtk_widget_activate_action(GTK_WIDGET(clicked), "win.sort", "s", key);
    }).release();
    gtk_box_append(GTK_BOX(row), button);
  }
  return row;
}

// Takes the point in the page's coordinates. The pick gives the deepest widget there, perhaps a
// label or the bar, and the search climbs from it to the tile. Empty space, or a tile without the
// drive-tile class, gives nothing.
std::optional<std::string> pc_drag_address(GtkBox* page, double x, double y) {
  GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(page), x, y, GTK_PICK_DEFAULT);
  // A tile is its own ancestor of its type.
  GtkWidget* tile = picked != nullptr ? gtk_widget_get_ancestor(picked, GTK_TYPE_FLOW_BOX_CHILD) : nullptr;
  if (tile == nullptr || !gtk_widget_has_css_class(tile, "drive-tile")) return std::nullopt;
  const char* name = gtk_widget_get_name(tile);
  if (name == nullptr || *name == '\0') return std::nullopt;
  return std::string(name);
}

void install_pc_drag_source(BrowserWindow& window, GtkBox* page) {
  GtkDragSource* source = new_drag_source();
  // Zero lets any mouse button start the drag, which is why the prepare handler notes the button
  // in use.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(source), 0);
  // In the capture phase the page sees the press before the widgets inside it do.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(source), GTK_PHASE_CAPTURE);
  gtk_drag_source_set_actions(source, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  // The window is held weakly, so this handler does not keep it alive. If the window is gone, or
  // no drive tile lies under the point, the handler returns null and GTK starts no drag.
  connect(source, "prepare", [weak = WeakObject<TwBrowserWindow>(window.widget())](GtkDragSource* s, double x,
                                                                                  double y) -> GdkContentProvider* {
    set_drag_button_slot(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(s)));
    Ref<TwBrowserWindow> w = weak.lock();
    auto* box = GTK_BOX(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(s)));
    const std::optional<std::string> address = w ? pc_drag_address(box, x, y) : std::nullopt;
    if (!address) return nullptr;
    return location_drag_content(BrowserWindow::of(w.get()), *address);
  }).release();
  connect_item_drag_ends(window, source);
  // From here on the page owns the source, which goes away together with it.
  gtk_widget_add_controller(GTK_WIDGET(page), GTK_EVENT_CONTROLLER(source));
}

}  // namespace tw
