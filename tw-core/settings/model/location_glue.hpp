#pragma once
// The address operations the settings rules use, in the shapes the settings code wants them.
// They forward to tw-core/location.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tw::settings_location {

// The address to store for a typed place, or nothing on a refusal.
std::optional<std::string> parse_place_address(std::string_view text, std::string_view home);
// The path of a parsed address, or nothing when the address is refused.
std::optional<std::string> address_path(std::string_view address);
bool has_scheme(std::string_view text);
// Whether the page kind of the text is an ordinary folder.
bool is_folder_page(std::string_view text);
// "tw:pc", "network:///", "recent:///", "tw:recent-locations" or nothing.
std::optional<std::string> canonical_virtual_address(std::string_view text);

}  // namespace tw::settings_location
