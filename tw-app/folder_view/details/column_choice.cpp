/*
 * Builds the menu entries of the details header and the Sort menu's entry for a column. Each entry
 * names a window action and passes the column's id as its target, so nothing is changed here.
 * column_menu_items() derives its check marks from the chosen columns, while column_sort_item()
 * leaves its mark to the action's state.
 */
#include "tw-app/folder_view/details/column_choice.hpp"

#include <algorithm>

#include "tw-app/folder_view/details/stored_widths.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

MenuItem action_item(std::string label, const char* action, std::optional<std::string> parameter) {
  MenuItem item;
  item.label = std::move(label);
  item.action = std::string("win.") + action;
  // A new GVariant is floating: ref_sink takes ownership of it, and the shared pointer's deleter
  // gives that reference back. Without a parameter the target stays empty.
  if (parameter)
    item.target = std::shared_ptr<GVariant>(g_variant_ref_sink(g_variant_new_string(parameter->c_str())),
                                            g_variant_unref);
  return item;
}

// These are the only columns that `visible_extras` can leave out of the menu.
bool is_extra(DetailsColumn c) {
  return c == Column::Extension || c == Column::Owner || c == Column::Permissions || c == Column::Tags;
}

}  // namespace

std::vector<MenuItem> column_menu_items(const std::vector<DetailsColumn>& chosen, ColumnContext context,
                                        std::optional<DetailsColumn> under_pointer,
                                        const std::optional<std::vector<DetailsColumn>>& visible_extras) {
  std::vector<MenuItem> items;
  MenuItem fit = action_item(translate("Size Column to Fit"), "fit-column",
                             under_pointer ? std::string(column_id(*under_pointer)) : std::string());
  // With no column under the pointer the entry stays in the menu, so its layout does not shift,
  // but it is refused.
  if (!under_pointer) fit.availability = MenuAvailability::Refused;
  items.push_back(std::move(fit));
  items.push_back(action_item(translate("Size All Columns to Fit"), "fit-all-columns", std::nullopt));
  items.push_back(MenuItem::make_separator());
  // The menu follows this order, and a column that is not listed gets no entry.
  static constexpr Column kOrder[] = {Column::Name,     Column::FolderPath, Column::OriginalLocation, Column::Deleted,
                                      Column::Modified, Column::Type,       Column::Size,             Column::Created,
                                      Column::Extension, Column::Owner,     Column::Permissions,      Column::Tags};
  for (Column c : kOrder) {
    if (!column_available(c, context)) continue;
    // An empty list leaves out all four extras, even chosen ones; no list at all keeps them.
    if (visible_extras && is_extra(c) && std::ranges::find(*visible_extras, c) == visible_extras->end()) continue;
    MenuItem item = action_item(translate(column_title(c)), "details-column", std::string(column_id(c)));
    item.check = MenuCheck::Fixed;
    // Fixed columns are always ticked and cannot be switched off, whatever `chosen` holds.
    bool fixed = c == Column::Name || c == Column::FolderPath || c == Column::OriginalLocation || c == Column::Deleted;
    item.checked = fixed || std::ranges::find(chosen, c) != chosen.end();
    if (fixed) item.availability = MenuAvailability::Refused;
    items.push_back(std::move(item));
  }
  items.push_back(MenuItem::make_separator());
  items.push_back(action_item(translate("More..."), "choose-details", std::nullopt));
  return items;
}

MenuItem column_sort_item(DetailsColumn column) {
  MenuItem item = action_item(translate(column_title(column)), "sort", std::string(column_id(column)));
  item.check = MenuCheck::FromActionState;
  return item;
}

}  // namespace tw
