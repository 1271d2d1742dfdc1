/*
 * Finds the local path of a location in steps of rising cost: first from its text and scheme, then
 * from a cache of earlier answers, and at last by asking GIO on a worker thread against a timer.
 * The steps share LocalPath, where Unknown means that the next step has to be tried and NotLocal
 * is a final answer. An answer is recorded with the generation it was asked under, so one from
 * before a change is dropped. The wait for the mounts also lets the first of an answer and a timer
 * take the callback.
 */
#include "tw-app/window/picker/local_paths.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

struct GFileDeleter {
  void operator()(GFile* file) const { g_object_unref(file); }
};
using FilePtr = std::unique_ptr<GFile, GFileDeleter>;

FilePtr file_for(std::string_view location) { return FilePtr(g_file_new_for_uri(std::string(location).c_str())); }

std::optional<std::string> path_of(GFile* file) {
  gchar* path = g_file_get_path(file);
  if (path == nullptr) return std::nullopt;
  std::string out = path;
  g_free(path);
  return out;
}

std::string uri_of(GFile* file) {
  gchar* uri = g_file_get_uri(file);
  std::string out = uri != nullptr ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace

// The text goes through a GFile and back, so spellings that GIO treats alike share one key. Reads
// and writes of the cache must both use this form, or a recorded answer is not found again.
std::string local_path_key(std::string_view location) { return uri_of(file_for(location).get()); }

LocalPath quick_local_path(std::string_view location) {
  switch (classify_location_text(location)) {
    case PageKind::Home:
    case PageKind::ThisPc:
    case PageKind::Network:
    case PageKind::Settings:
      return {LocalPath::Kind::NotLocal, {}};
    default:
      break;
  }
  FilePtr file = file_for(location);
  if (!g_file_has_uri_scheme(file.get(), "file")) return {};
  if (auto path = path_of(file.get())) return {LocalPath::Kind::Known, std::move(*path)};
  return {LocalPath::Kind::NotLocal, {}};
}

LocalPath cached_local_path(const LocalPathCache& cache, std::string_view location) {
  LocalPath quick = quick_local_path(location);
  if (quick.kind != LocalPath::Kind::Unknown) return quick;
  FilePtr file = file_for(location);
  if (auto found = cache.paths.find(uri_of(file.get())); found != cache.paths.end()) return found->second;
  // An item of a folder whose path is known lies below that path.
  FilePtr parent(g_file_get_parent(file.get()));
  if (!parent) return {};
  auto found = cache.paths.find(uri_of(parent.get()));
  if (found == cache.paths.end()) return {};
  // A folder without a local path settles its items too, so none of them needs a probe.
  if (found->second.kind == LocalPath::Kind::NotLocal) return found->second;
  // With the parent known as "/mnt/x", the item "a.txt" becomes "/mnt/x/a.txt". Only the direct
  // parent is looked up, and the joined path is not stored.
  gchar* base = g_file_get_basename(file.get());
  if (base == nullptr) return {};
  gchar* joined = g_build_filename(found->second.path.c_str(), base, nullptr);
  LocalPath known{LocalPath::Kind::Known, joined};
  g_free(joined);
  g_free(base);
  return known;
}

void record_local_path(LocalPathCache& cache, std::string_view location, LocalPath answer,
                       std::uint64_t generation) {
  if (generation != cache.generation) return;
  std::string key = local_path_key(location);
  // The pending mark goes before the Unknown test, so a probe that ran out of time does not leave
  // its location marked.
  cache.pending.erase(key);
  if (answer.kind == LocalPath::Kind::Unknown) return;
  cache.paths[key] = std::move(answer);
}

std::optional<std::string> fetch_local_path(const std::string& location) {
  return path_of(file_for(location).get());
}

void probe_local_path(std::string location, std::function<void(LocalPath)> done, unsigned limit_ms) {
  // Whichever comes first, the answer or the time limit, is given; the other is dropped.
  struct Probe {
    std::function<void(LocalPath)> done;
    void give(LocalPath answer) {
      if (auto call = std::exchange(done, nullptr)) call(std::move(answer));
    }
  };
  auto probe = std::make_shared<Probe>(Probe{std::move(done)});
  // The timer and the task each own a heap copy of the shared pointer. An early answer does not
  // stop the timer, which later finds `done` empty and frees its copy.
  auto* timed = new std::shared_ptr<Probe>(probe);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, limit_ms,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<Probe>*>(data))->give({});
        return G_SOURCE_REMOVE;
      },
      timed, +[](gpointer data) { delete static_cast<std::shared_ptr<Probe>*>(data); });
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Probe>> probe(static_cast<std::shared_ptr<Probe>*>(data));
        gchar* path = static_cast<gchar*>(g_task_propagate_pointer(G_TASK(result), nullptr));
        if (path != nullptr) {
          (*probe)->give({LocalPath::Kind::Known, path});
          g_free(path);
        } else {
          (*probe)->give({LocalPath::Kind::NotLocal, {}});
        }
      },
      new std::shared_ptr<Probe>(probe));
  g_task_set_task_data(task, g_strdup(location.c_str()), g_free);
  g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
    // No path is returned as a null pointer without an error, which the callback reads as
    // NotLocal.
    auto path = fetch_local_path(static_cast<const char*>(data));
    g_task_return_pointer(task, path ? g_strdup(path->c_str()) : nullptr, g_free);
  });
  g_object_unref(task);
}

// "notes.txt" comes back unchanged, so a caller has to join a relative result to a folder.
// "~name/x" is not expanded either.
std::optional<std::string> local_path_of_text(std::string_view text) {
  if (text.starts_with("file:")) return path_of(file_for(text).get());
  if (text.find("://") != std::string_view::npos) return std::nullopt;
  if (text == "~") return std::string(g_get_home_dir());
  if (text.starts_with("~/")) {
    gchar* joined = g_build_filename(g_get_home_dir(), std::string(text.substr(2)).c_str(), nullptr);
    std::string out = joined;
    g_free(joined);
    return out;
  }
  return std::string(text);
}

void with_mount_roots(MountRootsAnswer done) {
  with_mount_roots(std::move(done), [](std::function<void()> ready) {
    with_volume_monitor([ready = std::move(ready)](GVolumeMonitor*) { ready(); });
  });
}

void with_mount_roots(MountRootsAnswer done, const std::function<void(std::function<void()>)>& when_ready) {
  constexpr guint kVolumeMonitorWaitMs = 250;
  struct Wait {
    MountRootsAnswer done;
    guint timer = 0;
  };
  auto wait = std::make_shared<Wait>(Wait{std::move(done), 0});
  // The timer is set before `when_ready` is called, because the monitor may be ready at once and
  // the callback then has to find the timer's id to remove it.
  wait->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kVolumeMonitorWaitMs,
      +[](gpointer data) {
        auto& waiting = *static_cast<std::shared_ptr<Wait>*>(data);
        waiting->timer = 0;
        if (auto answer = std::exchange(waiting->done, nullptr)) answer(std::nullopt);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Wait>(wait), +[](gpointer data) { delete static_cast<std::shared_ptr<Wait>*>(data); });
  when_ready([wait] {
    auto answer = std::exchange(wait->done, nullptr);
    if (!answer) return;
    if (wait->timer != 0) g_source_remove(std::exchange(wait->timer, 0));
    std::vector<std::string> roots;
    for (const Ref<GMount>& mount : volume_monitor()) {
      Ref<GFile> root = adopt(g_mount_get_root(mount.get()));
      gchar* uri = root ? g_file_get_uri(root.get()) : nullptr;
      if (uri != nullptr) roots.emplace_back(uri);
      g_free(uri);
    }
    answer(std::move(roots));
  });
}

}  // namespace tw
