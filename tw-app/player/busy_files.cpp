#include "tw-app/player/busy_files.hpp"

#include <algorithm>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

struct Player {
  WeakObject<GtkMediaStream> stream;
  Ref<GFile> file;
  Ref<GFile> item;
  std::function<void()> released;
  bool stopped = false;
};

struct BusyEntry {
  std::uint64_t id;
  std::vector<Ref<GFile>> files;
};

std::vector<Player>& players() {
  static std::vector<Player> list;
  return list;
}

std::vector<BusyEntry>& busy() {
  static std::vector<BusyEntry> list;
  return list;
}

std::uint64_t next_id = 0;

Ref<GFile> file_of(const std::string& uri) { return adopt(g_file_new_for_uri(uri.c_str())); }

// The busy file is the played one or one of its folders.
bool covers(GFile* busy_file, GFile* played) {
  return g_file_equal(busy_file, played) || g_file_has_prefix(played, busy_file);
}

}  // namespace

BusyFilesGuard& BusyFilesGuard::operator=(BusyFilesGuard&& other) noexcept {
  if (this != &other) {
    if (held_) unregister_task_keepalive(id_);
    id_ = other.id_;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

BusyFilesGuard::~BusyFilesGuard() {
  if (held_) unregister_task_keepalive(id_);
}

void register_player(GtkMediaStream* stream, std::string uri, std::string item_uri, std::function<void()> released) {
  std::erase_if(players(), [](const Player& p) { return !p.stream.lock(); });
  players().push_back({WeakObject<GtkMediaStream>(stream), file_of(uri), file_of(item_uri), std::move(released), false});
}

bool files_busy(const std::string& uri, const std::string& item_uri) {
  const Ref<GFile> file = file_of(uri);
  const Ref<GFile> item = file_of(item_uri);
  return std::ranges::any_of(busy(), [&](const BusyEntry& entry) {
    return std::ranges::any_of(entry.files, [&](const Ref<GFile>& f) {
      return covers(f.get(), file.get()) || covers(f.get(), item.get());
    });
  });
}

BusyFilesGuard release_files_in_use(const std::vector<std::string>& uris) {
  std::vector<Ref<GFile>> files;
  for (const std::string& uri : uris) files.push_back(file_of(uri));
  const std::uint64_t id = next_id++;
  std::vector<std::pair<Ref<GtkMediaStream>, std::function<void()>>> held;
  for (Player& player : players()) {
    Ref<GtkMediaStream> stream = player.stream.lock();
    if (!stream || player.stopped) continue;
    const bool holds = std::ranges::any_of(files, [&](const Ref<GFile>& f) {
      return covers(f.get(), player.file.get()) || covers(f.get(), player.item.get());
    });
    if (!holds) continue;
    player.stopped = true;
    held.emplace_back(std::move(stream), player.released);
  }
  busy().push_back({id, std::move(files)});
  for (auto& [stream, released] : held) {
    gtk_media_stream_pause(stream.get());
    // A media file lets its file go once it has none.
    if (GTK_IS_MEDIA_FILE(stream.get())) gtk_media_file_clear(GTK_MEDIA_FILE(stream.get()));
    if (released) released();
  }
  return BusyFilesGuard(id);
}

void unregister_task_keepalive(std::uint64_t id) {
  std::erase_if(busy(), [id](const BusyEntry& entry) { return entry.id == id; });
}

}  // namespace tw
