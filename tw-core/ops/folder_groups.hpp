// Items filed by folder, in the order the folders first appear: operations that work folder by
// folder (duplicates, moves back, planned transfers) take them out as (folder, items) pairs.
#pragma once

#include <expected>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"

namespace tw {

class FolderGroups {
 public:
  using Entry = std::pair<std::string, std::vector<std::string>>;

  // Keys are compared as exact texts; items are never merged.
  void add(std::string folder, std::string item);
  [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }
  [[nodiscard]] std::vector<Entry> take() && { return std::move(entries_); }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<Entry> entries_;
};

// The items grouped by their parent folder, each item's address normalised; a refused item or a
// file-system root ends the grouping with its failure.
[[nodiscard]] std::expected<std::vector<FolderGroups::Entry>, FileOpError> group_items_by_parent(
    const std::vector<std::string>& items);

}  // namespace tw
