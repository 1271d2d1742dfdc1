// Deleting items: the Delete command sends what can go to the Recycle Bin there and deletes the
// rest permanently, the permanent delete deletes everything for good, each asking first when
// the preferences want a question; and emptying the Recycle Bin. Every permanent delete asks
// inside its own task, whatever started it: a menu, a key or another program on the session bus.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/ops/delete_plan.hpp"

namespace tw {

// With Shift held the item is deleted permanently, else it goes through the Delete command.
// Items of the Recycle Bin can only go for good.
void trash_item_task(BrowserWindow& window, std::string address, bool shift_held);
void trash_items_task(BrowserWindow& window, std::vector<std::string> addresses, bool shift_held);

// The Delete command: plans which items can go to the Recycle Bin (an item on a removable drive
// goes for good while `deleteRemovablePermanently` is on), asks as `confirmTrash` and
// `confirmDelete` want, recycles, and then deletes the rest, but only when the recycling ran to
// its end. `ended` runs once the command is over, whatever the outcome (also when refused).
void delete_items_task(BrowserWindow& window, std::vector<std::string> addresses,
                       std::function<void()> ended = {});
// Runs a plan: the recycle part first, the permanent part only once the recycling ran to its
// end, so that a stopped or failed recycling never goes on to delete anything for good.
void run_delete_plan(BrowserWindow& window, DeletePlan plan, std::function<void()> ended = {});
// The permanent delete of items, after the question `confirmDelete` asks for; `select_after`
// is selected once they are gone.
void delete_permanently_items_task(BrowserWindow& window, std::vector<std::string> addresses,
                                   std::optional<std::string> select_after = std::nullopt);
void delete_location_permanently_task(BrowserWindow& window, std::string address);
// Where the selection goes once the selected positions are deleted: the first unselected item
// after the last selected one, else the nearest unselected one before it; none when all go.
[[nodiscard]] std::optional<guint> position_after_delete(std::span<const guint> selected, guint count);
// The active pane's item at that position.
[[nodiscard]] std::optional<std::string> selection_after_delete(BrowserWindow& window);
void empty_recycle_bin_task(BrowserWindow& window);
// The whole items of the Recycle Bin (blocking: for workers).
std::expected<std::vector<std::string>, FileOpError> recycle_bin_items(GCancellable* cancellable);
// Lists the bin on a worker, then hands a non-empty list to `then` while the window exists.
void with_recycle_bin_items(BrowserWindow& window,
                            std::move_only_function<void(BrowserWindow&, std::vector<std::string>)> then);

// The items of a delete request, named by their addresses' base names.
std::vector<DeleteItem> delete_request_items(const std::vector<std::string>& uris);
// The permanent-delete question, always asked; `answered` gets whether to go on.
void ask_permanent_delete(BrowserWindow& window, std::vector<std::string> uris,
                          std::move_only_function<void(BrowserWindow&, bool)> answered);
// The permanent-delete question, asked only when `confirmDelete` is on; `answered` gets whether
// to go on (a window gone answers no).
void confirm_permanent_delete(BrowserWindow& window, std::vector<std::string> uris,
                              std::move_only_function<void(BrowserWindow&, bool)> answered);

// The message box of every delete question: "Yes" (the default, y) and "No" (n).
TwDialog* delete_question_dialog(BrowserWindow& window, const DeleteQuestion& question);
// The card that shows the one item a question is about: its name and, for a regular file, its
// type (as the list names it), size and date, beside its picture at 48 pixels; without `info`
// or the address only the name.
GtkWidget* delete_item_card(std::string_view name, GFileInfo* info, std::string_view uri = {});

}  // namespace tw
