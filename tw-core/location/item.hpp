// Locations of existing items, whose names need not be valid UTF-8, and operation operands.
#pragma once

#include <string_view>

#include "tw-core/location/address.hpp"

namespace tw {

// normalise_location, or the item's own bytes under a normalised root when only their
// encoding stands in the way.
[[nodiscard]] LocationResult normalise_item_location(std::string_view text);
// The check every file operation runs on each operand: also refuses share, server, drive and
// device roots.
[[nodiscard]] LocationResult operable_location_error(std::string_view text);
// Whether a program outside the sandbox can see the local path.
[[nodiscard]] bool is_host_visible_path(bool sandboxed, std::string_view path);

}  // namespace tw
