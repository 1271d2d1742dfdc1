// Opening and reading the files that previews look into: only regular files (checked before and
// after opening, opened without blocking, so a named pipe or a device never holds a worker) and
// never more than a bounded prefix.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

// A read-only, non-blocking, close-on-exec descriptor of the regular file at `path` (links
// followed); none for anything else or any failure.
[[nodiscard]] UniqueFd open_regular_file(const std::string& path);
// The previews' name for the same opening.
[[nodiscard]] inline UniqueFd open_preview_file(const std::string& path) { return open_regular_file(path); }
// At most `limit` bytes from the descriptor's current offset; none on a read error.
[[nodiscard]] std::optional<std::string> read_prefix(int fd, std::size_t limit);
// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

}  // namespace tw
