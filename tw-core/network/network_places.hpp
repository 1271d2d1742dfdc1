// The network places the program keeps while it runs: the servers visited and the computers
// that discovery found. Nothing here is saved.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/network/computers.hpp"

namespace tw {

// The address a visit is remembered by: a server address as it is, an SMB address up to its
// share; none for local places and texts without a readable scheme.
[[nodiscard]] std::optional<std::string> server_root_of_address(std::string_view address);

struct NetworkPlaces {
  std::vector<std::string> recent_servers;  // oldest first

  // Appends the root unless it is there already (a server by scheme and authority, whatever its
  // path; an SMB root by its text); true when it was appended.
  bool add_recent_server(std::string root);
};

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
