// What an address shows: one of the program's pages or a folder.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The order is fixed: titles are matched in it and tables are indexed by it.
enum class PageKind : std::uint8_t {
  Home = 0,
  Gallery = 1,
  ThisPc = 2,
  Network = 3,
  RecycleBin = 4,
  Recent = 5,
  RecentLocations = 6,
  Settings = 7,
  Folder = 8,
};

// The English title (a message id); empty for Folder.
[[nodiscard]] std::string_view page_kind_title_id(PageKind kind) noexcept;
// The translated title; empty for Folder.
[[nodiscard]] std::string page_kind_title(PageKind kind);
// The canonical address; empty for Folder.
[[nodiscard]] std::string_view page_kind_address(PageKind kind) noexcept;

// A trash:, recent: or network: address with its decoded segments below the place.
struct LocationParts {
  PageKind kind = PageKind::Network;  // Network, RecycleBin or Recent
  std::vector<std::string> segments;

  [[nodiscard]] std::string to_uri() const;
  friend bool operator==(const LocationParts&, const LocationParts&) = default;
};

[[nodiscard]] PageKind classify_location_text(std::string_view text);
// Nothing: not one of the three places; otherwise the parts or a refusal sentence.
[[nodiscard]] std::optional<std::expected<LocationParts, std::string>> parse_typed_location(
    std::string_view text);
[[nodiscard]] PageKind special_place_of_text(std::string_view text);
[[nodiscard]] std::optional<std::string_view> canonical_virtual_address(
    std::string_view text) noexcept;

// Whether the scheme is exactly trash, recent or network.
[[nodiscard]] bool is_gio_virtual_location(std::string_view text);
// A page of the program's own, or a trash, recent or network folder: no real folder to act on.
[[nodiscard]] bool is_special_or_virtual_location(std::string_view text);

}  // namespace tw
