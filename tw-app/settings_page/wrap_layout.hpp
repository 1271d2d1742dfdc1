// The layout of a settings row's control slot: the controls side by side while they fit, then
// flowing onto further lines, each line as tall as its tallest control (height for width).
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <span>
#include <vector>

G_BEGIN_DECLS
#define TW_TYPE_SETTINGS_WRAP_LAYOUT (tw_settings_wrap_layout_get_type())
G_DECLARE_FINAL_TYPE(TwSettingsWrapLayout, tw_settings_wrap_layout, TW, SETTINGS_WRAP_LAYOUT, GtkLayoutManager)
G_END_DECLS

namespace tw {

// Between neighbours on a line and between lines; the box's own spacing plays no part.
inline constexpr int kWrapGap = 8;

struct WrapItem {
  GtkWidget* widget = nullptr;
  int minimum = 0;  // widths for no given height
  int natural = 0;
  bool expand = false;
};

struct WrapLine {
  std::size_t first = 0;
  std::size_t count = 0;
};

// Lines by natural widths for the width; an item too wide alone still gets a line of its own.
[[nodiscard]] std::vector<WrapLine> wrap_break_lines(std::span<const WrapItem> items, int width);
// The widths of one line's items: natural widths with the surplus shared by the expanding
// items, or shrunk toward the minimums in proportion to what each can give.
[[nodiscard]] std::vector<int> wrap_line_widths(std::span<const WrapItem> line, int width);

[[nodiscard]] GtkLayoutManager* settings_wrap_layout_new();

}  // namespace tw
