#include "tw-app/folder_view/details/column_choice.hpp"

#include <algorithm>

#include "tw-app/folder_view/details/stored_widths.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

MenuItem action_item(std::string label, const char* action, std::optional<std::string> parameter) {
  MenuItem item;
  item.label = std::move(label);
  item.action = std::string("win.") + action;
  if (parameter)
    item.target = std::shared_ptr<GVariant>(g_variant_ref_sink(g_variant_new_string(parameter->c_str())),
                                            g_variant_unref);
  return item;
}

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
  if (!under_pointer) fit.availability = MenuAvailability::Refused;
  items.push_back(std::move(fit));
  items.push_back(action_item(translate("Size All Columns to Fit"), "fit-all-columns", std::nullopt));
  items.push_back(MenuItem::make_separator());
  static constexpr Column kOrder[] = {Column::Name,     Column::FolderPath, Column::OriginalLocation, Column::Deleted,
                                      Column::Modified, Column::Type,       Column::Size,             Column::Created,
                                      Column::Extension, Column::Owner,     Column::Permissions,      Column::Tags};
  for (Column c : kOrder) {
    if (!column_available(c, context)) continue;
    if (visible_extras && is_extra(c) && std::ranges::find(*visible_extras, c) == visible_extras->end()) continue;
    MenuItem item = action_item(translate(column_title(c)), "details-column", std::string(column_id(c)));
    item.check = MenuCheck::Fixed;
    bool fixed = c == Column::Name || c == Column::FolderPath || c == Column::OriginalLocation || c == Column::Deleted;
    item.checked = fixed || std::ranges::find(chosen, c) != chosen.end();
    if (fixed) item.availability = MenuAvailability::Refused;
    items.push_back(std::move(item));
  }
  items.push_back(MenuItem::make_separator());
  items.push_back(action_item(translate("More..."), "choose-details", std::nullopt));
  return items;
}

ViewProperties column_choice_of_pane(TwFolderPane* pane) {
  ViewProperties view;
  FolderPane& p = FolderPane::of(pane);
  TwIconView* icons = FolderPaneWidget::icon_view(pane);
  std::uint8_t step = icons != nullptr ? IconView::last_icon_size(icons) : 9;  // a new icon view's step
  const std::optional<GridMode> mode = p.grid_mode();
  if (!mode) {
    view.mode = "details";
  } else {
    switch (mode->kind) {
      case GridMode::Kind::Compact: view.mode = "compact"; break;
      case GridMode::Kind::Tiles: view.mode = "tiles"; break;
      case GridMode::Kind::Content: view.mode = "content"; break;
      case GridMode::Kind::Icons:
        view.mode = "icons";
        step = mode->icon_size;
        break;
    }
  }
  view.icon_size = static_cast<std::uint32_t>(kViewIconSizes.at(clamp_icon_size_index(step)).pixels);
  const SortRequest sort = current_pane_sort(pane);
  view.sort = sort_key_text(sort);
  view.descending = sort.descending;
  const SortOptions& options = p.model().sort_options();
  view.folders_first = options.folders_first;
  if (options.grouping && options.grouping->by != GroupBy::None) {
    view.groups = true;
    if (options.grouping->by != GroupBy::SortKey)
      view.group_by = static_cast<SortColumn>(static_cast<std::uint8_t>(options.grouping->by));
  }
  view.details_columns.emplace();
  view.column_widths.emplace();
  if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) {
    for (DetailsColumn column : DetailsView::chosen_columns(details))
      view.details_columns->emplace_back(column_id(column));
    view.column_widths = column_widths_of(DetailsView::column_widths_to_save(details));
  } else {
    *view.details_columns = TextList{"modified", "type", "size"};  // a new details view's choice
  }
  return view;
}

}  // namespace tw
