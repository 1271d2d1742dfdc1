// The ".hidden" file of a local folder: one file name per line, each hidden from listings.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tw {

// Lists (`hidden`) or unlists `name` in the list file at `hidden_path`, written atomically
// through a temporary file in the same folder; a list left without names is deleted. A list
// that cannot be read safely (not a regular file, a link, over 1 MiB) is refused, not replaced.
// Blocking.
[[nodiscard]] std::expected<void, std::string> set_dot_hidden_listing(const std::string& hidden_path,
                                                                      std::string_view name, bool hidden);

}  // namespace tw
