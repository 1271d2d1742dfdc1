// The one normaliser every address passes before it is used, stored or compared.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tw-core/location/address.hpp"

namespace tw {

// normalise_location_text with no base and the user's home folder.
[[nodiscard]] LocationResult normalise_location(std::string_view text);
[[nodiscard]] LocationResult normalise_location_text(std::string_view text,
                                                     std::optional<std::string_view> base,
                                                     std::string_view home);

// "file:///" and a clean path of bytes that stay as they are or printable ASCII escaped as the
// encoder writes it (no empty, "." or ".." segment, no trailing slash): an address that is its
// own normal form.
[[nodiscard]] bool is_normal_file_address(std::string_view text) noexcept;

// is_normal_file_address over a long list: a folder found normal is kept, and a later address
// in it with a plain name is normal without a second look at the folder's part. Large drops and
// transfers name thousands of items of one folder.
class NormalFileAddresses {
 public:
  [[nodiscard]] bool check(std::string_view address);

 private:
  std::string folder_;  // up to and with the last slash of the last normal address
};

// "file://" and the cleaned path, made absolute under the current folder, encoded.
[[nodiscard]] LocationResult file_address_of_path(std::string_view path);
[[nodiscard]] std::string clean_path(std::string_view text);
[[nodiscard]] std::string rooted_clean_path(std::string_view text);
[[nodiscard]] std::string percent_encode_path(std::string_view text);
void append_percent_encoded_path(std::string& out, std::string_view text);
// Whether the byte stays unchanged in an address path.
[[nodiscard]] bool is_address_path_byte(unsigned char byte) noexcept;
// Whether every byte of the text stays unchanged in an address path.
[[nodiscard]] bool are_address_path_bytes(std::string_view text) noexcept;
// Whether a child's name joins its folder's address as text, as GIO writes it: a name that is
// not "." or ".." and whose every byte stays unchanged (no slash, nothing to escape).
[[nodiscard]] bool is_plain_child_name(std::string_view name) noexcept;
[[nodiscard]] LocationResult percent_decode_address(std::string_view text);

// The validated host (lower-cased, IPv6 in brackets) with ":port" when a port was given.
[[nodiscard]] LocationResult server_authority(const AddressParts& parts,
                                              std::string_view no_server_sentence,
                                              std::string_view bad_port_sentence);

[[nodiscard]] bool contains_whitespace(std::string_view text) noexcept;
[[nodiscard]] bool contains_control_character(std::string_view text) noexcept;
// The white space set of addresses, by code point.
[[nodiscard]] bool is_address_whitespace(char32_t c) noexcept;

// The current folder joined to a relative text; both empty give the empty text.
[[nodiscard]] std::string join_relative_path(std::string_view base, std::string_view text);

}  // namespace tw
