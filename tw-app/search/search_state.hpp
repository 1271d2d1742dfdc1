// How a window's search is served: the road a run takes from the scope choices, the cache's
// coverage of the folder and whether the folder is remote.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/search/index_root.hpp"

namespace tw {

enum class SearchRoad : std::uint8_t { LiveWalk = 0, FolderOnly = 1, PartlyCached = 2, Cached = 3 };

// 3 with all cached folders, else over the roots not switched off: 3 when one equals or holds
// the folder, 2 when only roots inside it exist, 0 when none touches it.
[[nodiscard]] std::uint8_t search_cache_coverage(const std::vector<IndexRoot>& roots, std::string_view folder,
                                                 bool all_cached);

struct RoadChoice {
  bool all_cached = false;
  bool current_only = false;
  bool contents = false;
  bool no_words = false;  // only property terms were typed
  bool remote = false;
};

// The cache holds names only: a search without words or of contents never uses it unless every
// cached folder is searched.
[[nodiscard]] std::pair<SearchRoad, std::uint8_t> choose_search_road(const RoadChoice& choice,
                                                                      const std::vector<IndexRoot>& roots,
                                                                      std::string_view folder);

// The folder a search at `location` runs in: the home page searches the home folder, the
// program's other pages and Network have none; every other place is searched as it stands
// (the road choice only filters one that is not a local path).
[[nodiscard]] std::optional<std::string> search_folder_of(std::string_view location, std::string_view home_path);

}  // namespace tw
