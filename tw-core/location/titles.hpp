// Titles of addresses for tabs, lists and dialogs, their parents and a few facts about them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct DriveName {
  std::string root_address;
  std::string display_name;
};

struct ServerName {
  std::string server_key;  // as server_key gives it
  std::string display_name;
};

// What the window knows about the machine around it.
struct Environment {
  std::vector<DriveName> drives;             // connected drives and devices
  std::vector<std::string> network_folders;  // local folders that hold network mounts
  std::vector<ServerName> server_names;
  std::optional<std::string> home;  // the process's home folder when absent
};

[[nodiscard]] std::string location_title(const Environment& env, std::string_view address);
[[nodiscard]] std::string location_plain_title(const Environment& env, std::string_view address);
[[nodiscard]] std::string location_home_title(const Environment& env, std::string_view address);
[[nodiscard]] std::string home_address(const Environment& env);
[[nodiscard]] std::optional<std::string> parent_location(std::string_view address);

[[nodiscard]] bool is_smb_server_address(std::string_view address);
[[nodiscard]] bool is_smb_server_or_share(std::string_view address);
[[nodiscard]] bool is_network_location(const Environment& env, std::string_view address);

// Whether new files and folders may be made there; snapshot_roots are the known snapshot
// collection folders that the caller's context holds.
[[nodiscard]] bool location_accepts_new_items(std::span<const std::string> snapshot_roots,
                                              std::string_view address);

[[nodiscard]] std::optional<std::string> device_root_address(std::string_view address);
[[nodiscard]] std::string device_title(const Environment& env, std::string_view address);
[[nodiscard]] std::string join_title(std::string_view a, std::string_view b);
[[nodiscard]] std::string encode_url_specials(std::string_view text);

}  // namespace tw
