#include "tw-app/window/actions/apps.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/colour_tags/colour_tags.hpp"

namespace tw {

void update_open_with_actions(BrowserWindow& window, std::size_t selected_count) {
  const bool enabled = selected_count <= 1;
  for (WindowAction action : {WindowAction::OpenWith, WindowAction::OpenInTerminal, WindowAction::OpenInEditor,
                              WindowAction::OpenWithApp})
    window.set_action_enabled(action, enabled);
}

void activate_default_file_explorer(BrowserWindow& window, const ActionCall&) { window.show_settings(); }

void activate_share(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_file_location(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_show_target(BrowserWindow& window, const ActionCall&) { show_link_target(window); }
void activate_open_as_administrator(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_manage_service_actions(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_run_service_action(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_file_location_in_tab(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_file_location_in_window(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_file_location_of(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_set_as_background(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_send_to(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_send_to_desktop(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_send_to_bluetooth(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_send_to_phone(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_with(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_change_app(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_with_of(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_in_terminal(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_in_terminal_of(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_terminal(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_terminal_here(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_compare_files(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_search_tool(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_in_editor(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_with_app(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_type_applications(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
