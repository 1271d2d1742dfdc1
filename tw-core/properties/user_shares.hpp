// Samba user shares, listed, added and removed through `net usershare` (run without a shell,
// with LC_ALL=C, at most 15 seconds a run). Blocking: callers run these on a worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct UserShare {
  std::string name;
  std::string path;
  std::string comment;
  bool guest_ok = false;
  bool read_only = true;
  friend bool operator==(const UserShare&, const UserShare&) = default;
};

struct UserShareError {
  enum class Kind : std::uint8_t { Unavailable, NetMissing, InvalidName, Failed, NameTaken };
  Kind kind = Kind::Failed;
  std::string text;  // Unavailable and Failed
  [[nodiscard]] std::string message() const;
};

// The program's standard output; an error with no text when the program does not exist, else
// with its trimmed standard error (or output), the start failure, or the time limit.
struct NetRunError {
  std::optional<std::string> text;
};
[[nodiscard]] std::expected<std::string, NetRunError> run_net_command(const std::string& program,
                                                                      const std::vector<std::string>& arguments,
                                                                      std::chrono::milliseconds limit = std::chrono::seconds(15));

// The blocks of `net usershare info --long`.
[[nodiscard]] std::vector<UserShare> parse_user_share_listing(std::string_view output);
// Equal as text, or component by component (repeated and trailing separators and "." aside).
[[nodiscard]] bool same_share_path(std::string_view a, std::string_view b);
// A name `net` takes as a share name and never as an option.
[[nodiscard]] std::expected<void, UserShareError> validate_share_name(std::string_view name);

[[nodiscard]] std::expected<std::vector<UserShare>, UserShareError> list_user_shares(const std::string& program);
[[nodiscard]] std::expected<std::optional<UserShare>, UserShareError> find_user_share(const std::string& program,
                                                                                     std::string_view folder);
[[nodiscard]] std::expected<void, UserShareError> add_user_share(const std::string& program, const UserShare& share);
[[nodiscard]] std::expected<void, UserShareError> remove_user_share(const std::string& program, std::string_view name);
// Adds (or replaces) the requested share, then removes the old name when it is another share;
// without a request, removes the old share.
[[nodiscard]] std::expected<void, UserShareError> apply_share_change(const std::string& program,
                                                                     const std::optional<UserShare>& requested,
                                                                     const std::optional<std::string>& old_name);
// Whether replacing share `old_name` by `new_name` must also delete the old one: not when the
// names differ only in letter case, since Samba takes them for one share.
[[nodiscard]] bool renamed_share_needs_delete(std::string_view old_name, std::string_view new_name);

}  // namespace tw
