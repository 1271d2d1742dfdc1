// Which of the window's six archive actions can run now, and the sentence that says why not.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-core/archive/progress.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

class BrowserWindow;

// Extract all, extract here, then the four compress actions, each with its refusal or none.
using ArchiveActionStates = std::array<std::pair<WindowAction, std::optional<std::string>>, 6>;

[[nodiscard]] ArchiveActionStates archive_action_states(BrowserWindow& window);
// The same for the selected item addresses the caller has read already.
[[nodiscard]] ArchiveActionStates archive_action_states(BrowserWindow& window, std::span<const std::string> selected);
// Enables or disables the six actions by their refusals.
void update_archive_action_states(BrowserWindow& window, std::span<const std::string> selected);
// The start check of every archive job of the window: when the window is busy (a file operation,
// a job, a pending action in its panel, a drive being formatted), says why in the toast and
// gives false.
[[nodiscard]] bool may_start_archive_job(BrowserWindow& window);
// Whether new items may be written into the location: not inside an archive, on a landing page
// or on an SMB server without a share, and allowed by the write guard the job would carry.
[[nodiscard]] bool destination_accepts_files(std::string_view address, const OperationContext::WriteGuard& guard);
// The snapshot folders the window knows now: the user's sources and those found this run.
[[nodiscard]] std::vector<std::string> window_snapshot_sources(BrowserWindow& window);
// The job's write guard (nothing is written into Previous versions) as the archive jobs take
// it; empty when the job has none.
[[nodiscard]] ArchiveWriteGuard archive_write_guard(const OperationContext& context);
// Shows the command bar's "Extract all" exactly while the window has an archive to extract.
void sync_extract_command(BrowserWindow& window);

}  // namespace tw
