// Comparators of folder items: per details column, per extra sort key, the item order of a
// folder model (folders first, key, direction, name tie-breaks) and the order of groups.
#pragma once

#include <gtk/gtk.h>

#include <compare>
#include <optional>
#include <utility>

#include "tw-app/folder_view/item.hpp"
#include "tw-core/grouping/grouping.hpp"

namespace tw {

struct SortOptions {
  std::optional<Grouping> grouping;
  std::optional<GroupClocks> clocks;
  std::optional<std::pair<Role, Direction>> role_sort;
  bool folders_first = true;
  bool folder_links_with_folders = false;
  bool column_descending = false;
  // The details view's column sorter; without one the name order decides.
  GtkSorter* column_sorter = nullptr;
};

[[nodiscard]] std::strong_ordering compare_optional_text(const std::optional<std::string>& a,
                                                         const std::optional<std::string>& b);
[[nodiscard]] std::strong_ordering compare_by_role(Role role, TwFileItem* a, TwFileItem* b);
[[nodiscard]] std::strong_ordering compare_by_column(Column column, TwFileItem* a, TwFileItem* b);
[[nodiscard]] std::strong_ordering compare_items(TwFileItem* a, TwFileItem* b,
                                                 const SortOptions& options);
[[nodiscard]] std::strong_ordering compare_groups(TwFileItem* a, TwFileItem* b,
                                                  const SortOptions& options);
[[nodiscard]] GtkOrdering gtk_ordering(std::strong_ordering order) noexcept;

// A GtkCustomSorter for one details column (the column view applies the direction).
[[nodiscard]] GtkSorter* column_sorter_new(Column column);

}  // namespace tw
