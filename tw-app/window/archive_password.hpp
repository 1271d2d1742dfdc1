// Archive passwords in a window: the prompt, and the passwords that worked, kept per window
// in memory only and overwritten with zeros whenever a copy is dropped.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tw-app/window/browser_window.hpp"

namespace tw {

// Overwrites the text's bytes before it is released.
void wipe_secret(std::string& secret);
void wipe_secret(std::optional<std::string>& secret);

void remember_archive_password(BrowserWindow& window, const std::string& archive, std::string password);
[[nodiscard]] std::optional<std::string> remembered_archive_password(BrowserWindow& window, const std::string& archive);
[[nodiscard]] bool is_remembered_archive_password(BrowserWindow& window, const std::string& archive,
                                                  std::string_view password);
void forget_archive_password(BrowserWindow& window, const std::string& archive);
void forget_all_archive_passwords(BrowserWindow& window);

// "“{name}” is password protected. Enter the password below."
[[nodiscard]] std::string password_prompt_text(std::string_view name);
// Shows the prompt; `done` gets the typed password, or none when the user did not confirm.
void ask_archive_password(BrowserWindow& window, std::string_view name, bool incorrect,
                          std::function<void(std::optional<std::string>)> done);

}  // namespace tw
