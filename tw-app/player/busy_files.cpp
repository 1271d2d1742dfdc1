#include "tw-app/player/busy_files.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/player/player_stream.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

struct Player {
  WeakObject<GtkMediaStream> stream;
  Ref<GFile> file;
  Ref<GFile> item;
  PlayerRelease release;
  bool stopped = false;
};

Ref<GFile> file_of(const std::string& uri) { return adopt(g_file_new_for_uri(uri.c_str())); }

// The addresses of one release; their files are made when a player first asks, since a
// transfer of many items marks them all and a player rarely opens meanwhile.
struct BusyFilesEntry {
  std::uint64_t id;
  std::vector<std::string> uris;
  std::vector<Ref<GFile>> files;
  bool made = false;

  const std::vector<Ref<GFile>>& held_files() {
    if (!made) {
      files.reserve(uris.size());
      for (const std::string& uri : uris) files.push_back(file_of(uri));
      made = true;
    }
    return files;
  }
};

// Both registries are the thread's own: only the main thread plays and releases.
std::vector<Player>& players_registry() {
  thread_local std::vector<Player> list;
  return list;
}

std::vector<BusyFilesEntry>& busy_files_registry() {
  thread_local std::vector<BusyFilesEntry> list;
  return list;
}

thread_local std::uint64_t next_id = 0;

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

void register_player(GtkMediaStream* stream, std::string uri, std::string item_uri, PlayerRelease release) {
  std::erase_if(players_registry(), [](const Player& p) { return !p.stream.lock(); });
  players_registry().push_back({WeakObject<GtkMediaStream>(stream), file_of(uri), file_of(item_uri), std::move(release), false});
}

bool files_busy(const std::string& uri, const std::string& item_uri) {
  const Ref<GFile> file = file_of(uri);
  const Ref<GFile> item = file_of(item_uri);
  return std::ranges::any_of(busy_files_registry(), [&](BusyFilesEntry& entry) {
    return std::ranges::any_of(entry.held_files(), [&](const Ref<GFile>& f) {
      return covers(f.get(), file.get()) || covers(f.get(), item.get());
    });
  });
}

namespace {

constexpr guint kQuitWaitMs = 1000;

// The helpers of one release, waited for one after the other.
struct HelperWait {
  std::vector<Ref<GSubprocess>> helpers;
  std::size_t at = 0;
  std::uint64_t id = 0;
  Ref<GCancellable> cancellable;
  ReleaseDone done;
  guint timer = 0;
};

void wait_for_next_helper(HelperWait* wait);

void finish_release(HelperWait* wait) {
  std::unique_ptr<HelperWait> owned(wait);
  if (g_cancellable_is_cancelled(owned->cancellable.get())) {
    // Whatever is still running is reaped without anyone waiting for it.
    for (std::size_t i = owned->at; i < owned->helpers.size(); ++i) reap_player_helper(std::move(owned->helpers[i]));
    unregister_task_keepalive(owned->id);
    owned->done(BusyFilesGuard());
    return;
  }
  owned->done(BusyFilesGuard(owned->id));
}

void wait_for_next_helper(HelperWait* wait) {
  if (wait->at == wait->helpers.size() || g_cancellable_is_cancelled(wait->cancellable.get())) {
    // Never inside the caller's own call: the guard always comes from the main loop. At the
    // default priority, so the operation does not wait behind the frame its panel just asked for.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          finish_release(static_cast<HelperWait*>(data));
          return G_SOURCE_REMOVE;
        },
        wait, nullptr);
    return;
  }
  GSubprocess* helper = wait->helpers[wait->at].get();
  wait->timer = g_timeout_add_once(kQuitWaitMs, [](gpointer data) {
    auto* w = static_cast<HelperWait*>(data);
    w->timer = 0;
    // Still there after the quit line: killed, and then waited for without a limit.
    g_subprocess_force_exit(w->helpers[w->at].get());
  }, wait);
  g_subprocess_wait_async(helper, wait->cancellable.get(), +[](GObject*, GAsyncResult* result, gpointer data) {
    auto* w = static_cast<HelperWait*>(data);
    (void)g_subprocess_wait_finish(w->helpers[w->at].get(), result, nullptr);
    if (w->timer != 0) g_source_remove(w->timer);
    w->timer = 0;
    // A cancelled wait leaves the helper to the reaper; any other failure counts as its end.
    if (!g_cancellable_is_cancelled(w->cancellable.get())) ++w->at;
    wait_for_next_helper(w);
  }, wait);
}

}  // namespace

void release_files_in_use(std::vector<std::string> uris, GCancellable* cancellable, ReleaseDone done) {
  BusyFilesEntry entry{next_id++, std::move(uris), {}, false};
  const std::uint64_t id = entry.id;
  std::vector<std::pair<Ref<GtkMediaStream>, PlayerRelease>> held;
  for (Player& player : players_registry()) {
    Ref<GtkMediaStream> stream = player.stream.lock();
    if (!stream || player.stopped) continue;
    const bool holds = std::ranges::any_of(entry.held_files(), [&](const Ref<GFile>& f) {
      return covers(f.get(), player.file.get()) || covers(f.get(), player.item.get());
    });
    if (!holds) continue;
    player.stopped = true;
    held.emplace_back(std::move(stream), player.release);
  }
  busy_files_registry().push_back(std::move(entry));
  auto* wait = new HelperWait{{}, 0, id, cancellable != nullptr ? share(cancellable) : adopt(g_cancellable_new()),
                              std::move(done), 0};
  for (auto& [stream, release] : held) {
    gtk_media_stream_pause(stream.get());
    // A media file lets its file go once it has none.
    if (GTK_IS_MEDIA_FILE(stream.get())) gtk_media_file_clear(GTK_MEDIA_FILE(stream.get()));
    if (!release) continue;
    if (Ref<GSubprocess> helper = release()) wait->helpers.push_back(std::move(helper));
  }
  wait_for_next_helper(wait);
}

void release_files_in_use_with_timeout(const std::vector<std::string>& uris, GCancellable* cancellable,
                                       ReleaseDone done) {
  release_files_in_use(uris, cancellable, std::move(done));
}

void unregister_task_keepalive(std::uint64_t id) {
  std::erase_if(busy_files_registry(), [id](const BusyFilesEntry& entry) { return entry.id == id; });
}

}  // namespace tw
