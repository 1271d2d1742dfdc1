// Which locations lie on a mount, drives a disk tool is busy with, and the services that
// network browsing found on a host.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tw {

// The same location as the root, or one below it.
[[nodiscard]] bool location_within(std::string_view root, std::string_view address);
// Whether the root and a busy drive lie one inside the other.
[[nodiscard]] bool busy_drives_contains(std::span<const std::string> busy, std::string_view root);

struct DiscoveredService {
  std::string name;
  std::string protocol;  // "smb", "sftp", ...
  std::string address;
};

[[nodiscard]] std::string service_shown_name(const DiscoveredService& service);

}  // namespace tw
