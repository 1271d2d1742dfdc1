// Free names for new items in a folder: "name", then "name (2)" and on, a file's extension kept
// last. Blocking where the folder is asked; nothing is ever replaced.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/gio_node/gio_node.hpp"

namespace tw {

// "name", then "name (2)" ...; a file keeps its extension last.
[[nodiscard]] std::string numbered_new_name(std::string_view name, bool is_folder, int n);

// The first of "name", "name (2)", "name (3)" ... that the folder does not hold (blocking).
[[nodiscard]] std::expected<GioNode, FileOpError> free_child(const GioNode& folder, std::string_view name,
                                                             bool is_folder, GCancellable* cancellable);

}  // namespace tw
