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

}  // namespace tw
