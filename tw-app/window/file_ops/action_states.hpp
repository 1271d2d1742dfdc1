// The file actions follow the file-command state: each command enables its actions, and every
// input of the state (the active selection and listing, the clipboard, the undo journal, the
// active pane, the location, the search text, the jobs) asks for an update. A burst of inputs
// (a rubber-band drag, a listing that arrives in pieces) costs one update on the main loop.
// The tasks still ask FileCommandState::allows when they start: the state may have moved on.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/file_ops/availability.hpp"

namespace tw {

class BrowserWindow;

// The window actions a command enables.
[[nodiscard]] std::span<const WindowAction> command_actions(FileCommand command);
// The Send to family and Create shortcut act on a selection: enabled exactly while there is one.
void update_send_to_actions(BrowserWindow& window, bool has_targets);
// The delete button's label: "Delete permanently" in the recycle bin root, else "Delete".
[[nodiscard]] std::string delete_command_label(BrowserWindow& window);

// Connects the inputs that change without a call of the window (clipboard, journal, the panes'
// views and the active selection), then updates once. Once, when the window is built.
void watch_action_state_inputs(BrowserWindow& window);
// Disconnects them and drops a pending update (dispose).
void stop_action_state_inputs(BrowserWindow& window);
// How many updates ran (a burst of inputs counts one).
[[nodiscard]] unsigned action_state_updates(BrowserWindow& window);

}  // namespace tw
