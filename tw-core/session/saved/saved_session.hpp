// session.json without the windows: one snapshot of window records, the bounds that keep it
// within what the reader accepts, and the order of concurrent writes (an older snapshot never
// replaces a newer one). The file is private (0600), made through a fresh temporary sibling
// ".session.json.*" and a rename, and holds no password.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/session/tab/tab_record.hpp"

namespace tw {

// One snapshot: the window records as JSON text, the asking window first, at most 20. The
// window makes them from its panes on the main thread; the write may run on any thread.
struct SessionSnapshot {
  std::vector<std::string> windows;
  std::uint64_t generation = 0;
};

inline constexpr std::size_t kSessionWindowLimit = 20;
// What the reader accepts.
inline constexpr std::size_t kSessionFileLimit = 4194304;

// The next generation of the process-wide counter.
std::uint64_t next_session_generation();
// The address without the password of its user information.
std::string address_without_password(const std::string& address);

// The records as the snapshot's window texts, in order.
SessionSnapshot snapshot_of(const std::vector<WindowSession>& windows);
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
