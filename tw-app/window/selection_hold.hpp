// While a window empties several panes at once, its reactions to their selections wait; the
// last release reacts once to what the selections lost.
#pragma once

namespace tw {

class BrowserWindow;
class FolderPane;

void hold_selection_reactions(BrowserWindow& window);
void release_selection_reactions(BrowserWindow& window);
[[nodiscard]] bool selection_reactions_held(BrowserWindow& window);
// Every reaction to a change of the active pane's selection, at once.
void react_to_selection_change(BrowserWindow& window);
// A file chooser's part of it: one item kept where only one may be chosen (`position` and
// `count` are the change's), then the name field and the accept button brought up to date.
void react_to_chooser_selection(BrowserWindow& window, FolderPane& pane, unsigned position, unsigned count);

}  // namespace tw
