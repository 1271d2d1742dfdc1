/*
 * Connects the index thread to what the windows show. start_index_tick spawns the thread, stores
 * its TickHandle in the SearchCache and starts a repeating timer; the thread's status reports come
 * back through SearchCacheLink, which runs them on the main context and emits a signal there. The
 * timer and the link hold the cache weakly, so neither keeps it alive. Dropping or replacing the
 * handle is what ends the thread's work.
 */
#include "tw-app/app_context/index_tick.hpp"

#include <filesystem>

#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/placeholders.hpp"

// Carries no data of its own: the type exists so that windows have a GObject to connect signals
// to.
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

SearchCache::SearchCache() : object_(Ref<TwSearchCache>::adopt(TW_SEARCH_CACHE(g_object_new(TW_TYPE_SEARCH_CACHE, nullptr)))) {}

void SearchCache::notify_status_changed() { g_signal_emit_by_name(object_.get(), "status-changed"); }
void SearchCache::notify_contents_changed() { g_signal_emit_by_name(object_.get(), "contents-changed"); }

TickHandle& TickHandle::operator=(TickHandle&& other) noexcept {
  // Without this test a self-assignment would release the very handle it is meant to keep.
  if (this != &other) {
    release();
    sender_ = std::move(other.sender_);
    shared_ = std::move(other.shared_);
  }
  return *this;
}

TickHandle::~TickHandle() { release(); }

// The zero timeout only polls, so dropping a handle never waits for an index that is still
// opening; in that case the worker is left alone and just the channel closes.
void TickHandle::release() {
  // Only an opened index has a worker to stop; a moved-from handle holds nothing.
  if (shared_ && shared_->wait_for_opening(std::chrono::milliseconds(0)) == std::string())
    shared_->worker.shutdown();
  // Drops this side's share only; the thread's body was given its own.
  shared_.reset();
  sender_.close();
}

void SearchCache::request_refresh() {
  // Counted before the hook runs, so the hook already sees the new number.
  ++refresh_requests_;
  if (on_refresh) on_refresh();
}

// On the main thread the work runs before this returns; from another thread it is queued. The weak
// pointer is locked on the main thread in both cases, so the tick thread never holds what could be
// the last reference to the cache.
void SearchCacheLink::deliver(std::function<void(SearchCache&)> work) const {
  if (std::this_thread::get_id() == main_thread) {
    if (auto strong = cache.lock()) work(*strong);
    return;
  }
  post_to_context(nullptr, [cache = cache, work = std::move(work)] {
    if (auto strong = cache.lock()) work(*strong);
  });
}

std::expected<TickHandle, std::string> spawn_index_tick(
    std::vector<SeedPlace> seeds, SearchCacheLink link,
    std::function<void(const TickStatus&)> status, IndexOpener opener, ThreadStarter starter) {
  auto [sender, receiver] = tick_channel();
  auto shared = std::make_shared<IndexShared>();
  shared->opener = std::move(opener);
  if (!starter) starter = start_detached_thread;
  // The body moves its captures out as it runs, so a starter must call it once at most. The
  // shared_ptr around the receiver keeps the lambda copyable, which std::function requires.
  auto body = [receiver = std::make_shared<TickReceiver>(std::move(receiver)), seeds = std::move(seeds),
               shared, link = std::move(link), status = std::move(status)]() mutable {
    IndexTickSinks sinks;
    sinks.status = std::move(status);
    seed_index_roots_from_pins(std::move(*receiver), std::move(seeds), std::move(shared), sinks);
    // The link is held for the thread's life and released with the rest here.
    link = {};
  };
  if (auto started = starter("tidewell-index-tick", std::move(body)); !started)
    return std::unexpected(started.error());
  return TickHandle(std::move(sender), std::move(shared));
}

bool search_cache_refresh_beat(const std::weak_ptr<SearchCache>& cache) {
  auto strong = cache.lock();
  if (!strong) {
    g_warning("Failed to upgrade `cache`");
    return false;
  }
  // With no visible window the refresh is skipped but the timer goes on, so updates resume at the
  // next beat after one reappears.
  if (any_window_visible()) strong->request_refresh();
  return true;
}

void start_index_tick(const std::shared_ptr<SearchCache>& cache, std::vector<SeedPlace> seeds,
                      IndexOpener opener, ThreadStarter starter) {
  // Records the calling thread as the main one, so this must be called on the main thread.
  SearchCacheLink link{cache, std::this_thread::get_id()};
  // The tick thread's reports reach the windows on the main context.
  auto status = [link](const TickStatus&) { link.deliver([](SearchCache& c) { c.notify_status_changed(); }); };
  auto handle = spawn_index_tick(std::move(seeds), std::move(link), std::move(status), std::move(opener),
                                 std::move(starter));
  // On failure the cache is untouched: an earlier tick and its timer stay in place.
  if (!handle) {
    std::string text =
        translate_format("The search cache could not start: {error}", {{"error", handle.error()}});
    g_warning("%s", text.c_str());
    return;
  }
  cache->set_tick(std::move(*handle));
  // The timer first fires after 5 seconds, so the windows get one refresh right away.
  cache->request_refresh();
  // Removing the old source also runs its destroy notify, which frees its weak pointer. Without
  // this a second start would leave two timers beating.
  if (cache->refresh_source != 0) g_source_remove(cache->refresh_source);
  cache->refresh_source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, 5000,
      [](gpointer data) -> gboolean {
        auto* weak = static_cast<std::weak_ptr<SearchCache>*>(data);
        if (search_cache_refresh_beat(*weak)) return G_SOURCE_CONTINUE;
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<SearchCache>(cache),
      [](gpointer data) { delete static_cast<std::weak_ptr<SearchCache>*>(data); });
}

bool any_window_visible() {
  GListModel* windows = gtk_window_get_toplevels();
  guint count = g_list_model_get_n_items(windows);
  for (guint i = 0; i < count; ++i) {
    // The model hands out a new reference for each item, which the Ref gives back; the list itself
    // belongs to GTK.
    Ref<GtkWidget> widget = Ref<GtkWidget>::adopt(GTK_WIDGET(g_list_model_get_item(windows, i)));
    if (!gtk_widget_get_visible(widget.get())) continue;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget.get()));
    // A window with no surface yet cannot be suspended, so it counts as visible.
    if (surface != nullptr && GDK_IS_TOPLEVEL(surface) &&
        (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_SUSPENDED) != 0)
      continue;
    return true;
  }
  return false;
}

IndexOpener default_index_opener() {
  // The path is worked out now and captured by value, so the opener can be called later and on
  // another thread.
  auto file = std::filesystem::path(g_get_user_cache_dir()) / "orvalend" / "search-index.json";
  return [file] { return open_file_index(file); };
}

}  // namespace tw
