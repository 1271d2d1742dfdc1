// The command palette's widgets: a search entry over a list of ranked rows, floating at the top
// centre of a browser window, and the small helpers of typed-path results.
//
// Threading: main thread only. The palette is built once per window and kept; the window's
// side opens, fills and closes it.
#pragma once

#include <gtk/gtk.h>

#include <compare>
#include <functional>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/command_palette/matcher.hpp"

namespace tw {

// A child of the folder part of a typed path.
struct PaletteChild {
  std::string name;
  bool is_folder = false;
};

using NameOrder = std::strong_ordering (*)(std::string_view, std::string_view) noexcept;

// A listed folder's children with what each keystroke matches against, computed once per
// listing: folding every name on each keystroke is far too slow for a large folder.
struct TypedChildren {
  std::vector<PaletteChild> children;
  std::vector<std::string> folded;      // each name lower-cased, as the typed text is
  std::vector<std::uint32_t> by_order;  // indices of `children` in candidate order
};
// Folds the names and orders them by `order` on their folded keys, ties in listing order. No
// order means the folder listing's natural order of names. Safe on any thread.
TypedChildren prepare_typed_children(std::vector<PaletteChild> children, NameOrder order = nullptr);

struct CommandPalette {
  GtkWidget* root = nullptr;  // vertical box placed over the window; owns this record
  GtkWidget* entry = nullptr;
  GtkWidget* scroller = nullptr;
  GtkWidget* list = nullptr;
  WeakObject<GtkWidget> previous_focus;
  std::vector<PaletteEntry> entries;
  std::vector<PaletteMatch> results;  // row i shows results[i]
};

// Builds the widgets, hidden, with nothing stored. The root holds a floating reference.
CommandPalette* build_command_palette();
// The palette a root widget belongs to, or null.
CommandPalette* command_palette_of(GtkWidget* root);

// The palette's rectangle in an overlay of the given size.
GdkRectangle palette_placement(int overlay_width, int overlay_height, int minimum_width,
                               const std::function<int(int width)>& natural_height_for);
// "get-child-position" of the window overlay, with the palette root as user data.
gboolean position_command_palette(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation,
                                  gpointer palette_root);

// Replaces the rows by one per result, stores the results and selects row 0.
void palette_row(CommandPalette& palette, std::vector<PaletteMatch> results);
void move_palette_selection(CommandPalette& palette, long delta);
void select_palette_row(CommandPalette& palette, std::size_t index);
// Puts a text into the entry with the cursor at its end.
void set_palette_entry_text(CommandPalette& palette, std::string_view text);
// The row's title markup: each character escaped, matched runs in bold.
std::string palette_title_markup(std::string_view title, std::span<const std::uint32_t> positions);

// A row's accessible label: the non-empty title, detail and key label joined by ", ".
std::string palette_row_accessible_label(const PaletteEntry& entry);

// Whether the text is taken as a location rather than a search.
bool palette_text_is_path(std::string_view text);
// Completion candidates for a typed path, at most 12, in the prepared children's order.
std::vector<std::string> typed_location_candidates(std::string_view folder, std::string_view typed,
                                                   const TypedChildren& children);
// The same over children not yet prepared (folds them all: for one-off use).
std::vector<std::string> typed_location_candidates(std::string_view folder, std::string_view typed,
                                                   std::span<const PaletteChild> children,
                                                   NameOrder order);
// The indices of the typed part inside a candidate's text.
std::vector<std::uint32_t> typed_name_positions(std::string_view folder, std::uint32_t start,
                                                std::uint32_t end);
// The action text a command entry carries: tab numbers get a uint32 parameter.
std::string palette_action_target(std::string_view name);

}  // namespace tw
