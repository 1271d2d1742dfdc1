// Bounded folder checks: a short-lived thread answers whether a path is a folder, and the
// caller waits at most 400 ms (a hung mount never stalls the main loop for longer).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tw-app/startup_trace/named_thread.hpp"

namespace tw {

enum class FolderLook { Yes, No, Unknown };

// Blocking, on the look-up thread: whether GIO reports the location as a folder. Takes the file.
[[nodiscard]] bool look_up_is_folder(GFile* location);

FolderLook look_is_folder(const std::string& path,
                          std::chrono::milliseconds wait = std::chrono::milliseconds(400));
FolderLook look_is_not_folder(const std::string& path,
                              std::chrono::milliseconds wait = std::chrono::milliseconds(400));

// Room for one answer between a look-up thread and its caller; the caller may stop waiting.
struct SymlinkProbeChannel {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<bool> answer;
  bool receiver_gone = false;
};

// Starts `work` on a "tw-file-look" thread unless a look-up under the same key still runs, and
// gives the channel that the running look-up answers: a hung mount holds one thread however often
// it is asked. None when no thread could be started.
[[nodiscard]] std::shared_ptr<SymlinkProbeChannel> join_file_look(const std::string& key,
                                                                  std::function<void(const std::shared_ptr<SymlinkProbeChannel>&)> work);

// On its own thread: whether the path itself (its last part not followed) is a symbolic link;
// an unreadable or missing path is none. Sends exactly one answer, dropped when nobody waits.
void symlink_probe_worker(std::shared_ptr<SymlinkProbeChannel> channel, std::string path);

// Whether the path is a symbolic link, asked on a "tw-file-look" thread and awaited at most
// `wait`: Yes, No, or Unknown when no answer came (a link and an unknown answer count alike).
FolderLook look_is_symlink(const std::string& path, std::chrono::milliseconds wait = std::chrono::milliseconds(400));

// Runs `work` on a detached "tw-file-look" thread and waits for its answer at most `wait`; none
// when it came too late (the thread then ends on its own and its answer is dropped).
template <typename T>
std::optional<T> look_bounded(std::function<T()> work, std::chrono::milliseconds wait) {
  struct Answer {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
  };
  auto answer = std::make_shared<Answer>();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  if (!start_detached_thread("tw-file-look", [answer, work = std::move(work)] {
        T value = work();
        std::lock_guard lock(answer->mutex);
        answer->value = std::move(value);
        answer->ready.notify_all();
      }))
    return std::nullopt;
  std::unique_lock lock(answer->mutex);
  answer->ready.wait_until(lock, deadline, [&] { return answer->value.has_value(); });
  return answer->value;
}

}  // namespace tw
