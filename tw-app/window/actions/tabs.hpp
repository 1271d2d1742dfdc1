// Tab and window actions, and moving tabs between windows.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"
#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {

// Tab commands; each refuses a tab that is moving to another window with a toast.
// Closing the last tab closes the window through its own close checks.
void close_tab(BrowserWindow& window, TabId id);
void reopen_closed_tab(BrowserWindow& window, std::size_t index);
void duplicate_tab(BrowserWindow& window, TabId id);
void close_other_tabs(BrowserWindow& window, TabId id);
void close_tabs_to_the_right(BrowserWindow& window, TabId id);
// 0 is the last tab; 1 to the number of tabs counts from the first.
void show_tab_number(BrowserWindow& window, std::uint32_t number);
// While an application update runs or waits for its restart no further window opens: shows why
// in the window's toast and answers true.
bool refuse_another_window(BrowserWindow& window);
// The windows menu of the window's title bar offers its recently closed tabs again.
void list_closed_tabs_in_window_menu(BrowserWindow& window);

void activate_new_tab(BrowserWindow& window, const ActionCall& call);
void activate_close_tab(BrowserWindow& window, const ActionCall& call);
void activate_next_tab(BrowserWindow& window, const ActionCall& call);
void activate_previous_tab(BrowserWindow& window, const ActionCall& call);
void activate_close_window(BrowserWindow& window, const ActionCall& call);
void activate_select_tab(BrowserWindow& window, const ActionCall& call);
void activate_close_tab_by_id(BrowserWindow& window, const ActionCall& call);
void activate_show_tab_number(BrowserWindow& window, const ActionCall& call);
void activate_close_other_tabs(BrowserWindow& window, const ActionCall& call);
void activate_duplicate_tab(BrowserWindow& window, const ActionCall& call);
void activate_close_tabs_to_the_right(BrowserWindow& window, const ActionCall& call);
void activate_reopen_closed_tab(BrowserWindow& window, const ActionCall& call);
void activate_restore_closed_tab(BrowserWindow& window, const ActionCall& call);
void activate_open_selection_in_tabs(BrowserWindow& window, const ActionCall& call);
void activate_open_tab(BrowserWindow& window, const ActionCall& call);
void activate_open_tab_background(BrowserWindow& window, const ActionCall& call);
void activate_open_window(BrowserWindow& window, const ActionCall& call);
void activate_open_windows(BrowserWindow& window, const ActionCall& call);
void activate_move_tab_to_new_window(BrowserWindow& window, const ActionCall& call);
void activate_move_tab_to_window(BrowserWindow& window, const ActionCall& call);
void activate_save_tab_session(BrowserWindow& window, const ActionCall& call);
void activate_open_tab_session(BrowserWindow& window, const ActionCall& call);
void activate_manage_tab_sessions(BrowserWindow& window, const ActionCall& call);
void activate_move_tab_into_window(BrowserWindow& window, const ActionCall& call);
void activate_drop_choice(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
