// Whether a Properties window is of a whole drive rather than of a folder.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tw {

// The file system's root ("file:///") or the root address of one of the mounted drives, each
// compared without at most one trailing "/".
[[nodiscard]] bool is_volume_root(std::string_view address, std::span<const std::string> drive_roots);

}  // namespace tw
