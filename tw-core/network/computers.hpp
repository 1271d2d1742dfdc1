// The machines of the Network page: the flat list of places that a network browse finds, grouped
// by the computer that offers them, and the names shown for network addresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// One place found on the network.
struct NetworkService {
  std::string uri;    // the address to open
  std::string label;  // the title to show
  std::string name;   // the computer or service name, for grouping and naming
  std::string host;   // lower case; empty for a WebDAV service that was not resolved

  friend bool operator==(const NetworkService&, const NetworkService&) = default;
};

// In the order the services of a computer are listed after the places without a kind.
enum class ServiceKind { Smb, Sftp, Ftp, WebDav, Nfs };

struct NetworkComputer {
  std::string title;
  std::string address;  // opens the computer: its SMB browse address, else its first service's
  std::string key;      // unique within one grouping
  std::vector<NetworkService> services;  // all but the SMB ones
  bool has_smb = false;

  friend bool operator==(const NetworkComputer&, const NetworkComputer&) = default;
};

// One computer per machine, in the order the machines first occur in the list.
[[nodiscard]] std::vector<NetworkComputer> group_network_computers(
    const std::vector<NetworkService>& services);

// The scheme must already be ASCII lower-cased.
[[nodiscard]] std::optional<ServiceKind> service_kind_of_scheme(std::string_view scheme);
[[nodiscard]] std::optional<ServiceKind> service_kind_of_address(std::string_view address);

// The name (or the host for display) and, when the kind is known, " (SFTP)" and the like.
[[nodiscard]] std::string service_title(const NetworkService& service);

// A NetBIOS-style name: 1 to 15 characters, no white space and no ".".
[[nodiscard]] bool is_short_computer_name(std::string_view text);

// Trailing dots and a final ".local" dropped; the case of the rest kept.
[[nodiscard]] std::string display_host(std::string_view host);
// As display_host, lower-cased, for comparing.
[[nodiscard]] std::string host_key(std::string_view host);
[[nodiscard]] std::optional<std::string> address_host_key(std::string_view address);

// The last segment of the address's path, decoded; "Network folder" when there is none.
[[nodiscard]] std::string network_folder_title(std::string_view address);

}  // namespace tw
