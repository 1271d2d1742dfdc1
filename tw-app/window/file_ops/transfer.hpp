// Copying and moving items into a folder as one job of the window: the plan is made on a
// worker, the entries without a conflict are transferred, the job's panel asks about the name
// conflicts, the rest follows the answers, and the outcome is recorded for undo and revealed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/app_context/file_operations.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-core/transfer/journal.hpp"
#include "tw-core/transfer/plan.hpp"
#include "tw-core/transfer/unfinished.hpp"

namespace tw {

// The file address of a path or URI, as the transfer engine takes it.
std::string item_uri(const std::string& address);

// What a transfer job works on, for the registry's overlap rule and the panel's caption.
JobScope transfer_scope(TransferMode mode, const std::vector<std::string>& items,
                        const std::optional<std::string>& destination);

// Leaves out, in order, every item whose folder is `folder` (items without a folder stay).
void drop_items_directly_in(std::vector<std::string>& items, const std::string& folder);
// The items a transfer works on: a move leaves out the items that lie directly in the
// destination; none when nothing is left to do.
std::optional<std::vector<std::string>> normalise_transfer_request(TransferMode mode, std::vector<std::string> items,
                                                                  const std::string& destination);

// The addresses players must let go of for a transfer: the items of a move, then with a
// destination the address each item would take there (as GIO names the destination's child of
// the item's name). An item that lies directly in the destination is left out of both.
std::vector<std::string> transfer_release_addresses(TransferMode mode, const std::vector<std::string>& items,
                                                    const std::string& destination);

using TransferFinished = std::function<void(BrowserWindow& window, const TransferOutcome& outcome)>;
// Runs once however the transfer ends (refused, failed, cancelled or done), with the window
// while it exists, else null.
using TransferEnded = std::function<void(BrowserWindow* window)>;

// What a transfer takes over from a run that was cut short: its journal, which it goes on
// writing, and the staging of the interrupted item, which the engine resumes into where it can.
struct ResumedTransfer {
  std::shared_ptr<TransferJournal> journal;
  std::optional<ResumePoint> point;
  // Set once the transfer has a plan to run: only then is a staging it did not take over stale.
  std::shared_ptr<bool> planned = std::make_shared<bool>(false);
};

// `reveal_items` are selected afterwards in place of the outcome's items; `remove_after_move`
// is a folder deleted once the transfer has handled every item without failing (a merge's
// emptied folder), its removal joined to the undo step. With `extraction_source` (the archive)
// the transfer puts an extraction's items in place: its job names the archive, it keeps no
// journal, and its undo removes the extracted items instead of moving them back.
void run_transfer_task(BrowserWindow& window, std::vector<std::string> items, std::string destination,
                         TransferMode mode, TransferFinished finished = {}, TransferEnded ended = {},
                         ResumedTransfer resumed = {}, std::optional<std::vector<std::string>> reveal_items = {},
                         std::optional<std::string> remove_after_move = {},
                         std::optional<std::string> extraction_source = {});

// Deletes the file or empty folder at the address through GIO on the main context; `done` gets
// the error, null on success.
void delete_location_async(const std::string& address, std::move_only_function<void(const GError*)> done);
// "The items were moved, but the folder {folder} could not be removed. {error}"
std::string folder_not_removed_text(BrowserWindow& window, const std::string& folder, const GError* error);

// The Remove from Recent command: the address leaves GTK's recent files (one that is not there
// counts as removed) and the home pages' Recent sections follow; a failure is toasted.
void remove_from_recent_task(BrowserWindow& window, const std::string& address);

// The journal of the window's context (of the window itself without one).
FileOperations& window_journal(BrowserWindow& window);

// The step with a record of each of its local created items as they are now, taken right
// after the operation made them.
[[nodiscard]] UndoStep with_local_made_items(UndoStep step);

// Records a made item (a new file, folder, archive or extraction) for undo and reveals it in
// the shown folder.
void finish_made_item(BrowserWindow& window, const std::string& uri, bool is_folder, bool rename = false);

// Selects the items in the active pane once its listing of `folder` shows them (a few seconds
// at most; the user's own input in the meantime wins).
// With `rename`, the one revealed item then gets the inline name editor in its cell.
void reveal_items(BrowserWindow& window, const std::string& folder, std::vector<std::string> items,
                  bool rename = false);
// At the next idle turn, the one selected item of the active pane gets the inline name editor
// (nothing when its cell is not shown or the selection is not one item).
void start_inline_rename_at_idle(BrowserWindow& window);

}  // namespace tw
