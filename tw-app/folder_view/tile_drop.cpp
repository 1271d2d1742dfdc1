/*
 * Encodes a dragged home tile as prefixed text and decodes it on the drop. An address comes out
 * only for a drag of this process whose text names an existing pin.
 */
#include "tw-app/folder_view/tile_drop.hpp"

#include <algorithm>

namespace tw {

std::optional<std::string> quick_access_drop_key(bool local, std::string_view value,
                                                 std::span<const std::string> pins) {
  if (!local || !value.starts_with(kQuickAccessTilePrefix)) return std::nullopt;
  // The rest after the prefix is compared whole, so an address with one extra character matches no
  // pin.
  std::string key(value.substr(kQuickAccessTilePrefix.size()));
  if (std::find(pins.begin(), pins.end(), key) == pins.end()) {
    g_debug("A quick-access tile drop names no pin; ignored");
    return std::nullopt;
  }
  return key;
}

GdkContentProvider* quick_access_tile_content(std::string_view address) {
  const std::string text = std::string(kQuickAccessTilePrefix) + std::string(address);
  return gdk_content_provider_new_typed(G_TYPE_STRING, text.c_str());
}

std::optional<std::string> quick_access_drop_key(GtkDropTarget* target, const GValue* value,
                                                 std::span<const std::string> pins) {
  if (value == nullptr || !G_VALUE_HOLDS_STRING(value)) return std::nullopt;
  GdkDrop* drop = gtk_drop_target_get_current_drop(target);
  // Only a drag of this process has a GdkDrag behind its drop.
  const bool local = drop != nullptr && gdk_drop_get_drag(drop) != nullptr;
  // A string value may hold a null pointer; it becomes empty text, which lacks the prefix and
  // gives none.
  const char* text = g_value_get_string(value);
  return quick_access_drop_key(local, text != nullptr ? text : "", pins);
}

}  // namespace tw
