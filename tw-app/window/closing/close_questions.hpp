// The questions a window asks before it closes: several tabs, or file operations still running.
#pragma once

#include <string>

namespace tw {

class BrowserWindow;

// "confirmCloseTabs" is on, the user has not confirmed yet, and the window has several tabs.
[[nodiscard]] bool should_confirm_close(BrowserWindow& window);
[[nodiscard]] std::string close_all_tabs_message(std::size_t count);
// True when the close request stops for a question (asked now, or already open).
bool ask_before_closing_tabs(BrowserWindow& window);

// A visible modal window transient for this one (a question of an operation, a Properties sheet).
[[nodiscard]] bool has_blocking_transient_window(BrowserWindow& window);
// A question left over the window goes with it, as if dismissed.
void close_blocking_transient_windows(BrowserWindow& window);
// Nothing runs, the progress panel is empty and nothing modal is open over the window.
[[nodiscard]] bool operations_stopped(BrowserWindow& window);
// True when the close request stops for the running-operation question (asked now, or a
// question or a cancelled close already under way).
bool ask_before_closing_with_operations(BrowserWindow& window);
// Closes the window once its operations have stopped (true), else asks them to cancel again.
bool stop_operations_before_close(BrowserWindow& window);

}  // namespace tw
