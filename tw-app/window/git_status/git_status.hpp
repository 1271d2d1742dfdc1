// The window side of Git status: per tab, a run of `git` after each completed listing of a
// local folder in a work tree, its result kept in the tab while the address still matches,
// and the kinds written into the tab's items, the Git column offered and the status bar told.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {

class BrowserWindow;
struct GitFolderReport;

// The local folder for which a report is wanted, when the preference is on.
[[nodiscard]] std::optional<std::string> git_status_folder(std::string_view address, bool wanted);

// Starts a run for the tab's current address, or clears its Git state.
void refresh_git_status(BrowserWindow& window, TabId id);
// Stores a finished run's report while the tab still shows that address at that generation.
void apply_git_report(BrowserWindow& window, TabId id, std::uint64_t generation, const std::string& address,
                      std::optional<GitFolderReport> report);
// Writes the tab's report into its items (none when it was made for another address).
void refresh_git_badges(BrowserWindow& window, TabId id);
// The visible pane's column, the status bar and a run where the address is new.
void sync_git_status(BrowserWindow& window);
// After "showGitStatus" was turned off: every tab forgets its report and its items their kinds.
void clear_all_git_status(BrowserWindow& window);

}  // namespace tw
