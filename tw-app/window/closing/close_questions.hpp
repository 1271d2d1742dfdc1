// The question a window asks before it closes several tabs.
#pragma once

#include <string>

namespace tw {

class BrowserWindow;

// "confirmCloseTabs" is on, the user has not confirmed yet, and the window has several tabs.
[[nodiscard]] bool should_confirm_close(BrowserWindow& window);
[[nodiscard]] std::string close_all_tabs_message(std::size_t count);
// True when the close request stops for a question (asked now, or already open).
bool ask_before_closing_tabs(BrowserWindow& window);

}  // namespace tw
