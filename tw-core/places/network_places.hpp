// The network places a window knows, merged into one list without duplicates: the user's saved
// shares, the places remembered in this run, the present network mounts and the SMB file systems
// of the mount table. A pure function of its inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/location/address.hpp"

namespace tw {

enum class NetworkPlaceKind : std::uint8_t { Server = 0, Place = 1, MappedDrive = 2 };

struct NetworkPlaceRecord {
  std::string address;
  std::string title;
  bool saved = false;
  bool connected = false;
  NetworkPlaceKind kind = NetworkPlaceKind::Place;

  friend bool operator==(const NetworkPlaceRecord&, const NetworkPlaceRecord&) = default;
};

struct SavedShareInput {
  std::string address;
  std::string label;
  bool connected = false;
};
struct KnownPlaceInput {
  std::string address;
  std::string label;  // empty ones are read after the mounts
};
struct PresentMountInput {
  std::string root;
  std::string name;
  bool present = false;
};
struct SystemMountInput {
  std::string mount_point;
  std::string label;
  std::string fs_type;
};

std::vector<NetworkPlaceRecord> network_places_model(const std::vector<SavedShareInput>& saved,
                                                     const std::vector<KnownPlaceInput>& known,
                                                     const std::vector<PresentMountInput>& mounts,
                                                     const std::vector<SystemMountInput>& system_mounts);
// "file://" and the mount point with every byte but letters, digits and "-./_~" escaped.
[[nodiscard]] std::string file_address_of_mount_point(std::string_view path);
// Server for an smb address without a share segment, else Place.
NetworkPlaceKind network_place_kind(std::string_view address);
// The share of an smb address: the first segment of its decoded path.
std::optional<std::string> smb_share_name(std::string_view address);
// The decoded path without trailing slashes, after its last "/".
std::string address_last_segment(const AddressParts& parts);

}  // namespace tw
