// Places as the user types them, and kernel SMB mounts of shares.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/entry/entry.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/drives/mount_table.hpp"

namespace tw {

// The address to store for a typed place (a page, a place name, a trash/recent/network folder,
// an archive location or a normalised address), or the refusal sentence. Relative text is read
// against `base` when given.
[[nodiscard]] LocationResult parse_place_address(std::string_view text, std::string_view home,
                                                 std::optional<std::string_view> base = std::nullopt);

struct CheckedPlace {
  std::string address;
  std::string label;
};
// A folder entry as a place: its target (or own) address normalised, and the typed label when
// one was given, else the entry's name. Anything that is not a folder or share is refused.
[[nodiscard]] std::expected<CheckedPlace, std::string> place_from_entry(const Entry& entry,
                                                                      std::string_view typed_label);

// The local path of an smb address below a kernel SMB (cifs or smb3) mount of its share.
[[nodiscard]] std::optional<std::string> smb_mount_path(std::string_view address,
                                                        std::span<const MountRecord> records);

}  // namespace tw
