// The item commands of the window that act on the selection or one named item: duplicate,
// restore from the Recycle Bin and links.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"

namespace tw {

// A new name that is unchanged, or that the name check refuses: the refusal, or none.
std::optional<std::string> refused_new_name(const std::string& old_name, const std::string& new_name);

void duplicate_items_task(BrowserWindow& window);
// Copies of `items` beside themselves under numbered names, as the window's one operation;
// `folder` is the items' own folder that a drop names (none for the command).
void duplicate_items_task(BrowserWindow& window, std::vector<std::string> items, std::optional<std::string> folder);
void restore_action_task(BrowserWindow& window);
// Restores items of the Recycle Bin into `destination` rather than their original places.
void restore_drop_task(BrowserWindow& window, std::vector<std::string> items, std::string destination);
void restore_all_action_task(BrowserWindow& window);
// Links to the selected items in the shown folder; when the folder takes no new items, after a
// question, on the desktop.
void create_shortcut_task(BrowserWindow& window);
// The user's Desktop folder among the known folders, if one is known.
std::optional<std::string> desktop_folder(BrowserWindow& window);
// Links to the selected items on the Desktop; nothing without a selection or a Desktop folder.
void send_to_desktop_task(BrowserWindow& window);
// Shortcuts to the items in the destination as one operation of the window, named as the
// window's shortcut naming says, recorded for undo and shown.
void send_to_links_task(BrowserWindow& window, std::vector<std::string> items, std::string destination);
// Copies the selected items into the destination folder (a Send to entry); refused with a
// sentence for items that cannot be copied from here and for folders that take no new items.
void send_to_folder_task(BrowserWindow& window, const std::string& destination);
// The Create Shortcut wizard: the item's location, then the shortcut's name; the link goes into
// the folder shown when it opened.
void create_shortcut_wizard(BrowserWindow& window);

}  // namespace tw
