// Signing in to an SMB server outside GVfs to list a share's shadow copies: which saved
// desktop password may be borrowed for a share, and the list of snapshot names it returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/network/credential.hpp"

namespace tw {

struct ShareTarget {
  ServerKey server;
  std::string share;
};

// Whether a desktop network-password item is for this share's server, port and share; never
// one of the program's own items, never one without a user.
[[nodiscard]] bool desktop_password_matches(const SecretAttributes& item, const ShareTarget& target);

struct BorrowedPassword {
  std::string username;  // "DOMAIN\user" when the item names a domain
  std::string password;
  friend bool operator==(const BorrowedPassword&, const BorrowedPassword&) = default;
};

// The share's own item first, else one for every share of the server; in the store's order.
[[nodiscard]] std::optional<BorrowedPassword> choose_desktop_password(
    const std::vector<std::pair<SecretAttributes, std::string>>& found, const ShareTarget& target);

// The filters handed to the store's all-items lookup.
[[nodiscard]] AcceptItem accept_every_item();
[[nodiscard]] AcceptItem accept_desktop_password_for(ShareTarget target);

struct ShadowCopyList {
  std::vector<std::string> names;  // newest first, each once
  bool incomplete = false;         // the server has more than it returned
  friend bool operator==(const ShadowCopyList&, const ShadowCopyList&) = default;
};

// Keeps only the "@GMT-YYYY.MM.DD-HH.MM.SS" tokens.
[[nodiscard]] ShadowCopyList snapshot_list(std::vector<std::string> names, bool incomplete);

}  // namespace tw
