// The art choice: which art code a bare name or a known folder gets, and the user's own choices
// of file icons (the fileIcons preference): per kind of item ("folder", "zip", "document",
// "text", "spreadsheet", "image", "video", "audio", "code") or per name suffix (".log"), an art
// code that replaces the item's art or a picture file that item cells show. One table of each
// per thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/places/network_places.hpp"
#include "tw-core/places/known_folders.hpp"

namespace tw {

// An override: an art code, or the address of a picture file.
using FileIconOverride = std::variant<std::uint32_t, std::string>;

// Copies the preference's map in (a built-in icon's name or a whole number below 2^24 is an art
// code, a "file:///" address a picture; anything else is left out); raises the generation when
// the table changed.
void set_file_icon_overrides(const std::map<std::string, std::string>& choices);
// Raised by one whenever the choices or the user's icon files change.
[[nodiscard]] std::uint32_t file_icon_generation();
void bump_file_icon_generation();

// The kind key of an art code, or none for arts that are never overridden.
[[nodiscard]] std::optional<std::string_view> file_icon_kind_key(std::uint32_t art);
// The art after the user's choice for the name; a picture choice leaves the art as it is.
[[nodiscard]] std::uint32_t apply_file_icon_override(std::string_view name, std::uint32_t art);
// The choice (art or picture) for an entry of the given art; none for virtual entries and for
// arts without a kind key.
[[nodiscard]] std::optional<FileIconOverride> item_file_icon_override(const Entry& entry, std::uint32_t art);

// The user's current standard folders, as (location text, kind) pairs.
void set_known_folder_table(std::vector<std::pair<std::string, StandardFolderKind>> table);
// The kind of the first pair whose text equals the location, one trailing "/" dropped from each.
[[nodiscard]] std::optional<StandardFolderKind> known_folder_of(std::string_view location);
// Where only a name is known (archive members, previews, file dialogs): a zip folder for a
// ".zip" name, else the file art of the name's kind; then the user's choice for the name.
[[nodiscard]] std::uint32_t art_for_name(std::string_view name);

// What the art of a location is chosen from: the window's names (home folder, folders that hold
// network mounts), its network places and the roots of its local drives. Known folders come
// from the known-folder table.
struct LocationArtFacts {
  const Environment* names = nullptr;
  std::span<const NetworkPlaceRecord> places;
  std::span<const std::string> drive_roots;
};
// The art of a location, as tabs and the location view show it: the program's pages by their
// glyphs, the home and known folders (on a network share as its place), devices, the system
// drive and other drive roots, archives, network places, else a plain folder.
[[nodiscard]] std::uint32_t location_art(std::string_view address, const LocationArtFacts& facts);
// A network address: its place among the window's (a server, a mapped drive, a share, connected
// or not), a connected share when it is none of them.
[[nodiscard]] std::uint32_t network_address_art(std::string_view address, std::span<const NetworkPlaceRecord> places);

// The art of a network place row: a server for what is not a network place, a mapped drive for
// a name that ends in a drive letter in brackets ("Projects (Z:)"), else a shared folder; marked
// disconnected when asked.
[[nodiscard]] std::uint32_t place_art(bool network_place, std::string_view name, bool not_connected);

}  // namespace tw
