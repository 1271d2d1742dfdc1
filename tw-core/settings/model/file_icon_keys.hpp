// The form the store keeps the keys of "fileIcons" in.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// The key as the store keeps it: an ending without its dot (an older file's form) gains one.
[[nodiscard]] std::string stored_file_icon_key(std::string_view key);

}  // namespace tw
