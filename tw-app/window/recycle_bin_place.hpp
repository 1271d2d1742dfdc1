// The recycle bin's item count as the window shows it: one recount at a time on a worker, with
// one more pass for any requests that arrive meanwhile; the sidebar's Recycle Bin row follows.
#pragma once

#include <cstdint>

namespace tw {

class BrowserWindow;

// Starts a recount, or marks one more pass when one runs.
void refresh_recycle_bin_place(BrowserWindow& window);
// The count last shown (0 before the first recount and for a bin that cannot be listed).
std::uint32_t recycle_bin_count(BrowserWindow& window);
// Recounts finished so far, and whether one runs now.
unsigned recycle_bin_recounts(BrowserWindow& window);
bool recycle_bin_recount_running(BrowserWindow& window);

}  // namespace tw
