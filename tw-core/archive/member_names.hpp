// Member paths that may be shown, browsed or put into an address.
#pragma once

#include <string_view>

namespace tw {

[[nodiscard]] bool is_safe_member_path(std::string_view path);

}  // namespace tw
