// The network places the program keeps while it runs: the servers visited, the locations the
// user added, the SMB mounts of the mount table and the computers that discovery found. Nothing
// here is saved.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/drives/mount_table.hpp"
#include "tw-core/network/computers.hpp"

namespace tw {

// How SMB addresses are compared: host (lower case), share path (decoded, without trailing "/",
// case-folded) and port (445 when none or 0). Other addresses compare by their normalised text;
// an address that does not read gives the reason.
struct SmbShareId {
  std::string host;
  std::string path;
  std::uint16_t port = 445;
  friend bool operator==(const SmbShareId&, const SmbShareId&) = default;
};
struct NotSmbAddress {
  std::string normalised;
  friend bool operator==(const NotSmbAddress&, const NotSmbAddress&) = default;
};
using SmbShareKey = std::expected<std::variant<SmbShareId, NotSmbAddress>, std::string>;
[[nodiscard]] SmbShareKey smb_share_key(std::string_view address);
// The key of an SMB address that names a share (a bare server has none).
[[nodiscard]] std::optional<SmbShareId> smb_share_of(std::string_view address);
// Two addresses name the same place: by their keys, by their texts when either key fails.
[[nodiscard]] bool same_network_place(std::string_view a, std::string_view b);

struct NetworkLocation {
  std::string address;
  std::string name;
  friend bool operator==(const NetworkLocation&, const NetworkLocation&) = default;
};

// The address a visit is remembered by: a server address as it is, an SMB address up to its
// share; none for local places and texts without a readable scheme.
[[nodiscard]] std::optional<std::string> server_root_of_address(std::string_view address);

struct NetworkPlaces {
  std::vector<std::string> recent_servers;  // oldest first
  std::vector<NetworkLocation> locations;   // in the order of their first addition

  // Appends the root unless it is there already (a server by scheme and authority, whatever its
  // path; an SMB root by its text); true when it was appended.
  bool add_recent_server(std::string root);
  // The server root of a visited address, appended when new; true when it was.
  bool remember(std::string_view address);
  // Replaces the first location of the same place in its position, else appends; the address
  // is remembered as a visit too.
  void put_location(NetworkLocation location);
  // Removes the locations at or below the address; true when any went.
  bool forget_location(std::string_view address);
  // Drops the visits and locations on the host (byte-exact, as authority_host gives it).
  void remove_host(std::string_view host);
  // The locations, then each visited server as a location without a name.
  [[nodiscard]] std::vector<NetworkLocation> known_locations() const;
};

// An SMB file system of the mount table.
struct NetworkMount {
  std::string mount_point;
  std::string source;  // empty as read here
  std::string fs_type;  // "cifs" or "smb3"
  friend bool operator==(const NetworkMount&, const NetworkMount&);
};
// The "cifs" and "smb3" mounts of the table, in its order.
[[nodiscard]] std::vector<NetworkMount> network_mounts_of(const std::vector<MountRecord>& table);

// A mapped drive's label: the label cut so that " (Z:)" fits within a sidebar label's 120
// characters, its trailing white space dropped, and the suffix added; unchanged without a letter.
[[nodiscard]] std::string label_with_drive_letter(std::string_view label, const std::optional<std::string>& letter);

// The given computers merged into the cache by key, replaced in place or appended; true when
// anything changed.
bool merge_computers(std::vector<NetworkComputer>& cache, const std::vector<NetworkComputer>& given);
// The cached computer of an SMB server address without a share.
[[nodiscard]] std::optional<NetworkComputer> computer_for_address(const std::vector<NetworkComputer>& cache,
                                                                  std::string_view address);

}  // namespace tw
