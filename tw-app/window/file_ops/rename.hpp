// The Rename command of a browser window: in place when the item's cell is on screen, else in
// the Rename dialog; several selected items get numbered names; and what follows a rename
// (undo step, recent files, stored locations, the item shown).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/entry/entry.hpp"
#include "tw-core/ops/rename.hpp"

namespace tw {

class BrowserWindow;

// Whether the dialog selects the name without its extension: not for folders or for names
// the listing keeps whole.
[[nodiscard]] bool select_stem(const Entry& entry);
// Characters before the last dot; the whole name when there is none or it comes first.
[[nodiscard]] int stem_length(std::string_view name);

// The Rename command (F2, the slow second click, Tab in the inline editor).
void rename_item_task(BrowserWindow& window);
// Renames the folder at `address` through the dialog (the home page's card, "rename-folder").
void query_rename_target(BrowserWindow& window, std::string address);
// The Rename dialog for one item; `done` gets the outcome, or none when the user closed it.
void rename_dialog(BrowserWindow& window, Entry entry, std::function<void(std::optional<RenameOutcome>)> done);

// Bounds of `cell` overlap the view (a cell not yet laid out counts as visible).
[[nodiscard]] bool cell_is_visible(GtkWidget* cell, GtkWidget* view);
// The cell of the active view showing `position`, scrolled to; none when it cannot be seen.
void visible_cell_for_rename(BrowserWindow& window, guint position, std::function<void(GtkWidget* cell)> done);

// Renames the item to `new_name` behind the window's write hold, asking about a taken name;
// the outcome is finished as every rename is, a failure goes to the toast.
void rename_item_to(BrowserWindow& window, const std::string& uri, const std::string& new_name);
// Renames on GLib's worker pool, once the media players let go of the item (`release_with_timeout`
// for the roads that wait inside a running operation); the fault text when the worker ends
// without a result.
void run_rename_worker(std::string address, std::string new_name, const OperationContext& context,
                       std::function<void(std::expected<RenameOutcome, FileOpError>)> done,
                       bool release_with_timeout = false);

// What `address` becomes when the item at `old_uri` is renamed to `new_uri`, or none when it
// is not that item or inside it.
[[nodiscard]] std::optional<std::string> address_after_rename(std::string_view address, std::string_view old_uri,
                                                              std::string_view new_uri);
// The undo step, the recent-files entries and the stored locations follow the rename.
void apply_rename(BrowserWindow& window, const RenameOutcome& outcome);
// Records a finished rename's step in the window's undo journal.
void record_undo_step(BrowserWindow& window, const UndoStep& step);
// apply_rename, then the renamed item is selected and shown.
void finish_rename(BrowserWindow& window, const RenameOutcome& outcome);
// apply_rename, then the active pane's selection is shown again, the renamed item under its
// new address.
void finish_rename_keeping_selection(BrowserWindow& window, const RenameOutcome& outcome);
// apply_rename, then `address` (the next item to rename) is shown and named next instead of
// the renamed item.
void finish_rename_and_reveal(BrowserWindow& window, const RenameOutcome& outcome, const std::string& address);

}  // namespace tw
