// New entries in a folder: one empty file or folder under a given name, or a folder under the
// first free name of a series (base, base (2), base (3) ...). Creation itself refuses a taken
// name, so two runs racing for one name never overwrite each other. Blocking.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

struct CreatedItem {
  std::string address;
  bool is_folder = false;
  friend bool operator==(const CreatedItem&, const CreatedItem&) = default;
};

[[nodiscard]] std::expected<CreatedItem, FileOpError> create_item(std::string_view parent, std::string_view name,
                                                                  bool as_folder, const OperationContext& context);
[[nodiscard]] std::expected<CreatedItem, FileOpError> create_numbered_folder(std::string_view parent,
                                                                             std::string_view base_name,
                                                                             const OperationContext& context);

}  // namespace tw
