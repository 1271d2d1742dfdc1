#include "tw-app/window/actions/view.hpp"

namespace tw {

void activate_compact_density(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_item_check_boxes(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_view(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_hidden(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_file_name_extensions(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_show_sort_menu(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_show_view_menu(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
