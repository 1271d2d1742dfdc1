/*
 * Turns a page location into the folder to search, and that folder, the index roots and the scope
 * flags into a road with a coverage code. The coverage is worked out first and returned beside the
 * road, whichever branch picks it. No state is kept between calls.
 */
#include "tw-app/search/search_state.hpp"

#include <glib.h>

#include "tw-core/base/gobject.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/search/search_keys.hpp"

namespace tw {

namespace {

std::string_view bare(std::string_view a) {
  if (a.ends_with('/')) a.remove_suffix(1);
  return a;
}

}  // namespace

std::uint8_t search_cache_coverage(const std::vector<IndexRoot>& roots, std::string_view folder, bool all_cached) {
  if (all_cached) return 3;
  const std::string_view here = bare(folder);
  std::uint8_t coverage = 0;
  for (const IndexRoot& root : roots) {
    if (root.caching != RootCaching::Enabled) continue;
    const std::string_view uri = bare(root.uri);
    if (uri_is_within(here, uri)) return 3;
    if (uri_is_within(uri, here)) coverage = 2;
  }
  return coverage;
}

std::pair<SearchRoad, std::uint8_t> choose_search_road(const RoadChoice& c, const std::vector<IndexRoot>& roots,
                                                       std::string_view folder) {
  const std::uint8_t coverage = search_cache_coverage(roots, folder, c.all_cached);
  const SearchRoad walk_or_filter = c.remote ? SearchRoad::FolderOnly : SearchRoad::LiveWalk;
  if (!c.all_cached && (c.no_words || c.contents)) {
    if (c.current_only && !c.contents) return {SearchRoad::FolderOnly, coverage};
    return {walk_or_filter, coverage};
  }
  if (c.current_only && !c.all_cached) return {c.contents ? walk_or_filter : SearchRoad::FolderOnly, coverage};
  if (coverage == 0) return {walk_or_filter, coverage};
  if (coverage == 2) return {c.remote ? SearchRoad::PartlyCached : SearchRoad::LiveWalk, coverage};
  return {SearchRoad::Cached, coverage};
}

std::optional<std::string> search_folder_of(std::string_view location, std::string_view home_path) {
  if (location == "tw:home") {
    if (home_path.empty()) return std::nullopt;
    // The conversion fails for a path that is not absolute, and the search then has no folder.
    const GLibPtr<char> uri{g_filename_to_uri(std::string(home_path).c_str(), nullptr, nullptr)};
    if (!uri) return std::nullopt;
    return std::string(uri.get());
  }
  if (location.empty()) return std::nullopt;
  // This PC, Network and Settings list no folder to search; every other place (the gallery,
  // recent locations, archives and devices too) is searched where it is.
  switch (classify_location_text(location)) {
    case PageKind::ThisPc:
    case PageKind::Network:
    case PageKind::Settings: return std::nullopt;
    default: return std::string(location);
  }
}

}  // namespace tw
