// Writing session.json: which windows count, one snapshot of them, and the order of concurrent
// writes (an older snapshot never replaces a newer one). The file is private (0600), made
// through a fresh temporary sibling ".session.json.*" and a rename, and holds no password.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/session/tab/tab_record.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

// One snapshot: the window records as JSON text, the asking window first, at most 20. They
// are made on the main thread (they read widgets); the write may run on any thread.
struct SessionSnapshot {
  std::vector<std::string> windows;
  std::uint64_t generation = 0;
};

inline constexpr std::size_t kSessionWindowLimit = 20;
// What the reader accepts.
inline constexpr std::size_t kSessionFileLimit = 4194304;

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
// The next generation of the process-wide counter.
std::uint64_t next_session_generation();
// The address without the password of its user information.
std::string address_without_password(const std::string& address);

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
// Under the process-wide lock: nothing when `generation` is older than the last written one.
// The folder is flushed after the rename by the background flusher, or with `Now` on this
// thread once the lock is let go.
std::optional<std::string> write_session_file(const SessionSnapshot& snapshot, const std::filesystem::path& folder,
                                              FolderFlush flush = FolderFlush::Background);
// Halves every pane history of more than one entry around its current entry; true when any did.
bool shrink_histories(nlohmann::json& window);
// The bytes of the snapshot as session.json holds them: the first window shrunk (histories
// halved, then selections emptied, then trailing tabs dropped with the active one kept) and the
// other windows cut so that the text fits kSessionFileLimit where it can.
std::string session_json_text(const SessionSnapshot& snapshot);

}  // namespace tw
