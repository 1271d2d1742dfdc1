// Whether an address lies in a snapshot collection.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tw {

// By a built-in snapshot folder name or "@GMT-" segment (also behind admin: and when
// percent-encoded), or by lying at or below one of the known snapshot roots.
[[nodiscard]] bool is_snapshot_address(std::span<const std::string> known_roots,
                                       std::string_view address);

// By a built-in marker only; an address that cannot be parsed counts as a snapshot.
[[nodiscard]] bool is_snapshot_location(std::string_view address);

}  // namespace tw
