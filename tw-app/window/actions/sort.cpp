#include "tw-app/window/actions/sort.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "tw-app/window/actions/handler_support.hpp"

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
void set_known_text(BrowserWindow& window, const ActionCall& call, const std::array<std::string_view, N>& table) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  if (std::ranges::find(table, *text) == table.end()) return refuse_parameter(call, "unknown key");
  set_string_state(window, call.action, *text);
}

}  // namespace

void activate_sort(BrowserWindow& window, const ActionCall& call) { set_known_text(window, call, kSortKeys); }
void activate_group_by(BrowserWindow& window, const ActionCall& call) { set_known_text(window, call, kGroupKeys); }
void activate_direction(BrowserWindow& window, const ActionCall& call) {
  set_known_text(window, call, std::array<std::string_view, 2>{"ascending", "descending"});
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
