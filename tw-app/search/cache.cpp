/*
 * Keeps the program in step with the search index: hands work to its worker, holds the latest
 * status snapshot and announces changes through two GObject signals. start_search_cache brings up
 * the service and the poll, while the service's notifier feeds schedule_refresh. Both paths end in
 * request_refresh, whose newest answer goes through emit_changes into `status`; folder_cache_state
 * and root_touching answer from that snapshot without asking the index. Callbacks that come back
 * to the cache hold it weakly, so pending work does not keep it alive, and stop ends the timers
 * and the worker.
 */
#include "tw-app/search/cache.hpp"

#include <algorithm>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/search/index.hpp"

// Carries no data: it exists to emit the signals, while the state lives in the SearchCache that
// holds it.
struct _TwSearchCache {
  GObject parent_instance;
};

G_DEFINE_FINAL_TYPE(TwSearchCache, tw_search_cache, G_TYPE_OBJECT)

static void tw_search_cache_init(TwSearchCache*) {}

static void tw_search_cache_class_init(TwSearchCacheClass* klass) {
  for (const char* name : {"status-changed", "contents-changed"})
    g_signal_new(name, G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

namespace tw {

namespace {

void warn(const std::string& text) { g_log("tidewell", G_LOG_LEVEL_WARNING, "%s", text.c_str()); }

constexpr guint kPollMs = 5000;
constexpr guint kRefreshDebounceMs = 200;

}  // namespace

// Strips one slash at most: "a/" and "a" compare equal, while "a//" becomes "a/". The result is a
// view into the caller's text and must not outlive it.
std::string_view without_trailing_slash(std::string_view a) {
  if (a.ends_with('/')) a.remove_suffix(1);
  return a;
}

std::string SearchCacheError::message() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, NotRunning>)
          return translate("The search cache is not running.");
        else if constexpr (std::is_same_v<V, CouldNotStart>)
          return translate_format("The search cache could not start: {value0}", {{"value0", v.text}});
        else if constexpr (std::is_same_v<V, IndexError>)
          return v.message();
        else
          return translate("The search cache stopped unexpectedly.");
      },
      value);
}

// The first list only becomes the baseline and reports no change. After that, with a and b
// remembered, a new list of b/ and c gives c as added and a as removed, since URIs are compared
// without their trailing slash. A skipped call leaves the baseline alone, so the next list that
// counts is compared with the last one remembered.
QuickAccessChange remember_quick_access_folders(std::optional<std::vector<PinRecord>>& remembered,
                                                std::vector<PinRecord> folders, bool skip) {
  if (skip) return {};
  std::optional<std::vector<PinRecord>> old = std::exchange(remembered, std::move(folders));
  if (!old) return {};
  const auto listed = [](const std::vector<PinRecord>& list, std::string_view uri) {
    return std::ranges::any_of(list, [&](const PinRecord& p) { return without_trailing_slash(p.uri) == without_trailing_slash(uri); });
  };
  QuickAccessChange change;
  for (const PinRecord& pin : *remembered)
    if (!listed(*old, pin.uri)) change.added.push_back(pin);
  for (const PinRecord& pin : *old)
    if (!listed(*remembered, pin.uri)) change.removed.push_back(pin.uri);
  return change;
}

SearchCache::SearchCache()
    : object_(Ref<TwSearchCache>::adopt(TW_SEARCH_CACHE(g_object_new(TW_TYPE_SEARCH_CACHE, nullptr)))) {}

SearchCache::~SearchCache() { stop(); }

void SearchCache::notify_status_changed() { g_signal_emit_by_name(object_.get(), "status-changed"); }
void SearchCache::notify_contents_changed() { g_signal_emit_by_name(object_.get(), "contents-changed"); }

// May run twice, as when the destructor follows an explicit call: timer ids are exchanged for 0
// and the service is reset, so the second run finds nothing to end.
void SearchCache::stop() {
  if (guint id = std::exchange(refresh_timer, 0); id != 0) g_source_remove(id);
  if (guint id = std::exchange(poll_timer, 0); id != 0) g_source_remove(id);
  if (!service) return;
  // Quit must not leave the index thread scanning, nor the owner lock held, while the tick
  // thread winds down on its own.
  if (auto value = service->worker_slot->peek())
    if (auto* worker = std::get_if<std::shared_ptr<IndexWorker>>(&*value)) (*worker)->shutdown_and_join();
  service.reset();
}

// The serial makes the newest request the only one whose answer counts: with requests 4 and 5
// under way, the answer to 4 is dropped. The force flag is kept in the cache rather than with the
// request, so if 4 was forced and 5 was not, the answer to 5 still announces changed contents.
void SearchCache::request_refresh(bool force) {
  const std::uint64_t serial = ++request_serial;
  if (force) force_contents_changed = true;
  if (!service) return;  // NotRunning is dropped silently
  std::weak_ptr<SearchCache> weak = weak_from_this();
  run_index_task<IndexStatus>([](IndexWorker& worker) { return worker.state()->index.status(); },
                              [weak, serial](SearchCacheResult<IndexStatus> result) {
                                auto cache = weak.lock();
                                if (!cache) {
                                  g_debug("Failed to upgrade `cache`");
                                  return;
                                }
                                // A newer refresh is on its way: this answer is stale.
                                if (serial != cache->request_serial) return;
                                if (result)
                                  cache->emit_changes(std::move(*result));
                                else if (!result.error().not_running())
                                  warn("Could not read the search cache: " + result.error().message());
                              });
}

// Each call restarts the 200 ms wait, so a burst ends in one refresh: calls at 0 and 150 ms lead
// to a single one at about 350 ms.
void SearchCache::schedule_refresh() {
  if (guint id = std::exchange(refresh_timer, 0); id != 0) g_source_remove(id);
  refresh_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kRefreshDebounceMs,
      [](gpointer data) -> gboolean {
        auto cache = static_cast<std::weak_ptr<SearchCache>*>(data)->lock();
        if (!cache) {
          g_debug("Failed to upgrade `cache`");
          return G_SOURCE_REMOVE;
        }
        // The source ends when this callback returns, so its id is forgotten first; otherwise a
        // later schedule_refresh or stop would try to remove a source that no longer exists.
        cache->refresh_timer = 0;
        cache->request_refresh(true);
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<SearchCache>(weak_from_this()),
      [](gpointer data) { delete static_cast<std::weak_ptr<SearchCache>*>(data); });
}

// `status` is replaced and the force flag cleared before either signal, so a handler sees the new
// snapshot, and a forced refresh it asks for is not wiped out. Contents count as changed on the
// first snapshot, when forced, or when the revision differs.
void SearchCache::emit_changes(IndexStatus snapshot) {
  std::optional<IndexStatus> old = std::exchange(status, std::move(snapshot));
  const bool forced = std::exchange(force_contents_changed, false);
  notify_status_changed();
  if (!old || forced || old->revision != status->revision) notify_contents_changed();
}

bool SearchCache::poll(const std::weak_ptr<SearchCache>& cache) {
  auto strong = cache.lock();
  if (!strong) {
    g_debug("Failed to upgrade `cache`");
    return false;
  }
  // With no visible window the round is skipped but the timer kept, so polling takes up again by
  // itself once a window shows.
  if (any_window_visible()) strong->request_refresh(false);
  return true;
}

void SearchCache::apply_places_change(std::vector<PinRecord> folders, IndexTickSettings settings, bool skip_pins) {
  if (service) service->tick_sender.send(settings);
  QuickAccessChange change = remember_quick_access_folders(quick_access_folders, std::move(folders), skip_pins);
  if (!change.empty()) index_pinned_folders(std::move(change.added), std::move(change.removed));
}

// `description` completes "Could not ..." and is captured as a bare pointer for the result's
// callback, so pass a string literal. With `check_first`, the work is dropped silently when no
// service runs; without it, the work is handed on regardless and an error that comes back is
// logged.
void SearchCache::described(const char* description, std::move_only_function<IndexResult<void>(IndexWorker&)> work,
                            bool check_first) {
  if (check_first && !service) return;
  std::weak_ptr<SearchCache> weak = weak_from_this();
  run_index_task<void>(std::move(work), [weak, description](SearchCacheResult<void> result) {
    if (!result) {
      warn(std::string("Could not ") + description + ": " + result.error().message());
      return;
    }
    if (auto cache = weak.lock()) cache->request_refresh(true);
  });
}

void SearchCache::add_root(std::string uri, std::string label, bool disable, Done done) {
  std::weak_ptr<SearchCache> weak = weak_from_this();
  run_index_task<void>(
      [uri = std::move(uri), label = std::move(label), disable](IndexWorker& worker) {
        return worker.set_root_caching(uri, disable, label, true);
      },
      [weak, done = std::move(done)](SearchCacheResult<void> result) mutable {
        // `result` has to be tested before it is moved into `done`. `done` is called even when the
        // cache is gone, so the caller still gets its answer.
        if (auto cache = weak.lock(); cache && result) cache->request_refresh(true);
        done(std::move(result));
      });
}

void SearchCache::refresh_roots(std::optional<std::string> uri, Done done) {
  std::weak_ptr<SearchCache> weak = weak_from_this();
  run_index_task<void>(
      [uri = std::move(uri)](IndexWorker& worker) { return uri ? worker.refresh_root(*uri) : worker.refresh_all_roots(); },
      [weak, done = std::move(done)](SearchCacheResult<void> result) mutable {
        if (auto cache = weak.lock(); cache && result) cache->request_refresh(true);
        done(std::move(result));
      });
}

void SearchCache::query(IndexQuery query, Ref<GCancellable> cancellable,
                        std::move_only_function<void(SearchCacheResult<IndexAnswer>)> done) {
  run_index_task<IndexAnswer>(
      [query = std::move(query), cancellable = std::move(cancellable)](IndexWorker& worker) {
        return worker.state()->index.query(query, cancellable.get());
      },
      std::move(done));
}

void SearchCache::note_changed_locations(std::vector<std::string> uris) {
  std::erase_if(uris, [](const std::string& uri) { return uri.starts_with("trash:"); });
  if (uris.empty() || !service) return;
  run_index_task<void>(
      [uris = std::move(uris)](IndexWorker& worker) -> IndexResult<void> {
        // The first failure ends the loop: the URIs after it are not noted, and the batch logs one
        // warning.
        for (const std::string& uri : uris)
          if (auto noted = worker.note_changed_location(uri); !noted) return noted;
        return {};
      },
      [](SearchCacheResult<void> result) {
        if (!result) warn("Could not update the search cache: " + result.error().message());
      });
}

void SearchCache::note_folder_opened(std::string uri) {
  if (!service) return;
  std::weak_ptr<SearchCache> weak = weak_from_this();
  run_index_task<bool>([uri = std::move(uri)](IndexWorker& worker) { return worker.note_folder_visit(uri); },
                       [weak](SearchCacheResult<bool> result) {
                         if (!result) {
                           if (!result.error().not_running())
                             warn("Could not count the folder opened: " + result.error().message());
                           return;
                         }
                         // Runs after every listing: only a change of the frequent roots asks for a refresh.
                         if (auto cache = weak.lock(); cache && *result) cache->request_refresh(true);
                       });
}

void SearchCache::index_pinned_folders(std::vector<PinRecord> added, std::vector<std::string> removed) {
  described("index the pinned folders",
            [added = std::move(added), removed = std::move(removed)](IndexWorker& worker) {
              return apply_pin_changes(worker, added, removed);
            },
            false);
}

void SearchCache::resume_server_indexing(std::string host) {
  described("resume indexing the server", [host = std::move(host)](IndexWorker& w) { return w.resume_server(host); }, true);
}

void SearchCache::pause_server_indexing(std::string host) {
  described("pause indexing the server", [host = std::move(host)](IndexWorker& w) { return w.pause_server(host); }, true);
}

void SearchCache::clear_server_names(std::string host) {
  described("clear the server's cached names", [host = std::move(host)](IndexWorker& w) { return w.forget_server(host); },
            true);
}

bool may_be_cached(std::string_view address) {
  const PageKind kind = classify_location_text(address);
  if (kind == PageKind::Home || kind == PageKind::ThisPc || kind == PageKind::Network || kind == PageKind::Settings ||
      is_device_location(address) || is_smb_server_address(address))
    return false;
  // Every other place is offered; the index itself refuses one it cannot keep (an archive, the
  // Recycle Bin) when it is asked to.
  return true;
}

// Matches a root itself, not what lies under it: with a root at a, the folder a/b comes out as
// Cacheable. Until the first snapshot arrives, an address that passes may_be_cached is Cacheable
// as well.
FolderCacheState SearchCache::folder_cache_state(std::string_view address) const {
  if (!may_be_cached(address)) return FolderCacheState::NotCacheable;
  if (!status) return FolderCacheState::Cacheable;
  const std::string_view wanted = without_trailing_slash(address);
  const bool cached = std::ranges::any_of(status->roots, [&](const IndexRoot& root) {
    return root.caching == RootCaching::Enabled && without_trailing_slash(root.uri) == wanted;
  });
  return cached ? FolderCacheState::Cached : FolderCacheState::Cacheable;
}

// The starting pins are remembered before `start` is moved away, so that later lists are compared
// with them. When the starter fails, no timer is set and `service` stays empty, so a later call
// can try again.
void start_search_cache(const std::shared_ptr<SearchCache>& cache, IndexTickStart start, IndexServiceStarter starter) {
  if (cache->service) return;
  (void)remember_quick_access_folders(cache->quick_access_folders, start.pins, false);
  std::weak_ptr<SearchCache> weak = cache;
  // Held weakly because the cache owns the service: a strong pointer in the service's notifier
  // could keep both alive for ever.
  start.notifier = IndexChangeNotifier([weak] {
    if (auto strong = weak.lock()) strong->schedule_refresh();
  });
  if (!starter) starter = start_index_service;
  auto handle = starter(std::move(start));
  if (!handle) {
    warn("The search cache could not start: " + handle.error().message());
    return;
  }
  cache->service = std::move(*handle);
  cache->request_refresh(true);
  cache->poll_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPollMs,
      [](gpointer data) -> gboolean {
        auto* weak = static_cast<std::weak_ptr<SearchCache>*>(data);
        if (SearchCache::poll(*weak)) return G_SOURCE_CONTINUE;
        // The cache is gone; its stop cannot remove this source any more.
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<SearchCache>(cache), [](gpointer data) { delete static_cast<std::weak_ptr<SearchCache>*>(data); });
}

// Unlike folder_cache_state, this matches in both directions: a folder inside a root, or a root
// inside the folder. The first enabled root in list order wins and is returned as the snapshot
// spells it, trailing slash included.
std::optional<std::string> root_touching(const SearchCache& cache, std::string_view folder) {
  if (!cache.status) return std::nullopt;
  const std::string_view here = without_trailing_slash(folder);
  for (const IndexRoot& root : cache.status->roots) {
    if (root.caching != RootCaching::Enabled) continue;
    const std::string_view uri = without_trailing_slash(root.uri);
    if (uri_is_within(here, uri) || uri_is_within(uri, here)) return root.uri;
  }
  return std::nullopt;
}

bool any_window_visible() {
  GListModel* windows = gtk_window_get_toplevels();
  guint count = g_list_model_get_n_items(windows);
  for (guint i = 0; i < count; ++i) {
    Ref<GtkWidget> widget = Ref<GtkWidget>::adopt(GTK_WIDGET(g_list_model_get_item(windows, i)));
    if (!gtk_widget_get_visible(widget.get())) continue;
    // A shown toplevel can be marked suspended when its contents cannot be seen; such a window
    // does not count. One without a surface, or whose surface is not a toplevel, counts as
    // visible.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget.get()));
    if (surface != nullptr && GDK_IS_TOPLEVEL(surface) &&
        (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_SUSPENDED) != 0)
      continue;
    return true;
  }
  return false;
}

}  // namespace tw
