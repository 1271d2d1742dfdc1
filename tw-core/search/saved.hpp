// Saved searches: a folder, a search text, a label and two options each, kept in the state
// file saved-searches.json (read leniently entry by entry, written through a private
// temporary file and a rename). Blocking file work for worker threads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/search/statement.hpp"

namespace tw {

inline constexpr std::string_view kSavedSearchesFile = "saved-searches.json";
inline constexpr std::size_t kMaxSavedSearches = 64;
inline constexpr std::uint64_t kMaxSavedSearchesBytes = 1024 * 1024;

enum class SearchIn : std::uint8_t { Names, NamesAndContents };

struct SavedSearch {
  std::string folder;
  std::string text;
  std::string label;
  SearchIn search_in = SearchIn::Names;
  bool all_cached_folders = false;
  friend bool operator==(const SavedSearch&, const SavedSearch&) = default;

  // Normalised folder, trimmed text of 1 to 512 characters, checked label.
  [[nodiscard]] static IndexResult<SavedSearch> create(std::string_view folder, std::string_view text,
                                                       std::string_view label);
  // The search labelled "Search for {query} in {folder}" with the trimmed text and the title.
  [[nodiscard]] static IndexResult<SavedSearch> for_folder(std::string_view folder, std::string_view text,
                                                           std::string_view title);
};

struct SavedSearches {
  [[nodiscard]] static IndexResult<std::vector<SavedSearch>> load(const std::filesystem::path& folder);
  [[nodiscard]] static IndexResult<void> write(const std::filesystem::path& folder,
                                               const std::vector<SavedSearch>& list);
  // The same folder and text replace an earlier entry and move to the end; the newest 64 stay.
  [[nodiscard]] static IndexResult<std::vector<SavedSearch>> add(const std::filesystem::path& folder,
                                                                 const SavedSearch& search);
  [[nodiscard]] static IndexResult<std::vector<SavedSearch>> remove(const std::filesystem::path& folder,
                                                                    const SavedSearch& search);
};

}  // namespace tw
