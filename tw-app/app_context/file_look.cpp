#include "tw-app/app_context/file_look.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "tw-app/startup_trace/named_thread.hpp"

namespace tw {

namespace {

struct Answer {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<bool> is_folder;
};

std::optional<bool> look(const std::string& path, std::chrono::milliseconds wait) {
  auto answer = std::make_shared<Answer>();
  auto started = start_detached_thread("tw-file-look", [answer, path] {
    const bool folder = look_up_is_folder(g_file_new_for_path(path.c_str()));
    std::lock_guard lock(answer->mutex);
    answer->is_folder = folder;
    answer->ready.notify_all();
  });
  if (!started) return std::nullopt;
  std::unique_lock lock(answer->mutex);
  answer->ready.wait_for(lock, wait, [&] { return answer->is_folder.has_value(); });
  return answer->is_folder;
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

FolderLook look_is_not_folder(const std::string& path, std::chrono::milliseconds wait) {
  auto answer = look(path, wait);
  if (!answer) return FolderLook::Unknown;
  return *answer ? FolderLook::No : FolderLook::Yes;
}

void symlink_probe_worker(std::shared_ptr<SymlinkProbeChannel> channel, std::string path) {
  struct stat info {};
  const bool link = ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFLNK;
  std::lock_guard lock(channel->mutex);
  if (channel->receiver_gone || channel->answer) return;
  channel->answer = link;
  channel->ready.notify_all();
}

FolderLook look_is_symlink(const std::string& path, std::chrono::milliseconds wait) {
  auto channel = std::make_shared<SymlinkProbeChannel>();
  if (!start_detached_thread("tw-file-look", [channel, path] { symlink_probe_worker(channel, path); }))
    return FolderLook::Unknown;
  std::unique_lock lock(channel->mutex);
  channel->ready.wait_for(lock, wait, [&] { return channel->answer.has_value(); });
  channel->receiver_gone = true;
  if (!channel->answer) return FolderLook::Unknown;
  return *channel->answer ? FolderLook::Yes : FolderLook::No;
}

}  // namespace tw
