// The kinds of recursive request every tree walk is tried with.
#pragma once

#include <vector>

#include "tw-core/permissions/permissions.hpp"

namespace tw {

struct RecursiveModeCase {
  ModeChange mode;
  std::uint32_t file_after;  // what the request makes of a 0644 file below the chosen folder
};

inline const std::vector<RecursiveModeCase>& every_recursive_mode() {
  static const std::vector<RecursiveModeCase> cases = {
      {ExactMode{0700}, 0600},
      {AddRemoveMode{.add = 0, .remove = 0044}, 0600},
      {PermissionChoices{.owner = AccessLevel::CanViewAndModify, .group = AccessLevel::NoAccess,
                         .others = AccessLevel::NoAccess},
       0600},
      {ReadOnlyMode{true}, 0444},
  };
  return cases;
}

}  // namespace tw
