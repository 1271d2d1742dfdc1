// Shown search results following a fresh listing of the searched folder: a search of the
// cached scopes runs again; the live results of the folder and its subfolders are brought in
// line in place, so the rows the user looks at do not flicker.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tw-app/folder_view/filter.hpp"
#include "tw-app/folder_view/item.hpp"

namespace tw {

enum class ResultScope : std::uint8_t { FolderAndSubfolders = 0, FolderOnly = 1, FolderAndCached = 2, Cached = 3 };
enum class ShownSearch : std::uint8_t { None, LiveResults, Other };

// What the window's search state gives the refresh; the window keeps it with its search and
// gives the check job and the strip's update.
struct LiveSearch {
  ShownSearch kind = ShownSearch::None;
  ResultScope scope = ResultScope::FolderAndSubfolders;
  GListStore* results = nullptr;  // of TwFileItem, borrowed
  std::string text;
  SearchFacets facets;
  bool names_and_contents = false;
  std::uint64_t generation = 0;
  // Entries already handed to the check job: address → size and modified time.
  std::unordered_map<std::string, std::pair<std::optional<std::uint64_t>, std::optional<std::int64_t>>> pending;
  // Results the window's own renames put in place: address → when (monotonic µs). A listing
  // begun before then does not know the new name yet, so it does not take them out.
  std::unordered_map<std::string, std::int64_t> renamed;
  std::int64_t listing_started_us = 0;

  std::function<void()> run_search;
  // Tests `changed` (those no longer matching leave) and `candidates` (those matching join)
  // off the main thread; drops its outcome when the generation moved on.
  std::function<void(std::vector<Entry> changed, std::vector<Entry> candidates, std::uint64_t generation)> check;
  std::function<bool(const std::string& folder)> index_may_cover;
  std::function<void()> sync_strip;
};

inline constexpr std::size_t kSearchResultLimit = 500;

struct FolderMatches {
  std::vector<TwFileItem*> items;  // borrowed from the store
  bool more = false;
};
[[nodiscard]] FolderMatches matching_folder_items(GListModel* store, std::string_view text, bool hidden_shown,
                                                  const SearchFacets& facets, std::optional<std::size_t> limit);

// After a successful listing of the active pane's folder.
void refresh_search_after_listing(LiveSearch& search, const std::optional<std::string>& folder, GListModel* store,
                                  bool hidden_shown, bool show_all_matches);

}  // namespace tw
