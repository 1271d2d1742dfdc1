/*
 * Answers yes-or-no questions about a path on a detached thread, so a file system that does not
 * respond costs the caller only its wait. Folder and link questions both go through
 * join_file_look, where callers with the same key share one thread and channel, then through
 * await_answer, which turns a missing thread or a late answer into no value. The public checks
 * report that as Unknown. A channel's answer is guarded by the channel's own mutex, the table of
 * running look-ups by a separate one.
 */
#include "tw-app/app_context/file_look.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "tw-app/startup_trace/named_thread.hpp"

namespace tw {

namespace {

std::optional<bool> await_answer(const std::shared_ptr<SymlinkProbeChannel>& channel, std::chrono::milliseconds wait) {
  if (!channel) return std::nullopt;
  std::unique_lock lock(channel->mutex);
  // The predicate is tested before sleeping, so a caller that joins an already answered look-up
  // returns at once.
  channel->ready.wait_for(lock, wait, [&] { return channel->answer.has_value(); });
  return channel->answer;
}

// The key prefix keeps this apart from a link look-up of the same path: a channel holds one bool,
// and for a link to a folder both answers are true but mean different things.
std::optional<bool> look(const std::string& path, std::chrono::milliseconds wait) {
  return await_answer(join_file_look("folder:" + path,
                                     [path](const std::shared_ptr<SymlinkProbeChannel>& channel) {
                                       const bool folder = look_up_is_folder(g_file_new_for_path(path.c_str()));
                                       // Locked only after the blocking query: a waiter must get
                                       // this mutex back when its time is up, so holding it during
                                       // the query would stretch the wait.
                                       std::lock_guard lock(channel->mutex);
                                       channel->answer = folder;
                                       channel->ready.notify_all();
                                     }),
                      wait);
}

}  // namespace

bool look_up_is_folder(GFile* location) {
  // Links are followed; a missing or unreadable location is no folder.
  const GFileType type = g_file_query_file_type(location, G_FILE_QUERY_INFO_NONE, nullptr);
  g_object_unref(location);
  return type == G_FILE_TYPE_DIRECTORY;
}

FolderLook look_is_folder(const std::string& path, std::chrono::milliseconds wait) {
  auto answer = look(path, wait);
  if (!answer) return FolderLook::Unknown;
  return *answer ? FolderLook::Yes : FolderLook::No;
}

// Not a plain negation of look_is_folder: a timeout must stay Unknown here too, not become Yes.
FolderLook look_is_not_folder(const std::string& path, std::chrono::milliseconds wait) {
  auto answer = look(path, wait);
  if (!answer) return FolderLook::Unknown;
  return *answer ? FolderLook::No : FolderLook::Yes;
}

void symlink_probe_worker(std::shared_ptr<SymlinkProbeChannel> channel, std::string path) {
  struct stat info {};
  // info is filled only when lstat succeeds, so the mode is tested second.
  const bool link = ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFLNK;
  std::lock_guard lock(channel->mutex);
  if (channel->receiver_gone || channel->answer) return;
  channel->answer = link;
  channel->ready.notify_all();
}

std::shared_ptr<SymlinkProbeChannel> join_file_look(const std::string& key,
                                                    std::function<void(const std::shared_ptr<SymlinkProbeChannel>&)> work) {
  static std::mutex mutex;
  // Never deleted, so a detached thread that finishes during process exit still finds the map.
  static auto* running = new std::map<std::string, std::shared_ptr<SymlinkProbeChannel>>();
  std::lock_guard lock(mutex);
  if (auto found = running->find(key); found != running->end()) return found->second;
  auto channel = std::make_shared<SymlinkProbeChannel>();
  auto started = start_detached_thread("tw-file-look", [channel, key, work = std::move(work)] {
    work(channel);
    // The starter holds this mutex until the entry is in the map, so even a very quick look-up
    // cannot try to erase it before it is there.
    std::lock_guard done(mutex);
    if (auto found = running->find(key); found != running->end() && found->second == channel) running->erase(found);
  });
  if (!started) return nullptr;
  running->emplace(key, channel);
  return channel;
}

FolderLook look_is_symlink(const std::string& path, std::chrono::milliseconds wait) {
  // Callers that stop waiting leave the answer to the others that share the look-up.
  const auto answer = await_answer(
      join_file_look("link:" + path,
                     [path](const std::shared_ptr<SymlinkProbeChannel>& channel) { symlink_probe_worker(channel, path); }),
      wait);
  if (!answer) return FolderLook::Unknown;
  return *answer ? FolderLook::Yes : FolderLook::No;
}

}  // namespace tw
