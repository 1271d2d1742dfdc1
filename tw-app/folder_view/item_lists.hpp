// What commands and views take out of lists of items: addresses, open targets, entries,
// picture paths, the shareable form of an address, and child models of folder rows.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tw-app/folder_view/filter.hpp"
#include "tw-app/folder_view/item.hpp"

namespace tw {

using Items = std::vector<TwFileItem*>;  // borrowed

[[nodiscard]] TwFileItem* file_item_at(GListModel* list, guint position);  // borrowed
[[nodiscard]] std::vector<Entry> entries_at_positions(const std::vector<guint>& positions, GListModel* list);
[[nodiscard]] std::unordered_map<std::string, Entry> entries_by_address(GListModel* list, bool include_hidden);
[[nodiscard]] std::vector<TwFileItem*> first_passing_items(GListModel* list, const FilterState& state,
                                                           std::size_t n);  // borrowed
[[nodiscard]] bool item_passes_filter(const FilterState& state, TwFileItem* item);

[[nodiscard]] std::string open_target(TwFileItem* item);
[[nodiscard]] std::pair<std::vector<std::string>, std::vector<std::string>> addresses_and_open_targets(const Items& items);
[[nodiscard]] std::vector<std::string> addresses_of_items(const Items& items, bool raw);
[[nodiscard]] std::vector<Entry> entries_with_recent_targets(const Items& items);

struct DeleteTarget {
  std::string uri;
  std::string name;
  std::optional<bool> can_trash;
};
[[nodiscard]] std::vector<DeleteTarget> delete_targets_of_items(const Items& items);
[[nodiscard]] std::unordered_set<std::string> canonical_addresses_of_items(const Items& items);
[[nodiscard]] std::vector<std::string> folder_targets_of_items(const Items& items);
[[nodiscard]] std::vector<std::string> local_picture_paths(const Items& items);
[[nodiscard]] std::optional<std::string> first_wallpaper_picture_path(const Items& items);
[[nodiscard]] std::vector<std::pair<std::string, std::string>> address_and_content_type(const Items& items);

[[nodiscard]] std::optional<std::string> shareable_file_address(std::string_view address,
                                                                const std::optional<std::string>& target,
                                                                EntryKind kind);
// Nothing when an item has no shareable address.
[[nodiscard]] std::optional<std::vector<std::string>> shareable_file_addresses(const Items& items);

[[nodiscard]] std::string folder_column_tooltip(TwFileItem* item);
[[nodiscard]] std::optional<std::string> original_location_tooltip(TwFileItem* item);

// An empty store of items under a filter and the parent's sorter, for an expanded folder row;
// nothing for rows that are not real folders.
[[nodiscard]] GListModel* create_child_model(gpointer row, GtkSortListModel* parent, GtkFilter* filter);

}  // namespace tw
