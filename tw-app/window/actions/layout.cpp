#include "tw-app/window/actions/layout.hpp"

namespace tw {

void activate_details_pane(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_preview_pane(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_details_pane_option(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_sidebar(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_split_view(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_full_screen(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_folder_tree(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_folder_tree_option(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_sidebar_icon_size(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_sidebar_show_all(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_hide_section(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_toggle_sidebar_section(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_toggle_computer(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_toggle_folder(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_show_section(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_hide_place(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_show_place(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_theme(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_text_size(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_reset_layout(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
