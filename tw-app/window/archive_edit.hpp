// Running a change of a shown local archive as a job of the window: the panel row, the failure
// dialog, the note about a previous copy left behind, and the pane that shows the archive
// listed again.
// Hook: the remove, rename, new-folder and add commands of archive folders call this once they
// are wired to the window's item commands.
#pragma once

#include <functional>
#include <string>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/archive/edit/edit.hpp"

namespace tw {

// `archive` is the archive file's address; `done` runs after a success.
void edit_archive_and_report(BrowserWindow& window, std::string archive, ArchiveEdit edit,
                             std::function<void(BrowserWindow&, const ArchiveEditOutcome&)> done = {});

}  // namespace tw
