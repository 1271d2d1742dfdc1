/*
 * Adapts the address functions of the location and places code to the plain optionals and booleans
 * the settings rules work with; a refusal comes out as an empty optional, without its reason.
 */
#include "tw-core/settings/model/location_glue.hpp"

#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/places/place_address.hpp"

namespace tw::settings_location {

std::optional<std::string> parse_place_address(std::string_view text, std::string_view home) {
    // The tw:: prefix matters: without it the name would find this wrapper itself and call it
    // without end.
    auto address = tw::parse_place_address(text, home);
    if (!address) return std::nullopt;
    return std::move(*address);
}

std::optional<std::string> address_path(std::string_view address) {
    auto parts = tw::parse_address(address);
    if (!parts) return std::nullopt;
    return std::move(parts->path);
}

bool has_scheme(std::string_view text) { return tw::address_scheme(text).has_value(); }

bool is_folder_page(std::string_view text) { return tw::classify_location_text(text) == PageKind::Folder; }

std::optional<std::string> canonical_virtual_address(std::string_view text) {
    auto page = tw::canonical_virtual_address(text);
    if (!page) return std::nullopt;
    // The text is copied, so the result owns its characters.
    return std::string(*page);
}

}  // namespace tw::settings_location
