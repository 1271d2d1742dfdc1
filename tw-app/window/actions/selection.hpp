// Selection, organizer, pin, favourite and context-menu actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

void activate_select_all(BrowserWindow& window, const ActionCall& call);
void activate_select_none(BrowserWindow& window, const ActionCall& call);
void activate_invert_selection(BrowserWindow& window, const ActionCall& call);
void activate_select_matching(BrowserWindow& window, const ActionCall& call);
void activate_organize_folder(BrowserWindow& window, const ActionCall& call);
void activate_dismiss_organizer_suggestion(BrowserWindow& window, const ActionCall& call);
void activate_pin_selected(BrowserWindow& window, const ActionCall& call);
void activate_pin_folder(BrowserWindow& window, const ActionCall& call);
void activate_pin_location(BrowserWindow& window, const ActionCall& call);
void activate_context_menu(BrowserWindow& window, const ActionCall& call);
void activate_show_more_options(BrowserWindow& window, const ActionCall& call);
void activate_sidebar_more_options(BrowserWindow& window, const ActionCall& call);
void activate_place_more_options(BrowserWindow& window, const ActionCall& call);
void activate_unpin(BrowserWindow& window, const ActionCall& call);
void activate_add_place(BrowserWindow& window, const ActionCall& call);
void activate_edit_pin(BrowserWindow& window, const ActionCall& call);
void activate_add_to_favorites(BrowserWindow& window, const ActionCall& call);
void activate_remove_from_favorites(BrowserWindow& window, const ActionCall& call);
void activate_remove_from_recent(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
