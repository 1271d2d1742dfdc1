// Selection, organizer, pin, favourite and context-menu actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/actions/selection_ops.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"

namespace tw {

// The selection of the view the active pane shows; none while it shows no item view.
GtkSelectionModel* active_selection(BrowserWindow& window);
// Whether one of the active pane's selected items is at the address (as its menu names it).
bool selection_holds_address(BrowserWindow& window, std::string_view address);
// The addresses of the selected items of that view, in position order.
std::vector<std::string> selected_item_addresses(BrowserWindow& window);
// The same, with an item listed under Recent standing for the file it points to.
std::vector<std::string> selected_item_files(BrowserWindow& window);
// All, none or the complement of the active pane's selection.
void select_all_or_none(BrowserWindow& window, SelectMode mode);
// Makes the active pane's selection exactly the items whose names match the pattern.
void select_items_matching(BrowserWindow& window, std::string_view pattern);

// Pinning takes exactly one selected item, or one selected tile of the Home or This PC page.
void update_pin_selected_action(BrowserWindow& window);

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
