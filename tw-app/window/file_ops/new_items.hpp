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
#include "tw-app/window/menu_item.hpp"
#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/new_items/new_names.hpp"

namespace tw {

// The bytes a new file of the kind starts with (the OpenDocument kinds are small archives).
std::vector<std::uint8_t> new_item_content(NewItemKind kind);
std::string new_item_file_name(NewItemKind kind);
std::string new_item_caption(NewItemKind kind);

struct BuiltinTemplateFile {
  std::string file_name;
  std::string content;
};
BuiltinTemplateFile builtin_template(BuiltinTemplate kind);

// Writes a new file in the folder under the first free name numbered from `name`; its URI.
std::expected<std::string, FileOpError> create_new_file(const std::string& folder_uri, std::string_view name,
                                                        std::span<const std::uint8_t> content,
                                                        GCancellable* cancellable);
// Reads a user template: a regular file (no link, device or pipe), 16 MiB at most.
std::expected<std::vector<std::uint8_t>, FileOpError> read_user_template(const std::string& path,
                                                                         GCancellable* cancellable);

// The user's templates: regular files of the templates folder and its sub-folders three levels
// deep, at most 100, as "/"-separated paths inside the folder, sorted. Links are not followed.
std::vector<std::string> list_templates(const std::string& folder, GCancellable* cancellable);
// The menu of those templates: files first, then one submenu per sub-folder; each activates
// "new-from-user-template" with "user:" and the template's path.
std::vector<MenuItem> template_submenu(const std::vector<std::string>& templates, std::string_view prefix = {});
// The list the window last read (empty before the first reading), and a new reading in the
// background for next time.
const std::vector<std::string>& known_templates(BrowserWindow& window);
void refresh_template_list(BrowserWindow& window);

void new_folder_task(BrowserWindow& window);
void new_document_task(BrowserWindow& window, NewItemKind kind);
// `template_path` is the checked path of a user template, empty for a built-in one.
void new_from_template_task(BrowserWindow& window, TemplateChoice choice, std::string template_path);
void new_items_task(BrowserWindow& window);

}  // namespace tw
