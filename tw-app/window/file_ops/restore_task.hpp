// Putting Recycle Bin items back as one job of the window: every item whose place is free goes
// back at once, then the job's panel asks about the taken names, folder by folder; items whose
// name was taken again meanwhile are looked at anew, four passes at most, and what is still
// taken after that stays in the bin and is reported.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"

namespace tw {

// Without a destination every item goes back to the folder it was deleted from; with one, into
// that folder under its former name.
void recycle_bin_restore_task(BrowserWindow& window, std::vector<std::string> items,
                              std::optional<std::string> destination = std::nullopt);
// Every item the Recycle Bin lists once the operation has begun goes back where it came from.
void restore_everything_task(BrowserWindow& window);

}  // namespace tw
