// Writing a pasted picture as a new file (as every new file is made: the first free numbered
// name, staged, nothing replaced), after the checks a paste needs first. Blocking.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

class GioNode;

// Whether the destination's file system has room for `needed` bytes: refused with "Not enough
// free space on ..." only when its free space is known and smaller. Blocking.
[[nodiscard]] std::expected<void, FileOpError> ensure_free_space(const GioNode& destination, std::uint64_t needed,
                                                                 GCancellable* cancellable);

// The new file's address. The context's cancellable stops it, and its write guard is asked
// about the folder first.
[[nodiscard]] std::expected<std::string, FileOpError> write_pasted_picture(const OperationContext& context,
                                                                          const std::string& folder_uri,
                                                                          std::string_view name,
                                                                          std::span<const std::uint8_t> bytes);

}  // namespace tw
