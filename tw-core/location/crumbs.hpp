// Turning a location into breadcrumbs: the crumbs from the root to the location, shortened at a
// known folder, the home folder or a mounted drive, with the icon the address bar shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/location/titles.hpp"

namespace tw {

struct Crumb {
  std::string label;
  std::string address;
  std::string title;  // the editable form of the address
  std::optional<std::string> separator;
  bool search = false;
  friend bool operator==(const Crumb&, const Crumb&) = default;
};

// A folder that can stand for the crumbs above it (a known folder, or a local mount).
struct CrumbAnchor {
  std::string address;
  std::string label;
};

// The crumb list as (label, address) pairs in Crumb records, nothing more filled in.
[[nodiscard]] std::vector<Crumb> location_crumbs(const Environment& env, std::string_view address);
// Crumbs of a URL address; nothing when it does not parse or its scheme has none.
[[nodiscard]] std::optional<std::vector<Crumb>> url_crumbs(const Environment& env,
                                                           std::string_view address);
// The anchored crumbs. known_folders are the Desktop to Videos folders; mounts the local mounts
// other than "/".
[[nodiscard]] std::vector<Crumb> address_crumbs(const Environment& env, std::string_view address,
                                                bool show_full_path,
                                                std::span<const CrumbAnchor> known_folders,
                                                std::span<const CrumbAnchor> mounts);
[[nodiscard]] Crumb search_crumb(const Environment& env, std::string_view address);
// The short name of a place; "Search Results in {place}" for a search of it.
[[nodiscard]] std::string location_name(const Environment& env, std::string_view address, bool search);
[[nodiscard]] std::optional<std::string> crumb_separator(std::string_view address, std::size_t position);

enum class LocationIcon : std::uint8_t { Settings, Network, Home, Picture, TVMonitor };
[[nodiscard]] LocationIcon location_icon_code(std::string_view address,
                                              std::optional<std::string_view> first_crumb,
                                              std::string_view home);

// Case- and accent-blind key for ordering folder names in crumb menus.
[[nodiscard]] std::string crumb_sort_key(std::string_view name);

// Equal but for at most one trailing "/" on either side.
[[nodiscard]] bool same_place(std::string_view a, std::string_view b) noexcept;

}  // namespace tw
