/*
 * Answers tooltip queries from a small per-thread cache and fills it from a worker.
 * `folder_summary_for` returns a finished summary, or stores a pending entry, queues a task and
 * returns none. The worker runs `summarize_folder`, and the completion writes the result into the
 * entry and triggers the tooltip query again, which then finds it. Entry and task share a cancel
 * flag, which stops the scan and also tells whether the entry is still the one the task was
 * started for.
 */
#include "tw-app/folder_view/cells/folder_summary.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>

#include "tw-core/base/handoff.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/sizes/size_count.hpp"

namespace tw {

namespace {

constexpr std::size_t kCacheLimit = 32;
constexpr std::int64_t kLifetime = 10 * G_USEC_PER_SEC;

struct CacheEntry {
  std::string uri;
  FolderSummary summary;
  // Monotonic microseconds, set when the scan is queued and again when its result arrives. A scan
  // that is still pending after the lifetime is therefore dropped and cancelled as well.
  std::int64_t stored = 0;
  // Set when the entry goes: its result would be dropped, so the scan stops (a size count is
  // bounded per folder only, and can otherwise walk a whole disk for nobody).
  std::shared_ptr<std::atomic<bool>> cancel;
};
thread_local std::deque<CacheEntry> cache;

void sweep() {
  std::int64_t now = g_get_monotonic_time();
  std::erase_if(cache, [now](CacheEntry& e) {
    // Compared in whole seconds: an age of 9.9 seconds counts as 9 and stays, 10.0 goes.
    bool old = (now - e.stored) / G_USEC_PER_SEC >= kLifetime / G_USEC_PER_SEC;
    if (old && e.cancel) e.cancel->store(true);
    return old;
  });
}

// The pointer is good only until its entry is erased, so don't keep it across `sweep` or an
// eviction.
CacheEntry* find(const std::string& uri) {
  for (CacheEntry& e : cache)
    if (e.uri == uri) return &e;
  return nullptr;
}

void sort_names(std::vector<std::string>& names) {
  std::vector<std::pair<SortKey, std::string>> keyed;
  keyed.reserve(names.size());
  // The sort key is made once per name, not at each comparison. `std::move` is just a cast here;
  // the name is emptied when the pair is built, after the key exists.
  for (std::string& n : names) keyed.emplace_back(fold_for_sort(n), std::move(n));
  std::ranges::sort(keyed, [](const auto& a, const auto& b) {
    auto order = compare_names(a.first, a.second, b.first, b.second);
    if (order != 0) return order < 0;
    // Names that compare equal fall back to byte order, so the result does not depend on the order
    // the directory gave them in.
    return a.second < b.second;
  });
  names.clear();
  for (auto& [key, name] : keyed) names.push_back(std::move(name));
}

std::string names_text(const std::vector<std::string>& names, bool more) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  if (more) out += ", ...";
  return out;
}

}  // namespace

FolderSummary summarize_folder(const std::string& path, const std::atomic<bool>& cancelled, MonotonicClock clock) {
  FolderSummary summary;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    summary.state = FolderSummary::State::Unreadable;
    return summary;
  }
  std::vector<std::string> folders, files;
  int read = 0;
  while (read < 5000) {
    errno = 0;
    dirent* d = readdir(dir);
    if (d == nullptr) break;
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    ++read;
    // Hidden names are left out of the lists but have already counted towards the 5000 reads,
    // which bounds the work in a folder full of them.
    if (name.starts_with('.')) continue;
    bool is_dir = d->d_type == DT_DIR;
    // Some file systems do not report a type with the name. Links are not followed, so a link to a
    // folder lands among the files, as it does when the type is reported.
    if (d->d_type == DT_UNKNOWN) {
      struct stat st {};
      is_dir = fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    // File names can be any bytes, while GTK text must be valid UTF-8.
    GLibPtr<char> utf8{g_utf8_make_valid(d->d_name, -1)};
    (is_dir ? folders : files).emplace_back(utf8.get());
  }
  closedir(dir);
  sort_names(folders);
  sort_names(files);
  // Noted before the lists are cut: 9 folders set the flag and leave 7 names.
  summary.more_folders = folders.size() > 7;
  summary.more_files = files.size() > 7;
  if (folders.size() > 7) folders.resize(7);
  if (files.size() > 7) files.resize(7);
  // Must be worked out before the lists are moved away below.
  bool any = !folders.empty() || !files.empty();
  summary.folders = std::move(folders);
  summary.files = std::move(files);
  if (any) {
    // Only the count's own limits bound it, and the drop of the summary it is for.
    const std::string location = local_entry_uri(path);
    if (auto provider = size_provider_for(location)) {
      auto cancellable = adopt(g_cancellable_new());
      // Covers a cancel that came while the names were read; the progress callback passes on later
      // ones.
      if (cancelled.load()) g_cancellable_cancel(cancellable.get());
      if (!clock) clock = [] { return std::chrono::steady_clock::now(); };
      auto counted = count_sizes(**provider, clock, SizeCountLimits{}, location, cancellable.get(),
                                 [&](const SizeCount&) {
                                   if (cancelled.load()) g_cancellable_cancel(cancellable.get());
                                 });
      // A partial count is not shown: the state stays `SizeUnknown` and the names are still
      // listed.
      if (counted && counted->outcome == ScanOutcome::Complete) {
        summary.state = FolderSummary::State::SizeKnown;
        summary.size = counted->size;
      }
    }
  }
  return summary;
}

std::optional<FolderSummary> folder_summary_for(const std::string& uri, GtkWidget* widget) {
  // Runs before the lookup, so an expired summary is never returned.
  sweep();
  if (CacheEntry* e = find(uri)) {
    if (e->summary.state == FolderSummary::State::Pending) return std::nullopt;
    return e->summary;
  }
  if (!uri.starts_with("file:")) return std::nullopt;
  GLibPtr<char> path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)};
  if (!path) return std::nullopt;
  // New entries go to the back and keep their place when their result arrives, so the front is the
  // one added first. Its scan is told to stop before the entry goes.
  if (cache.size() >= kCacheLimit) {
    if (cache.front().cancel) cache.front().cancel->store(true);
    cache.pop_front();
  }
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  FolderSummary pending;
  pending.state = FolderSummary::State::Pending;
  // Stored before the task starts: a repeated query finds the pending entry and does not queue a
  // second scan.
  cache.push_back(CacheEntry{uri, pending, g_get_monotonic_time(), cancel});

  struct Work {
    std::string uri;
    std::string path;
    std::shared_ptr<std::atomic<bool>> cancel;
    WeakObject<GtkWidget> widget;
    FolderSummary result;
  };
  auto* work = new Work{uri, path.get(), cancel, WeakObject<GtkWidget>(widget), {}};
  GTask* task = tw::task_new(nullptr, nullptr, [](GObject*, GAsyncResult* result, gpointer) {
    auto* w = static_cast<Work*>(g_task_get_task_data(G_TASK(result)));
    CacheEntry* e = find(w->uri);
    // The same address may have been evicted and asked for again, so finding it is not enough; the
    // flag's pointer identifies the request.
    if (e == nullptr || e->cancel != w->cancel) return;  // evicted meanwhile: dropped
    e->summary = std::move(w->result);
    e->stored = g_get_monotonic_time();
    // No scan is left to stop, so a later eviction has no flag to set.
    e->cancel.reset();
    if (Ref<GtkWidget> widget = w->widget.lock()) gtk_widget_trigger_tooltip_query(widget.get());
  }, nullptr);
  // The task owns the record and deletes it, so the completion only borrows it.
  g_task_set_task_data(task, work, [](gpointer p) { delete static_cast<Work*>(p); });
  // Behind the window's own file work in the shared pool's queue.
  g_task_set_priority(task, G_PRIORITY_LOW);
  tw::task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* w = static_cast<Work*>(data);
    // Network and FUSE folders are never walked for a tooltip: their reads can hang past any
    // cancel and would hold the shared workers.
    if (path_is_remote_mount(w->path.c_str()) || w->cancel->load())
      w->result.state = FolderSummary::State::Unreadable;
    else
      w->result = summarize_folder(w->path, *w->cancel);
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
  return std::nullopt;
}

std::vector<std::string> folder_summary_lines(const FolderSummary& summary) {
  std::vector<std::string> lines;
  if (summary.folders.empty() && summary.files.empty()) {
    lines.push_back(translate("Empty folder"));
    return lines;
  }
  if (summary.state == FolderSummary::State::SizeKnown)
    lines.push_back(translate_format("Size: {size}", {{"size", format_size_compact(summary.size)}}));
  if (!summary.folders.empty())
    lines.push_back(translate_format("Folders: {names}", {{"names", names_text(summary.folders, summary.more_folders)}}));
  if (!summary.files.empty())
    lines.push_back(translate_format("Files: {names}", {{"names", names_text(summary.files, summary.more_files)}}));
  return lines;
}

// A task still running finds no entry when it completes, and its result is dropped.
void drop_folder_summaries() {
  for (CacheEntry& e : cache)
    if (e.cancel) e.cancel->store(true);
  cache.clear();
}

}  // namespace tw
