// Taking address texts apart: schemes, their classes, the parts of an address and the checks a
// server name must pass. Pure text functions, safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// A normalised or parsed address, or the one user sentence (already translated) that refuses it.
using LocationResult = std::expected<std::string, std::string>;

enum class SchemeKind : std::uint8_t {
  Local = 0,
  Smb = 1,
  Device = 2,
  Server = 3,
  Cloud = 4,
  Other = 5
};

struct AddressParts {
  std::string scheme;  // ASCII lower-cased; empty when the text has none
  std::string authority;
  std::string path;
  std::string query;
  std::string fragment;

  friend bool operator==(const AddressParts&, const AddressParts&) = default;
};

struct SchemeSplit {
  std::string scheme;     // lower-cased
  std::string_view rest;  // the text after the colon
};

struct AddressSplit {
  std::string_view scheme;  // as typed
  std::string_view authority;
  std::string_view path;

  [[nodiscard]] AddressParts to_parts() const;
};

[[nodiscard]] bool is_valid_scheme(std::string_view text) noexcept;
[[nodiscard]] SchemeKind location_scheme_kind(std::string_view scheme) noexcept;
[[nodiscard]] std::optional<SchemeSplit> address_scheme(std::string_view text);
[[nodiscard]] std::optional<AddressSplit> split_address(std::string_view text) noexcept;

[[nodiscard]] std::expected<AddressParts, std::string> parse_address(std::string_view text);
[[nodiscard]] std::expected<AddressParts, std::string> parse_server_address(std::string_view text);
[[nodiscard]] std::optional<AddressParts> parse_location(std::string_view text);

[[nodiscard]] bool is_smb_location(std::string_view text);
[[nodiscard]] bool is_device_location(std::string_view text);
// On a network location: an SMB, server or cloud address (an address without a scheme is local).
[[nodiscard]] bool is_remote_location(std::string_view text);

// Drops user name and password from ftp, dav, sftp, ftps and davs addresses.
[[nodiscard]] std::string strip_uri_credentials(std::string_view text);

// The user name and host (and port) of an authority, without a password.
[[nodiscard]] std::string authority_without_password(std::string_view authority);
// The canonical text of an address of kind Server.
[[nodiscard]] LocationResult canonical_server_address(std::string_view text);

}  // namespace tw
