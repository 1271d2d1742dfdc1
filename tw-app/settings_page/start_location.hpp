// The short label of a start location in the Folder Options choice of where new windows open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// "Home", "This PC", "Network" and "Settings" for those pages (and "Home" for no address);
// GIO's parse name of the address otherwise.
std::string start_location_label(std::optional<std::string_view> address);

}  // namespace tw
