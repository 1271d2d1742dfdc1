// The context menu of a place (a drive, a volume, a network place, the recycle bin, the
// recent lists, a home-page folder or file tile), in the compact style (a short list and a
// strip) or the classic one. Entries only name window actions with the place's address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"

namespace tw {

namespace place_target {
struct Drive {
  std::string address;
  bool can_disconnect = false, can_eject = false, can_stop = false, has_disk_tool = false, removable = false,
       optical = false;
  std::uint8_t drive_kind = 0;  // 0 other, 1 phone or camera, 2 cloud
};
struct UnmountedVolume {
  std::string volume;
};
struct NetworkPlace {
  std::string address, name;
  bool saved = false, connected = false;
  std::uint8_t kind = 0;
};
struct SavedNetworkLocation {
  std::string address;
  std::optional<std::string> disconnect_address;
};
struct RecycleBin {
  bool has_items = false;
};
struct RecentFiles {};
struct RecentLocations {};
struct PinnedFolder {
  std::string address;
  bool flag = false;
};
struct FavoriteFile {
  std::string address;
  bool is_favorite = false, home_item = false;
};
}  // namespace place_target

using PlaceMenuTarget =
    std::variant<place_target::Drive, place_target::UnmountedVolume, place_target::NetworkPlace,
                 place_target::SavedNetworkLocation, place_target::RecycleBin, place_target::RecentFiles,
                 place_target::RecentLocations, place_target::PinnedFolder, place_target::FavoriteFile>;

struct PlaceMenuFacts {
  bool pinned = false;
  bool known_network_place = false;  // one of the window's known network places
  bool own_commands = true;
  bool disk_usage = false;
  bool unmountable = false;
  std::uint8_t cache_state = 2;  // 0 cached, 1 can be cached, 2 cannot
};

struct ContextMenuModel {
  std::vector<MenuItem> items;
  std::vector<MenuItem> strip;
};

enum class EjectKind { Disconnect, Eject, Stop };
std::string eject_action_label(EjectKind kind, std::uint8_t drive_kind);
std::vector<MenuItem> eject_entries(const place_target::Drive& drive, bool own_commands);
// The drive items a place menu appends: never "Format…" (the menu places its own), the others
// only with `include`.
std::vector<MenuItem> drive_menu_entries(std::vector<MenuItem> items, bool include);
ContextMenuModel place_menu(const PlaceMenuTarget& target, const PlaceMenuFacts& facts, bool compact);
ContextMenuModel favorites_menu(const std::string& address, bool is_favorite, bool compact);

}  // namespace tw
