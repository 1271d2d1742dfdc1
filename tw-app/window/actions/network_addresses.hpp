// What the network location dialogs make of their fields: the drive letters still free and the
// address built from a connection type, folder, port and user name.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Z: down to A:, without C:.
extern const std::array<std::string_view, 25> kDriveLetters;

// The letter a place label uses ("Projects (Z:)" uses "Z:"), or empty.
[[nodiscard]] std::string_view drive_letter_of_label(std::string_view label);
// The letters in table order that none of the labels uses.
[[nodiscard]] std::vector<std::string_view> offered_drive_letters(std::span<const std::string> labels);

enum class ConnectionType : unsigned { Smb = 0, Sftp, Ftp, Ftps, WebDav, WebDavs, Nfs };
inline constexpr unsigned kConnectionTypes = 7;
// An index outside the table counts as SMB.
[[nodiscard]] ConnectionType connection_type_at(unsigned index);
[[nodiscard]] std::string_view connection_type_scheme(ConnectionType type);

[[nodiscard]] std::string network_location_address(ConnectionType type, std::string_view folder,
                                                   std::string_view port, std::string_view user);

}  // namespace tw
