// One step of a search shown in a tab: what was searched for, where and how. Results are not
// kept: arriving at a step runs the search again.
#pragma once

#include <string>

#include "tw-core/search/facets.hpp"

namespace tw {

struct SearchStep {
  std::string query;
  std::string scope;    // the folder the search runs in
  std::string options;  // the search's options in their stored form
  SearchFacets strip_facets{};  // the information strip's kind, date, size and tag
  bool all_cached = false;
  bool contents = false;
  bool current_only = false;
  friend bool operator==(const SearchStep&, const SearchStep&) = default;
};

}  // namespace tw
