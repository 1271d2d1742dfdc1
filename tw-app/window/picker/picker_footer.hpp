// The picker window's footer: the name field, the file type list, the caller's extra choices
// and the accept and cancel buttons, kept right as the selection, the name and the type change.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tw-app/window/picker/picker_state.hpp"

namespace tw {

class FolderPane;

// Builds the footer into the window's picker bar and keeps its widgets in the state.
void build_picker_footer(BrowserWindow& window, PickerState& state);
// The accept button is sensitive only when an acceptance could succeed.
void update_picker_accept(BrowserWindow& window);
// The name field follows the selection.
void picker_take_selected_name(BrowserWindow& window);
// In a picker that takes one item, the item just added to the selection is kept alone.
void keep_single_selection(BrowserWindow& window, FolderPane& pane, unsigned position, unsigned count);
// Writes a name, hiding its extension in a save field as the panes do.
void set_picker_name(BrowserWindow& window, PickerState& state, const std::string& name);
void select_picker_name_stem(PickerState& state);
// A save name is shown again with or without its extension as the window now shows them.
void picker_extensions_changed(BrowserWindow& window);
void picker_type_changed(BrowserWindow& window);
// Every pane lists what the chosen file type shows.
void apply_picker_filter(BrowserWindow& window);
[[nodiscard]] bool picker_name_has_focus(BrowserWindow& window);
// After an in-window dialog closed over a picker that waits for a name accepted from its footer:
// the name field takes the focus with the name's stem selected. False elsewhere.
bool focus_picker_name_after_dialog(BrowserWindow& window);
// The caller's choices as the user left them, in the request's order.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> read_choice_answers(const PickerState& state);

}  // namespace tw
