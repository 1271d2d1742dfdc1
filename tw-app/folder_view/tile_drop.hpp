// Reordering quick access by dragging a home-page tile onto the quick-access grid.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view kQuickAccessTilePrefix = "tidewell-quick-access-tile:";

// What a dragged home tile carries for a move within Quick access: the text of the prefix and
// the tile's address, and nothing else.
[[nodiscard]] GdkContentProvider* quick_access_tile_content(std::string_view address);

// The dragged pin's address when the drop may be taken: the text names a tile, the drag
// started in this process (another program can offer the same text to pin any address), and
// the address is one of the existing pins.
[[nodiscard]] std::optional<std::string> quick_access_drop_key(bool drag_from_this_process,
                                                               std::string_view value,
                                                               std::span<const std::string> pins);
// The same test for a drop target's current drop.
[[nodiscard]] std::optional<std::string> quick_access_drop_key(GtkDropTarget* target, const GValue* value,
                                                               std::span<const std::string> pins);

}  // namespace tw
