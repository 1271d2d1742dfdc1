// The user's own service actions, saved as service menus the catalogue then reads like any other.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/service_actions/catalogue.hpp"

namespace tw {

// The "Show for" choice of the Add action dialog, by its index there.
enum class UserActionShowFor : std::uint8_t { FilesAndFolders = 0, Files = 1, Folders = 2 };

// One argument written for an Exec line; nothing when the text is not UTF-8.
[[nodiscard]] std::optional<std::string> quote_exec_argument(std::string_view text);

// The file-name stem of an action's name.
[[nodiscard]] std::string user_action_file_stem(std::string_view name);

// "The action could not be saved: {error}" with the system's text for `errno_value`.
[[nodiscard]] std::string action_save_failure_text(int errno_value);

// Writes a new service menu into `folder` (never over an existing file) and gives its action,
// or one translated message.
[[nodiscard]] std::expected<ServiceAction, std::string> save_user_action(const std::string& folder,
                                                                         std::string_view name,
                                                                         std::string_view command,
                                                                         UserActionShowFor show_for);

// The same on a worker thread; `done` runs on the calling thread's context.
void save_user_action_task(std::string folder, std::string name, std::string command, UserActionShowFor show_for,
                           std::function<void(std::expected<ServiceAction, std::string>)> done);

}  // namespace tw
