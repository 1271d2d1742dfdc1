// The icon under the pointer during an item drag: the first item's art, the item count when
// more than one item goes, and a hint row saying what a drop here would do.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tw {

enum class DragHintKind : std::uint8_t { Move = 0, Copy = 1, Link = 2 };

struct DragHint {
  std::string place;
  DragHintKind kind = DragHintKind::Move;
  bool operator==(const DragHint&) const = default;
};

// "Move to {place}", "Copy to {place}" or "Create link in {place}".
[[nodiscard]] std::string drag_hint_text(const DragHint& hint);
// The glyph of a hint kind.
[[nodiscard]] const char* drag_hint_glyph(DragHintKind kind);

// The icon's widget tree; it becomes the hint row of the current drag (replacing any other).
[[nodiscard]] GtkWidget* new_drag_icon(std::uint32_t art, std::size_t count);
// What the screen reader hears when a drag begins: "Dragging {name}" or "Dragging {len} items".
[[nodiscard]] std::string drag_icon_label(std::span<const std::string> uris);

// Shows the hint in the current drag icon, or hides it (the glyph and text stay as they were).
// Nothing happens without a live icon.
void set_drag_hint(const std::optional<DragHint>& hint);
// Forgets the current icon's hint row (at drag end).
void forget_drag_hint_row();
// The current icon's hint row and its label, or null (for tests and the drop side).
[[nodiscard]] GtkWidget* drag_hint_row();
[[nodiscard]] GtkLabel* drag_hint_label();

}  // namespace tw
