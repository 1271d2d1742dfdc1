// Free names for new items in a folder: "name", then "name (2)" and on, a file's extension kept
// last.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/gio_node/gio_node.hpp"

namespace tw {

// "name", then "name (2)" ...; a file keeps its extension last.
[[nodiscard]] std::string numbered_new_name(std::string_view name, bool is_folder, int n);

}  // namespace tw
