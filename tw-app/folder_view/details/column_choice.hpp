// The column menu of the details header: fit one or all columns, one check item per column
// that the place offers, and "More..." for the Choose Details dialog.
#pragma once

#include <optional>
#include <vector>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-core/settings/view_properties/view_properties.hpp"

namespace tw {

// `visible_extras` is none when the extra columns are always listed (moreSortAndColumnItems).
[[nodiscard]] std::vector<MenuItem> column_menu_items(const std::vector<DetailsColumn>& chosen, ColumnContext context,
                                                      std::optional<DetailsColumn> under_pointer,
                                                      const std::optional<std::vector<DetailsColumn>>& visible_extras);
[[nodiscard]] bool column_available(DetailsColumn column, ColumnContext context);
// The Sort menu's entry for a column: marked while the window's sort names that column.
[[nodiscard]] MenuItem column_sort_item(DetailsColumn column);

}  // namespace tw
