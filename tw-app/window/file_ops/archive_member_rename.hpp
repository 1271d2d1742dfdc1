// Renaming a member of an archive shown as a folder: the archive is rewritten with the new
// name, and the folder shows again with the member selected.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace tw {

class BrowserWindow;

// `done` gets the member's new address, or the sentence of the failure.
void rename_in_archive(BrowserWindow& window, const std::string& member, const std::string& new_name,
                       std::function<void(std::expected<std::string, std::string>)> done);
// Reloads the active tab's location and selects `addresses` in it once listed (none: nothing
// is selected). A tab marked to rename after listing then opens the one item's name for editing.
void reload_active_tab_selecting(BrowserWindow& window, std::vector<std::string> addresses);

}  // namespace tw
