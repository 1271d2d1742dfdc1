// Members of an archive folder taken out as ordinary files, for a drag or for the clipboard: they
// are extracted into a private folder of copies, asking for the archive's password when needed,
// and the copies' addresses go where the members could not.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/archive/copy_out/copy_out.hpp"

namespace tw {

class BrowserWindow;

// The members behind "tw-zip:" addresses; none when any address is not inside an archive.
[[nodiscard]] std::optional<std::vector<ArchiveMemberRef>> archive_members_of(const std::vector<std::string>& uris);

// Takes the members out as one job of the window; `done` gets the copies, a failure text or
// cancelled once, on the main thread (the failure "The copies could not be made." when the
// window went away in between).
void prepare_drag_copies(BrowserWindow& window, std::vector<ArchiveMemberRef> members,
                         std::move_only_function<void(CopyOutResult)> done);

// The Copy command on members: the copies go on the clipboard as copied items, unless the
// clipboard changed while they were made; failures go to the toast.
void copy_archive_items_task(BrowserWindow& window, std::vector<ArchiveMemberRef> members);

// "{error}\n\nThe archive is unchanged. Existing files were not overwritten."
[[nodiscard]] std::string copy_out_failure_text(const std::string& error);

}  // namespace tw
