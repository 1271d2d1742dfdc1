// Folder size scans of a window: the chosen folders are counted one after another with the
// strip showing progress and a cancel button, and each result goes into the file items of
// every tab that lists the folder. Results last as long as the window; nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-core/sizes/size_count.hpp"

namespace tw {

class BrowserWindow;

using FolderSizeRecord = FolderSizeResult;

struct SizeScanFinished {
  std::uint64_t complete = 0;
  std::uint64_t partial = 0;
};
struct SizeScanCancelled {};
using SizeScanOutcome = std::variant<SizeScanFinished, SizeScanCancelled>;

// The folders among the active pane's selected items (or all its items), target addresses
// first, in list order.
[[nodiscard]] std::vector<std::string> folder_size_targets(BrowserWindow& window, bool selected_only);
// Starts a scan of the addresses, or refuses with a toast.
void start_folder_size_scan(BrowserWindow& window, const std::vector<std::string>& addresses);
// Cancels a running scan, or hides the strip of a finished one.
void cancel_folder_size_scan(BrowserWindow& window);
[[nodiscard]] bool folder_size_scan_running(BrowserWindow& window);
// The window goes: a pending scan is told to stop and its count cancelled, with nothing shown.
void stop_folder_size_scan(BrowserWindow& window);
// Enables "calculate-folder-size" and "calculate-folder-sizes" by the scan and the selection.
void update_size_scan_actions(BrowserWindow& window);
// Stores the record and writes it into every listed item of that folder.
void apply_folder_size(BrowserWindow& window, const std::string& address, const FolderSizeRecord& record);
// The same with no record: the folder's items show no size and the result is forgotten.
void write_folder_size(BrowserWindow& window, const std::string& address, const std::optional<FolderSizeRecord>& record);
// The stored record of a folder, given to items listed again.
[[nodiscard]] std::optional<FolderSizeRecord> stored_folder_size(BrowserWindow& window, const std::string& address);
// Gives every folder item of the store without a record the stored one.
void give_stored_folder_sizes(BrowserWindow& window, GListStore* store);

[[nodiscard]] std::string size_scan_progress_text(std::uint64_t index, std::uint64_t total, const std::string& name,
                                                  const SizeCount& count, bool cancel_requested);
[[nodiscard]] std::string size_scan_finished_text(const SizeScanOutcome& outcome);
// Why a calculate action is unavailable now, if it is one of them.
[[nodiscard]] std::optional<std::string> size_scan_unavailable_reason(BrowserWindow& window, std::string_view action);

}  // namespace tw
