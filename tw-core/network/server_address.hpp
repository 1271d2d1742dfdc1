// Server names, ports and shares of network addresses.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/location/address.hpp"

namespace tw {

// The host of the authority, lower-cased (a zone after "%" keeps its case); none when empty.
[[nodiscard]] std::optional<std::string> authority_host(const AddressParts& parts);

// The host of any address, as authority_host gives it.
[[nodiscard]] std::optional<std::string> address_host(std::string_view address);

// Every escape decoded; invalid UTF-8 replaced by U+FFFD.
[[nodiscard]] std::string percent_decode_owned(std::string_view text);
// Nothing when an escape is malformed or the decoded text is not UTF-8.
[[nodiscard]] std::optional<std::string> percent_decode_strict(std::string_view text);

// An authority without its user information: host (brackets of an IPv6 literal dropped, zone
// kept) and port (none when empty).
struct AuthorityParts {
  std::string_view host;
  std::optional<std::string_view> port;
  friend bool operator==(const AuthorityParts&, const AuthorityParts&) = default;
};
[[nodiscard]] AuthorityParts split_authority(std::string_view authority);

// The port of the authority: none when absent or empty, else the number or "Invalid SMB port.".
[[nodiscard]] std::expected<std::optional<std::uint16_t>, std::string> parse_smb_port(
    const AddressParts& parts);

// The key under which an SMB server's display name is remembered.
[[nodiscard]] std::optional<std::string> server_key(std::string_view address);

struct SmbServer {
  std::string host;  // lower-cased
  std::uint16_t port = 445;

  friend auto operator<=>(const SmbServer&, const SmbServer&) = default;
};
[[nodiscard]] std::optional<SmbServer> smb_server_of_address(std::string_view address);

// The normalised address of a typed network share, or the refusal sentence.
[[nodiscard]] LocationResult parse_share_address(std::string_view text);

// The fields of a mount-table entry that tell which share it mounts.
struct ShareMountFields {
  std::string_view root;  // the mounted folder within the share
  std::string_view fs_type;
  std::string_view source;  // "//host/share"
  std::string_view super_options;
};
// The SMB address of the entry's root, with the port of its options; none for other file
// systems or a source or port that does not read.
[[nodiscard]] std::optional<std::string> share_address_of_mount(const ShareMountFields& entry);

// The raw value of `key` in a GVfs mount name ("smb-share:server=nas,share=x"): the text after
// the first "=" of the first pair named exactly so; not decoded.
[[nodiscard]] std::optional<std::string_view> gvfs_mount_field(std::string_view mount_name, std::string_view key);

// The same, percent-decoded lossily.
[[nodiscard]] std::optional<std::string> share_key_value(std::string_view pairs, std::string_view key);

// Every byte but ASCII letters, digits and "-._~" as "%" and two upper-case hexadecimal digits.
[[nodiscard]] std::string percent_encode_component(std::string_view text);

// A host as an address may carry it: an IPv6 address in its canonical form within brackets, a
// bracketed text as it is when `brackets` allows it, else the text when it holds no space,
// delimiter ("#%/:?[\]@"), control or white-space character; none otherwise.
[[nodiscard]] std::optional<std::string> valid_host_text(std::string_view text, bool brackets);

// The text without any "#", ":", "?" or "@".
[[nodiscard]] std::string strip_url_delimiters(std::string_view text);

// The local path of an SMB item in a share mounted under GVfs's FUSE folder `fuse`: the first
// "smb-share:" name (by bytes) whose server, share (case-folded) and port name it, joined with
// the item's further segments; none for another address, an unmounted share or an unreadable
// folder.
[[nodiscard]] std::optional<std::string> gvfs_fuse_path(std::string_view address, const std::filesystem::path& fuse);

// Whether a folder name of GVfs's FUSE root is the share `share` on `host` (lower case) and port.
[[nodiscard]] bool gvfs_share_dir_matches(std::string_view name, std::string_view host,
                                          std::uint16_t port, std::string_view share);

// A folder's label: the last segment of its path, decoded; else an SMB server's host; else the
// authority as written; else "Folder" (also for an address that does not parse).
[[nodiscard]] std::string folder_label(std::string_view address);

// The server of an SMB shared folder and the decoded segments of its path, or the sentence that
// says why not.
struct SmbSharePath {
  SmbServer server;
  std::vector<std::string> segments;
  friend bool operator==(const SmbSharePath&, const SmbSharePath&) = default;
};
[[nodiscard]] std::expected<SmbSharePath, std::string> smb_share_path(std::string_view address);

// The text an address is compared by: an SMB address as its path of backslashes after the host,
// decoded and folded to lower case ("\\nas\share"); any other address as it is.
[[nodiscard]] std::string comparison_address(std::string_view address);

}  // namespace tw
