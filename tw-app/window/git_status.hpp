// The Git status of one item, as the status column and the badges show it.
// Hook: the folder pane's Git status will own this and its labels.
#pragma once

#include <cstdint>
#include <string>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {

enum class GitState : std::uint8_t {
  Ignored = 0,
  Untracked = 1,
  Added = 2,
  Renamed = 3,
  Deleted = 4,
  Modified = 5,
  Conflicted = 6,
};

inline std::string git_status_label(GitState state) {
  static constexpr const char* labels[] = {"Ignored", "Untracked", "Added", "Renamed",
                                           "Deleted", "Modified",  "Conflicted"};
  return translate(labels[static_cast<int>(state) % 7]);
}

}  // namespace tw
