// The lines beside the icon of tiles (name, type, size) and content rows (name, then "Type:"
// and "Dimensions:" for pictures, "Date modified:" and "Size:" for every item), and the reader
// of picture dimensions that one read per file version serves to every cell that shows it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/folder_view/item.hpp"

typedef struct _TwFileCell TwFileCell;

namespace tw {

struct ItemLines {
  GtkWidget* lines_box = nullptr;
  GtkWidget* type_value = nullptr;  // line 1: the type (tiles)
  GtkWidget* size_value = nullptr;  // line 2: the size
  GtkWidget* facts_box = nullptr;   // content: "Type:" and "Dimensions:", pictures only
  GtkWidget* facts_type = nullptr;
  GtkWidget* dimensions_value = nullptr;
  GtkWidget* times_box = nullptr;  // content: "Date modified:" and "Size:"
  GtkWidget* modified_value = nullptr;  // line 3: the date modified
  std::vector<GtkWidget*> times_rows;
  bool content = false;
};

// Moves the name label into the new lines box and appends the boxes to the cell.
[[nodiscard]] ItemLines build_item_lines(GtkBox* cell, GtkWidget* name_label, bool content);
void fill_item_lines(TwFileCell* cell, const ItemLines& lines, TwFileItem* item);
// After a tile's lines are laid out: a name on two lines takes the size line's place and gets
// "wrapped-name" (one idle turn later, never during the allocation).
void settle_wrapped_name(TwFileCell* cell);
// "1920 x 1080" in the "Dimensions:" row, hidden without a size.
void show_dimensions(const ItemLines& lines, std::optional<std::pair<std::uint32_t, std::uint32_t>> size);

// A file version: its address and modification time.
struct DimensionsKey {
  std::string uri;
  std::optional<std::int64_t> modified;
  friend bool operator==(const DimensionsKey&, const DimensionsKey&) = default;
  friend auto operator<=>(const DimensionsKey&, const DimensionsKey&) = default;
};
using Dimensions = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
inline constexpr std::size_t kDimensionsCacheLimit = 4096;
inline constexpr std::size_t kPendingDimensionsLimit = 64;

// A cached read (an absent size is cached too), if any.
[[nodiscard]] std::optional<Dimensions> cached_dimensions(const DimensionsKey& key);
void cache_dimensions(const DimensionsKey& key, Dimensions size);
// Adds the cell and item as waiters; true when the caller must start the read.
bool watch_dimensions(const DimensionsKey& key, TwFileCell* cell, TwFileItem* item);
// Whether a waiter still shows the item it waited for.
[[nodiscard]] bool dimensions_wanted(const DimensionsKey& key);
[[nodiscard]] std::size_t pending_dimensions();

}  // namespace tw
