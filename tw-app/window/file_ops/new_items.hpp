// New items in the shown folder: a folder, files of the built-in kinds, files from templates,
// and a new folder that receives the selection. Each runs as a job of the window under the
// first free numbered name, never replacing anything, and is recorded for undo and revealed.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/actions/action_params.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/new_items/new_names.hpp"
#include "tw-core/new_items/templates.hpp"

namespace tw {

// Gives every open item menu of the window's panes the new New entries, leaving an equal one be.
void refresh_new_menus(BrowserWindow& window, const std::vector<MenuItem>& created);

// The menu of those templates: files first, then one submenu per sub-folder; each activates
// "new-from-user-template" with "user:" and the template's path.
std::vector<MenuItem> template_submenu(const TemplateList& templates, std::string_view prefix = {});
// The list the window last read (empty before the first reading), and a new reading in the
// background for next time.
const TemplateList& known_templates(BrowserWindow& window);
void template_menu_refresh_task(BrowserWindow& window);

void new_folder_task(BrowserWindow& window);
void new_document_task(BrowserWindow& window, NewItemKind kind);
// `template_path` is the checked path of a user template in `templates_folder`, empty for a
// built-in one.
void new_from_template_task(BrowserWindow& window, TemplateChoice choice, std::string template_path,
                            const std::string& templates_folder = {});
void new_items_task(BrowserWindow& window);

// The folder, then each item's parent, without trailing slashes, each once.
std::vector<std::string> changed_parent_folders(const std::string& folder, const std::vector<std::string>& items);
// True while the user has not typed, clicked or scrolled in the window since `input`, the window
// is active and unblocked, no folder search is typed, and `pane` is still active on `folder`.
bool may_reveal_new_item(BrowserWindow& window, std::uint64_t input, TwFolderPane* pane, const std::string& folder);
// Reloads every pane of the window that lists `folder` (a trailing slash not counting).
void reload_panes_showing(BrowserWindow& window, const std::string& folder);

}  // namespace tw
