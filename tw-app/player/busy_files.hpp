// Keeping players off files that a file operation changes: before the operation starts, the
// players that hold one of its files (or a file below one of its folders) are stopped and told
// so, and no player starts on those files until the operation drops its guard.
//
// Threading: main thread only; the registries are the main thread's.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

// Held by a file operation for as long as it runs; dropping it ends the busy mark.
class BusyFilesGuard {
 public:
  BusyFilesGuard() = default;
  explicit BusyFilesGuard(std::uint64_t id) : id_(id), held_(true) {}
  BusyFilesGuard(BusyFilesGuard&& other) noexcept : id_(other.id_), held_(std::exchange(other.held_, false)) {}
  BusyFilesGuard& operator=(BusyFilesGuard&& other) noexcept;
  BusyFilesGuard(const BusyFilesGuard&) = delete;
  BusyFilesGuard& operator=(const BusyFilesGuard&) = delete;
  ~BusyFilesGuard();
  [[nodiscard]] std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_ = 0;
  bool held_ = false;
};

// A player of `uri` (and of the item it was opened for, when another address). `release` runs
// once when a release stops it, after the player was paused, and gives the helper process to
// wait for, if any.
using PlayerRelease = std::function<Ref<GSubprocess>()>;
void register_player(GtkMediaStream* stream, std::string uri, std::string item_uri, PlayerRelease release);
// Whether a player on either address would touch a file being changed.
[[nodiscard]] bool files_busy(const std::string& uri, const std::string& item_uri);
// Marks the files busy and stops the players holding any of them at once; `done` runs later on
// the main context, once each stopped player's helper has ended (killed when it is still there a
// second after it was told to quit). A release cancelled before that drops its mark and hands
// `done` a guard that holds nothing.
using ReleaseDone = std::move_only_function<void(BusyFilesGuard)>;
void release_files_in_use(std::vector<std::string> uris, GCancellable* cancellable, ReleaseDone done);
// The same release, for callers that wait inside a running operation.
void release_files_in_use_with_timeout(const std::vector<std::string>& uris, GCancellable* cancellable,
                                       ReleaseDone done);
// Ends the busy mark of one release; an identifier no longer there changes nothing.
void unregister_task_keepalive(std::uint64_t id);

}  // namespace tw
