// What the window shows now and how the shown tab changes: the view a tab had is remembered
// when it is left and given back when it is shown again.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "tw-core/session/tab/window_tabs.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

[[nodiscard]] std::optional<std::string> active_address(const BrowserWindow& window);
// The pane of the slot the tab holds on its side, or null when it holds none.
[[nodiscard]] TwFolderPane* tab_slot_pane(BrowserWindow& window, const TabState& tab);
// Stores what the active pane shows (selection, scroll) into the active tab before it is left.
// A tab whose list has not arrived keeps what waits for it.
void remember_view_state(BrowserWindow& window);
// Shows the tab record's current entry in its side's pane, with the tab's split or without one; the
// focus moves there unless `keep_focus`.
void enter_history_entry(BrowserWindow& window, TabId id, bool keep_focus);
// Makes a tab of the list active and shows it; an active or unknown id changes nothing.
void select_tab(BrowserWindow& window, TabId id);
// The tab after or before the active one, wrapping around.
void next_tab(BrowserWindow& window);
void previous_tab(BrowserWindow& window);
// Takes the tab out of the window; the tab the list chooses next is shown, and the window
// closes with its last tab.
void remove_window_tab(BrowserWindow& window, TabId id);
// Closes the window, also by its last tab, unless an update is being installed: then the
// window stays and says why.
void request_close(BrowserWindow& window);
// The tab went to another window (`target`, or none when it went nowhere the window knows): it
// is removed, or with the window's last tab the window closes, handing its Properties windows
// to the target first so that they stay open.
void move_tab_out(BrowserWindow& window, TabId id, GtkWindow* target);

}  // namespace tw
