// One step of a search shown in a tab: what was searched for, where and how.
// Hook: the search side will own the step with all its options; this is what history carries.
#pragma once

#include <string>

namespace tw {

struct SearchStep {
  std::string query;
  std::string scope;    // the folder the search runs in
  std::string options;  // the search's options in their stored form
  friend bool operator==(const SearchStep&, const SearchStep&) = default;
};

}  // namespace tw
