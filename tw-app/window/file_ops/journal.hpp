// Undo and redo of the latest file operation: the entry is taken off the context's journal,
// the questions an undo may need are asked (replaced files, items that can only be deleted
// for good, copies changed since), the step runs as a job of the window, and its reverse goes
// on the other side; a declined, refused or failed step goes back where it was.
#pragma once

#include <string>
#include <vector>

#include "tw-app/app_context/file_operations.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

void journal_undo_task(BrowserWindow& window, JournalDirection direction);
// The question's text for the labels of the copies that may have changed (none: empty).
[[nodiscard]] std::string changed_copies_question(const std::vector<std::string>& labels);
// What undo says about the files a step replaced: one by its name, several by their count.
[[nodiscard]] std::string replaced_files_text(const std::vector<std::string>& lost);

}  // namespace tw
