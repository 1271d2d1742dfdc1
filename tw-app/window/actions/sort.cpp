#include "tw-app/window/actions/sort.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/choose_details/choose_details.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/folder_options/folder_options_window.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-app/window/width_classes/text_scale_layout.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

// The details columns, then the keys that only sorting knows.
constexpr std::array<std::string_view, 21> kSortKeys{
    "name",     "modified", "parentUri", "originalLocation", "deleted",    "type",       "size",
    "created",  "extension", "owner",    "permissions",      "gitStatus",  "tags",       "accessed",
    "group",    "linkTarget", "taken",   "freeSpace",        "fileSystem", "percentFull", "networkLocation"};
constexpr std::array<std::string_view, 10> kGroupKeys{"none", "name",       "modified",   "type",       "size",
                                                      "created", "sort",    "freeSpace", "fileSystem", "percentFull"};

// The parameter when it is one of the table's texts; others are refused.
template <std::size_t N>
std::optional<std::string> known_text(const ActionCall& call, const std::array<std::string_view, N>& table) {
  const auto text = string_parameter(call.parameter);
  if (!text) return std::nullopt;
  if (std::ranges::find(table, *text) == table.end()) {
    refuse_parameter(call, "unknown key");
    return std::nullopt;
  }
  return text;
}

// Sets the string state when the text is one of the table's; the pane's model follows the
// state once panes list items.
template <std::size_t N>
std::optional<std::string> set_known_text(BrowserWindow& window, const ActionCall& call,
                                          const std::array<std::string_view, N>& table) {
  auto text = known_text(call, table);
  if (text) set_string_state(window, call.action, *text);
  return text;
}

// The column a parameter names; unknown ids are refused.
std::optional<DetailsColumn> column_parameter(const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return std::nullopt;
  auto column = column_from_id(*text);
  if (!column) refuse_parameter(call, "unknown column");
  return column;
}

void set_all_groups_collapsed(BrowserWindow& window, bool collapsed) {
  // This PC and the home page fold their own sections; their tiles are no grouped view.
  const PageKind page = classify_location_text(window.current_location());
  if (page == PageKind::ThisPc) {
    if (TwFolderPane* pane = active_pane(window))
      set_landing_sections_collapsed(GTK_WIDGET(FolderPane::of(pane).landing()), collapsed);
    return;
  }
  if (page == PageKind::Home) {
    TwFolderPane* pane = active_pane(window);
    if (GtkBox* landing = pane != nullptr ? FolderPane::of(pane).landing() : nullptr)
      for (HomeSection section : {HomeSection::QuickAccess, HomeSection::Files})
        set_home_section_folded(landing, section, collapsed, true);
    return;
  }
  if (TwGroupedSelection* grouped = pane_grouping_part(active_pane(window)))
    GroupedSelection::set_all_collapsed(grouped, collapsed);
}

}  // namespace

void activate_sort(BrowserWindow& window, const ActionCall& call) {
  if (auto key = set_known_text(window, call, kSortKeys)) sort_by(window, *key);
}
// A requested state (over the bus, say) sorts as activation does; the state names only a key
// the pane was sorted by.
void sort_by_action_state(BrowserWindow& window, GVariant* requested) {
  const auto text = string_parameter(requested);
  if (!text) return;
  if (std::ranges::find(kSortKeys, *text) == kSortKeys.end() || !sort_by(window, *text))
    return refuse_parameter(ActionCall{WindowAction::Sort, window.simple_action(WindowAction::Sort), requested},
                            "a state that is not a sort key");
  set_string_state(window, WindowAction::Sort, *text);
}
// The state is set once the choice is applied, so that it never names one that was not.
void activate_group_by(BrowserWindow& window, const ActionCall& call) {
  const auto key = known_text(call, kGroupKeys);
  const auto choice = key ? group_by_from_word(*key) : std::nullopt;
  if (!choice) return;
  group_by(window, *choice);
  set_string_state(window, call.action, *key);
}
void activate_direction(BrowserWindow& window, const ActionCall& call) {
  const auto text = known_text(call, std::array<std::string_view, 2>{"ascending", "descending"});
  if (!text) return;
  set_sort_direction(window, *text == "descending");
  set_string_state(window, call.action, *text);
}
void activate_folders_first(BrowserWindow& window, const ActionCall& call) {
  set_folders_first(window, toggle_action_state(window, call));
}

// Groups, columns and the view dialogs work on the item views of the panes.

void activate_collapse_group(BrowserWindow& window, const ActionCall&) { set_group_collapsed(window, true); }
void activate_expand_group(BrowserWindow& window, const ActionCall&) { set_group_collapsed(window, false); }
void activate_collapse_all_groups(BrowserWindow& window, const ActionCall&) { set_all_groups_collapsed(window, true); }
void activate_expand_all_groups(BrowserWindow& window, const ActionCall&) { set_all_groups_collapsed(window, false); }

// The column choice works on the active pane's details view; the view tells the window
// ("columns-chosen") so that the pane's view is stored.
void activate_details_column(BrowserWindow& window, const ActionCall& call) {
  auto column = column_parameter(call);
  if (!column) return;
  TwFolderPane* pane = active_pane(window);
  if (TwDetailsView* view = pane != nullptr ? FolderPaneWidget::details_view(pane) : nullptr)
    DetailsView::toggle_column(view, *column);
}

void activate_fit_column(BrowserWindow& window, const ActionCall& call) {
  if (auto column = column_parameter(call)) fit_details_column(window, column_id(*column));
}

void activate_fit_all_columns(BrowserWindow& window, const ActionCall&) { fit_details_column(window, "all"); }

void activate_choose_details(BrowserWindow& window, const ActionCall&) { open_choose_details(window); }
void activate_folder_options(BrowserWindow& window, const ActionCall&) { open_folder_options(window); }

}  // namespace tw
