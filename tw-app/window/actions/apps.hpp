// Application, terminal, sharing, send-to and open-location actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

// The item or folder that the actions which open something at a folder work on: the selected
// Quick access tile on Home, the one selected item (by its recent-item target, else its link
// target, else itself), or the shown folder when nothing is selected; none for several items
// or on internal pages.
struct ActionTarget {
  std::string address;
  std::string title;
  bool is_folder = false;
  // A recent item's file or a Home tile, looked up before acting on it.
  bool resolve_first = false;
  std::optional<std::string> content_type;
};
std::optional<ActionTarget> action_folder_address(BrowserWindow& window);
// Runs `go` once the target is known to be there, at once when it needs no look-up; a vanished
// item gets the missing-item prompt and any other failure the toast.
void probe_action_target(BrowserWindow& window, const ActionTarget& target, std::function<void(BrowserWindow&)> go);
// The shown folder, or none on Home, This PC, Network and Settings.
std::optional<ActionTarget> active_folder_address(BrowserWindow& window);
// "admin:///..." for the one selected folder or the shown local folder; none for files, several
// items, other places and snapshot folders.
std::optional<std::string> administrator_target(BrowserWindow& window);
// The snapshot collection folders the previous-versions service remembers.
std::vector<std::string> remembered_snapshot_roots(BrowserWindow& window);
// Whether an outside caller may name the address as an item: a URI or an absolute path, not one
// of the program's own pages nor its embedded resources.
bool outside_item_address(std::string_view address);
// The address an outside caller hands go-to, open-tab or open-window; none when it is missing,
// or blank (refused with a log line).
std::optional<std::string> address_parameter(const ActionCall& call);
// Whether the address (white space aside) is one of the administrator back end's.
bool is_administrator_address(std::string_view address);
// Every road to an administrator address asks "Open as administrator?" first (or explains that
// the back end is missing) and goes on only after the yes; any other address goes on at once.
void ask_before_administrator(BrowserWindow& window, std::string address,
                              std::function<void(BrowserWindow&, const std::string&)> go);
// Opens a terminal at the folder of the address on a worker; the outcome shows in the toast.
void open_terminal_here(BrowserWindow& window, const std::string& address);

// One terminal per folder of the selection (a folder itself, a file its parent, each once), or
// at the shown folder without a selection; six or more are asked for first.
void open_terminals_for_selection(BrowserWindow& window);
// Asks "Open Terminal Here" with the message; "Open terminals" opens one per address, in order.
void confirm_open_terminals(BrowserWindow& window, const std::string& message, std::vector<std::string> addresses);

// The open-with family is enabled exactly while at most one item of the active pane is
// selected; the window calls this on every selection change and every switch of active pane.
void update_open_with_actions(BrowserWindow& window, std::size_t selected_count);

void activate_share(BrowserWindow& window, const ActionCall& call);
void activate_open_file_location(BrowserWindow& window, const ActionCall& call);
void activate_show_target(BrowserWindow& window, const ActionCall& call);
void activate_open_as_administrator(BrowserWindow& window, const ActionCall& call);
void activate_manage_service_actions(BrowserWindow& window, const ActionCall& call);
void activate_run_service_action(BrowserWindow& window, const ActionCall& call);
void activate_open_file_location_in_tab(BrowserWindow& window, const ActionCall& call);
void activate_open_file_location_in_window(BrowserWindow& window, const ActionCall& call);
void activate_open_file_location_of(BrowserWindow& window, const ActionCall& call);
void activate_set_as_background(BrowserWindow& window, const ActionCall& call);
void activate_default_file_explorer(BrowserWindow& window, const ActionCall& call);
void activate_send_to(BrowserWindow& window, const ActionCall& call);
void activate_send_to_desktop(BrowserWindow& window, const ActionCall& call);
void activate_send_to_bluetooth(BrowserWindow& window, const ActionCall& call);
void activate_send_to_phone(BrowserWindow& window, const ActionCall& call);
void activate_open_with(BrowserWindow& window, const ActionCall& call);
void activate_change_app(BrowserWindow& window, const ActionCall& call);
void activate_open_with_of(BrowserWindow& window, const ActionCall& call);
void activate_open_in_terminal(BrowserWindow& window, const ActionCall& call);
void activate_open_in_terminal_of(BrowserWindow& window, const ActionCall& call);
void activate_open_terminal(BrowserWindow& window, const ActionCall& call);
void activate_open_terminal_here(BrowserWindow& window, const ActionCall& call);
void activate_compare_files(BrowserWindow& window, const ActionCall& call);
void activate_search_tool(BrowserWindow& window, const ActionCall& call);
void activate_open_in_editor(BrowserWindow& window, const ActionCall& call);
void activate_open_with_app(BrowserWindow& window, const ActionCall& call);
void activate_type_applications(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
