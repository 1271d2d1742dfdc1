// User and group names from the system's account files, for the owner and group choices of
// the properties windows.
#pragma once

#include <cstdint>
#include <optional>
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
// The groups of /etc/group that the process belongs to (effective and supplementary ids).
[[nodiscard]] std::vector<AccountName> process_groups();

}  // namespace tw
