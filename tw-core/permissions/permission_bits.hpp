// Access levels chosen on the properties page and their merge into a mode.
#pragma once

#include <cstdint>

namespace tw {

enum class AccessLevel : std::uint8_t {
  NoAccess,
  CanOnlyView,
  CanViewAndModify,
  Varying,  // the class keeps its bits
};

enum class FlagChoice : std::uint8_t { Clear, Set, Keep };

struct PermissionChoices {
  // 2 for the items below the chosen one: there the executable choice is kept, so that
  // "is executable" changes only the chosen files themselves.
  std::uint8_t scope = 0;
  FlagChoice executable = FlagChoice::Keep;
  FlagChoice sticky = FlagChoice::Keep;
  AccessLevel owner = AccessLevel::Varying;
  AccessLevel group = AccessLevel::Varying;
  AccessLevel others = AccessLevel::Varying;
  friend bool operator==(const PermissionChoices&, const PermissionChoices&) = default;
};

inline constexpr std::uint8_t kScopeBelow = 2;

[[nodiscard]] std::uint32_t merge_permission_bits(const PermissionChoices& choices,
                                                  std::uint32_t current_mode, bool is_folder);

// The process's file-creation mask from /proc/self/status; 0o022 when it cannot be read.
[[nodiscard]] std::uint32_t process_umask();
// The parsing of that file's text, for the cases the file itself cannot show.
[[nodiscard]] std::uint32_t umask_from_status_text(const char* text);

}  // namespace tw
