// The Git status of one item, as the status column and the badges show it.
#pragma once

#include <string>

#include "tw-core/git/git_status.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

// The item views' name for the kind.
using GitState = GitStatusKind;

inline std::string git_status_label(GitStatusKind state) {
  static constexpr const char* labels[] = {"Ignored", "Untracked", "Added", "Renamed",
                                           "Deleted", "Modified",  "Conflicted"};
  return translate(labels[static_cast<int>(state) % 7]);
}

}  // namespace tw
