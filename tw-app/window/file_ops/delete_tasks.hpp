// Deleting and trashing items that an action names by address, and emptying the recycle bin.
// Every permanent delete asks first, inside its own task, whatever started it: a menu, a key or
// another program on the session bus.
// Hook: the file operation commands will own these tasks and run them as jobs with progress
// rows and undo records; this least form asks, then works on GLib's worker pool.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/gio_node/file_op_error.hpp"

namespace tw {

// With Shift held the item is deleted permanently (after the question), else it goes to the
// recycle bin.
void trash_item_task(BrowserWindow& window, std::string address, bool shift_held);
void delete_item_task(BrowserWindow& window, std::string address);
// The same for several items (the selection): one question for all of them.
void trash_items_task(BrowserWindow& window, std::vector<std::string> addresses, bool shift_held);
void delete_items_task(BrowserWindow& window, std::vector<std::string> addresses);
void empty_recycle_bin_task(BrowserWindow& window);
// The whole items of the Recycle Bin (blocking: for workers).
std::expected<std::vector<std::string>, FileOpError> recycle_bin_items(GCancellable* cancellable);
// Lists the bin on a worker, then hands a non-empty list to `then` while the window exists.
void with_recycle_bin_items(BrowserWindow& window,
                            std::move_only_function<void(BrowserWindow&, std::vector<std::string>)> then);

// The question of a permanent delete: title and message by item kind (file, folder, several).
struct DeleteQuestion {
  std::string title;
  std::string message;
};
DeleteQuestion permanent_delete_question(int kind, std::size_t count);

}  // namespace tw
