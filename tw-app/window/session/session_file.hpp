// Saving the session of the browser windows: which windows count, the records of their panes,
// and when a snapshot of them is handed to the writer (tw-core/session/saved).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/session/saved/saved_session.hpp"
#include "tw-core/session/tab/tab_record.hpp"

namespace tw {

// "restoreSession" is on, and the window was presented and is visible. A file chooser's picker
// window and a scripted scene never take part: they cannot overwrite the user's session.
bool should_save_session(BrowserWindow& window);
// One pane as a saved record: its history without search steps that repeat their folder, the
// 200 steps around the current one, its selection and scroll (a tab never shown keeps what was
// restored into it).
TabRecord tab_record_of(const TabState& pane);
// The window's tabs in strip order (Settings tabs left out, 100 at most), or none.
std::optional<WindowSession> collect_window_session(BrowserWindow& window);
// This window first, then (unless `only_this`) the other windows that take part; 20 at most.
std::vector<WindowSession> collect_session_windows(BrowserWindow& window, bool only_this);
// The 3-second check: writes on a worker when the session text differs from the last one
// this window started a save for.
void save_session_if_changed(BrowserWindow& window);
// Clears the last session text of every other browser window.
void forget_other_session_texts(BrowserWindow& window);
// save_session_if_changed on the first browser window that takes part.
void save_session_from_first_window(GtkApplication* application);
// The first browser window of the application, or none.
bool is_first_browser_window(BrowserWindow& window);

// Snapshot of `window` and, unless `only_this`, the other windows that count; written at once.
// Failures are logged.
void write_session_snapshot(BrowserWindow& window, bool only_this);

}  // namespace tw
