// What one Properties request opens: whether a selection has any, and the title of one item.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tw-core/entry/entry.hpp"

namespace tw {

// A selection made only of computers (network places shown as computers) has no Properties; an
// empty selection is of the shown place and does.
[[nodiscard]] bool selection_has_properties(std::span<const Entry> selected);

// The item's name as the views show it: folders and links to folders keep their whole name, a
// file's extension follows whether extensions are shown.
[[nodiscard]] std::string properties_item_title(std::string_view display_name, bool whole, bool show_extensions);

}  // namespace tw
