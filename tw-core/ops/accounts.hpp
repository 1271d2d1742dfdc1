// User and group names from the system's account files, for the owner and group choices of
// the properties windows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

struct AccountName {
  std::string name;
  std::uint32_t id = 0;
  friend bool operator==(const AccountName&, const AccountName&) = default;
};

// "name:x:id:..." without its line end; nothing for a line of any other shape.
[[nodiscard]] std::optional<AccountName> parse_account_line(std::string_view line);

// Every account of a file in line order, "#" lines skipped; an unreadable file gives none.
[[nodiscard]] std::vector<AccountName> read_account_file(const char* path);
[[nodiscard]] std::vector<AccountName> parse_account_text(std::string_view text);

// The users of /etc/passwd.
[[nodiscard]] std::vector<AccountName> system_users();
// The groups the process belongs to: the effective group first, then the supplementary ones in
// the order the system gives them, each once, named by /etc/group or by its number.
[[nodiscard]] std::vector<AccountName> read_own_groups();
// The same for the ids given, named by the first entry of `entries` with each id.
[[nodiscard]] std::vector<AccountName> own_groups_from(std::span<const std::uint32_t> ids,
                                                       std::span<const AccountName> entries);

}  // namespace tw
