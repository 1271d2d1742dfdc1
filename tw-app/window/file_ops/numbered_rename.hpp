// Several items renamed from the window: the numbered rename of the Rename command and the
// inline editor ("Report (1).txt" ...), and the batch rename of "Rename items" ("Photo 001" ...).
// Both run as one operation of the window with one undo step.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/ops/batch_rename.hpp"
#include "tw-core/ops/numbered_rename.hpp"

namespace tw {

class BrowserWindow;

// The request for the selection, named after `typed`, as edited on `edited`.
[[nodiscard]] NumberedRenameRequest numbered_rename_request(const std::vector<Entry>& selection, std::string typed,
                                                            const Entry& edited);
// The first item whose numbered name (from `first`) changes its extension, with that name.
[[nodiscard]] std::optional<std::pair<NumberedRenameItem, std::string>> first_numbered_extension_change(
    const std::vector<NumberedRenameItem>& items, std::string_view base, std::uint64_t first);
// At most one extension question for the whole request; `done(true)` goes ahead.
void confirm_numbered_extension_change(BrowserWindow& window, const NumberedRenameRequest& request,
                                       std::function<void(bool)> done);
void numbered_rename_task(BrowserWindow& window, NumberedRenameRequest request);
// Renames as one operation of the window: "Renaming items…", one undo step, the renamed items
// shown, failures reported.
void run_rename_operation(BrowserWindow& window, std::vector<std::string> items,
                          std::move_only_function<std::expected<RenameRunReport, FileOpError>(OperationContext&)> work);

// "Rename items": a "#" pattern and a start number for the selected items.
void batch_rename_dialog(BrowserWindow& window);
// Selects the entry's text up to its first "#", or all of it.
void select_before_hash(GtkEditable* entry);

}  // namespace tw
