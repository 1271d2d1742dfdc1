// The thread tidewell-index-tick that drives the search index, the handle the search cache
// keeps of it, and the timer that has the cache refresh what windows show of the index.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/search/index_tick.hpp"

// The search cache's face for the windows: "status-changed" when the index reports, and
// "contents-changed" when what the index holds changed (neither has arguments).
G_BEGIN_DECLS
#define TW_TYPE_SEARCH_CACHE (tw_search_cache_get_type())
G_DECLARE_FINAL_TYPE(TwSearchCache, tw_search_cache, TW, SEARCH_CACHE, GObject)
G_END_DECLS

namespace tw {

// Releasing the handle stops the index worker once the index is open, then closes the
// channel: the thread ends after its current pass.
class TickHandle {
 public:
  TickHandle(TickSender sender, std::shared_ptr<IndexShared> shared)
      : sender_(std::move(sender)), shared_(std::move(shared)) {}
  TickHandle(TickHandle&&) noexcept = default;
  TickHandle& operator=(TickHandle&& other) noexcept;
  ~TickHandle();

  void send(IndexOptions options) { sender_.send(options); }
  const std::shared_ptr<IndexShared>& shared() const { return shared_; }

 private:
  void release();
  TickSender sender_;
  std::shared_ptr<IndexShared> shared_;
};

// What windows show of the index; lives on the main thread.
class SearchCache {
 public:
  SearchCache();
  // The object whose signals the windows connect to (lives as long as the cache).
  TwSearchCache* object() const { return object_.get(); }
  void notify_status_changed();
  void notify_contents_changed();
  // Hook: the search side will report its cache roots here; until then the list stays empty.
  std::vector<std::string> root_addresses;
  // Replaces (and so releases) any earlier handle.
  void set_tick(std::optional<TickHandle> handle) { tick_ = std::move(handle); }
  bool has_tick() const { return tick_.has_value(); }
  TickHandle* tick() { return tick_ ? &*tick_ : nullptr; }
  void request_refresh();
  int refresh_requests() const { return refresh_requests_; }
  // Called on every refresh request (the windows' views hook in here).
  std::function<void()> on_refresh;
  guint refresh_source = 0;

 private:
  Ref<TwSearchCache> object_;
  std::optional<TickHandle> tick_;
  int refresh_requests_ = 0;
};

// How the tick thread reaches the search cache: results are handed to the main context and
// dropped there when the cache is gone.
struct SearchCacheLink {
  std::weak_ptr<SearchCache> cache;
  std::thread::id main_thread;
  void deliver(std::function<void(SearchCache&)> work) const;
};

using ThreadStarter =
    std::function<std::expected<void, std::string>(std::string name, std::function<void()> body)>;

// Starts the detached thread tidewell-index-tick; the error is the system's text.
std::expected<TickHandle, std::string> spawn_index_tick(
    std::vector<SeedPlace> seeds, SearchCacheLink link,
    std::function<void(const TickStatus&)> status, IndexOpener opener,
    ThreadStarter starter = {});

// The context's start of the index tick: the handle into the cache, a first refresh and the
// 5-second refresh timer; a thread that cannot start leaves a warning and no tick.
void start_index_tick(const std::shared_ptr<SearchCache>& cache, std::vector<SeedPlace> seeds,
                      IndexOpener opener, ThreadStarter starter = {});

// One beat of the refresh timer; false once the cache is gone (the timer then goes).
bool search_cache_refresh_beat(const std::weak_ptr<SearchCache>& cache);

// At least one toplevel window of the process is visible and not suspended.
bool any_window_visible();

// The index the context opens: search-index.json in the program's cache folder.
IndexOpener default_index_opener();

}  // namespace tw
