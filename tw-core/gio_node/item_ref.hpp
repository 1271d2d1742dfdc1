// The item reference of the archive jobs: a GioNode under the name those jobs give it. Their
// operations are the node's own: `uri`, `item_name` (the display name), `local_path`, `child`,
// `parent`, `exists`, `make_directory`, `delete_item`, and `move_to`, the move that never
// replaces (a local rename with RENAME_NOREPLACE, never across file systems; elsewhere GIO's
// one-step move without overwriting).
#pragma once

#include <optional>

#include "tw-core/gio_node/gio_node.hpp"

namespace tw {

using ItemRef = GioNode;

// The item and everything in it, links removed as links; a local item only while it is still
// the item of `identity` when one is given. Blocking.
[[nodiscard]] inline NodeResult<void> remove_tree_if_same(const ItemRef& item,
                                                          std::optional<ItemIdentity> identity) {
  return item.delete_tree(identity);
}

}  // namespace tw
