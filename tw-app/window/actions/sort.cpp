#include "tw-app/window/actions/sort.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"

namespace tw {

namespace {

// The details columns, then the keys that only sorting knows.
constexpr std::array<std::string_view, 21> kSortKeys{
    "name",     "modified", "parentUri", "originalLocation", "deleted",    "type",       "size",
    "created",  "extension", "owner",    "permissions",      "gitStatus",  "tags",       "accessed",
    "group",    "linkTarget", "taken",   "freeSpace",        "fileSystem", "percentFull", "networkLocation"};
constexpr std::array<std::string_view, 10> kGroupKeys{"none", "name",       "modified",   "type",       "size",
                                                      "created", "sort",    "freeSpace", "fileSystem", "percentFull"};

// Sets the string state when the text is one of the table's; the pane's model follows the
// state once panes list items.
template <std::size_t N>
std::optional<std::string> set_known_text(BrowserWindow& window, const ActionCall& call,
                                          const std::array<std::string_view, N>& table) {
  const auto text = string_parameter(call.parameter);
  if (!text) return std::nullopt;
  if (std::ranges::find(table, *text) == table.end()) {
    refuse_parameter(call, "unknown key");
    return std::nullopt;
  }
  set_string_state(window, call.action, *text);
  return text;
}

}  // namespace

void activate_sort(BrowserWindow& window, const ActionCall& call) {
  if (auto key = set_known_text(window, call, kSortKeys)) sort_by(window, *key);
}
void activate_group_by(BrowserWindow& window, const ActionCall& call) {
  if (auto key = set_known_text(window, call, kGroupKeys))
    if (auto choice = group_by_from_word(*key)) group_by(window, *choice);
}
void activate_direction(BrowserWindow& window, const ActionCall& call) {
  if (auto text = set_known_text(window, call, std::array<std::string_view, 2>{"ascending", "descending"}))
    set_sort_direction(window, *text == "descending");
}
void activate_folders_first(BrowserWindow& window, const ActionCall& call) { toggle_action_state(window, call); }

// Groups, columns and the view dialogs work on the item views of the panes.

void activate_collapse_group(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_expand_group(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_collapse_all_groups(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_expand_all_groups(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_details_column(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_fit_column(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_fit_all_columns(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_choose_details(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_folder_options(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
