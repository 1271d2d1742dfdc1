// Running a change of a shown local archive as a job of the window: the panel row, the failure
// dialog, the note about a previous copy left behind, and the pane that shows the archive
// listed again; and the commands that remove members and make folders in a shown archive.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/archive/edit/edit.hpp"
#include "tw-core/archive/zip_location.hpp"

namespace tw {

// Runs the edit as the window's archive job, its row captioned "Updating the archive…"; `done`
// gets nothing when the job did not start (the start check has said why), else its result.
using EditRunDone = std::move_only_function<void(BrowserWindow&, std::optional<ArchiveEditResult>)>;
void run_archive_edit(BrowserWindow& window, std::string archive, ArchiveEdit operation, EditRunDone done);
// `archive` is the archive file's address; a failure is shown in a dialog (the other panes that
// show the archive list it again), and `done` runs after a success.
// After a change of the archive folder `folder`: the previous copy left behind is said, the
// active pane lists the folder again with the changed members selected when it still shows it,
// and the other panes that show the archive list it again.
void refresh_after_archive_edit(BrowserWindow& window, const ZipLocation& folder, const ArchiveEditOutcome& outcome);
// Every pane but the active one whose address lies inside `archive` lists it again.
void reload_other_archive_panes(BrowserWindow& window, const std::string& archive);
void edit_archive_and_report(BrowserWindow& window, std::string archive, ArchiveEdit edit,
                             std::function<void(BrowserWindow&, const ArchiveEditOutcome&)> done = {});

// A folder inside a local archive that may be changed.
[[nodiscard]] bool archive_folder_accepts_changes(std::string_view location);
// The folder the window shows, when it is such a folder.
[[nodiscard]] std::optional<ZipLocation> editable_archive_folder(BrowserWindow& window);

// The member paths of the addresses that lie in the shown folder's archive, in their order.
[[nodiscard]] std::vector<std::string> archive_members_of_selection(const std::vector<std::string>& addresses,
                                                                    const ZipLocation& shown);
// "New folder", else "New folder (2)", "New folder (3)" …: the first that no listed name
// equals, case ignored.
[[nodiscard]] std::string free_folder_name(std::string_view base, const std::vector<std::string>& names);

// Asks, then removes the selected members from the archive.
void remove_from_archive(BrowserWindow& window, const ZipLocation& shown);
// Adds local items into the archive folder at `destination` (a "tw-zip:" address), each under
// its own name; nothing when that folder does not take changes.
void add_to_archive(BrowserWindow& window, std::vector<std::string> items, const std::string& destination);
// Makes a new folder of a free name in the shown archive folder.
void new_folder_in_archive(BrowserWindow& window, const ZipLocation& shown);

}  // namespace tw
