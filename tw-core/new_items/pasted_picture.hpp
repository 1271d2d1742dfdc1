// Writing a pasted picture as a new file: the first free numbered form of its name, its bytes
// written under a private staging name and put in place without replacing anything. Blocking.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "tw-core/gio_node/file_op_error.hpp"

namespace tw {

inline constexpr int kPastedPictureNameTries = 10'000;

// The new file's address.
[[nodiscard]] std::expected<std::string, FileOpError> write_pasted_picture(const std::string& folder_uri,
                                                                          std::string_view name,
                                                                          std::span<const std::uint8_t> bytes,
                                                                          GCancellable* cancellable);

}  // namespace tw
