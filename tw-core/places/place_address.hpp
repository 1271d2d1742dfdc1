// Places as the user types them, and kernel SMB mounts of shares.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/location/address.hpp"
#include "tw-core/network/mount_table.hpp"

namespace tw {

// The address to store for a typed place (a page, a place name, an archive location or a
// normalised address), or the refusal sentence.
[[nodiscard]] LocationResult parse_place_address(std::string_view text, std::string_view home);

// The local path of an smb address below a kernel SMB (cifs or smb3) mount of its share.
[[nodiscard]] std::optional<std::string> smb_mount_path(std::string_view address,
                                                        std::span<const MountRecord> records);

}  // namespace tw
