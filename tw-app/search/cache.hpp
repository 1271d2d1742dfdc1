// The search cache: the windows' one handle on the search index. It owns the running index
// service, keeps the last status snapshot for synchronous readers on the main thread, turns
// every change into one refresh and announces it with "status-changed" and "contents-changed".
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/search/query.hpp"
#include "tw-core/search/service.hpp"

// The cache's face for the windows: "status-changed" when a new snapshot is stored, and
// "contents-changed" when the indexed names may have changed (neither has arguments).
G_BEGIN_DECLS
#define TW_TYPE_SEARCH_CACHE (tw_search_cache_get_type())
G_DECLARE_FINAL_TYPE(TwSearchCache, tw_search_cache, TW, SEARCH_CACHE, GObject)
G_END_DECLS

namespace tw {

// The address with at most one trailing "/" taken off; the cache compares folders this way.
[[nodiscard]] std::string_view without_trailing_slash(std::string_view address);

// What an operation of the cache fails with.
struct SearchCacheError {
  struct NotRunning {};
  struct CouldNotStart {
    std::string text;
  };
  struct StoppedUnexpectedly {};
  std::variant<NotRunning, CouldNotStart, IndexError, StoppedUnexpectedly> value;

  [[nodiscard]] bool not_running() const { return std::holds_alternative<NotRunning>(value); }
  // The translated sentence shown to the user and appended to warnings.
  [[nodiscard]] std::string message() const;
};

template <typename T>
using SearchCacheResult = std::expected<T, SearchCacheError>;

enum class FolderCacheState : std::uint8_t { Cached, Cacheable, NotCacheable };

// Pins added since the remembered list (uri, label) and addresses of pins gone from it.
struct QuickAccessChange {
  std::vector<PinRecord> added;
  std::vector<std::string> removed;
  [[nodiscard]] bool empty() const { return added.empty() && removed.empty(); }
};

// Stores `folders` unless `skip`; gives nothing when skipping or when nothing was remembered
// before. Addresses compare with one trailing "/" ignored on each side.
[[nodiscard]] QuickAccessChange remember_quick_access_folders(std::optional<std::vector<PinRecord>>& remembered,
                                                              std::vector<PinRecord> folders, bool skip);

class SearchCache : public std::enable_shared_from_this<SearchCache> {
 public:
  SearchCache();
  // Shuts the worker down when it still runs.
  ~SearchCache();
  SearchCache(const SearchCache&) = delete;
  SearchCache& operator=(const SearchCache&) = delete;

  // The object whose signals the windows connect to (lives as long as the cache).
  [[nodiscard]] TwSearchCache* object() const { return object_.get(); }
  void notify_status_changed();
  void notify_contents_changed();

  // State, on the main thread only.
  std::optional<IndexServiceHandle> service;
  std::optional<std::vector<PinRecord>> quick_access_folders;
  std::optional<IndexStatus> status;
  guint refresh_timer = 0;
  guint poll_timer = 0;
  std::uint64_t request_serial = 0;
  bool force_contents_changed = false;

  // A status read on the worker pool; only the newest request's answer is stored.
  void request_refresh(bool force);
  // One forced refresh 200 ms after the last call.
  void schedule_refresh();
  void emit_changes(IndexStatus snapshot);
  [[nodiscard]] std::optional<IndexStatus> roots_snapshot() const { return status; }
  // Timers removed, the worker shut down and its index thread joined, the service dropped.
  void stop();
  // Settings to the tick thread, and the pins added or removed since the last list indexed.
  void apply_places_change(std::vector<PinRecord> folders, IndexTickSettings settings, bool skip_pins = false);
  // The 5-second timer's body: false once the cache is gone.
  static bool poll(const std::weak_ptr<SearchCache>& cache);

  // Operations: each runs its index work on GLib's worker pool and answers on the main context.
  using Done = std::move_only_function<void(SearchCacheResult<void>)>;
  void add_root(std::string uri, std::string label, bool disable, Done done);
  void refresh_roots(std::optional<std::string> uri, Done done);
  void query(IndexQuery query, Ref<GCancellable> cancellable,
             std::move_only_function<void(SearchCacheResult<IndexAnswer>)> done);
  void note_changed_locations(std::vector<std::string> uris);
  // A folder was listed in a window: counts towards the often opened folders.
  void note_folder_opened(std::string uri);
  void index_pinned_folders(std::vector<PinRecord> added, std::vector<std::string> removed);
  void resume_server_indexing(std::string host);
  void pause_server_indexing(std::string host);
  void clear_server_names(std::string host);
  // From the stored snapshot alone.
  [[nodiscard]] FolderCacheState folder_cache_state(std::string_view address) const;

  // Runs `work` with the worker on the pool once the slot is filled (no pool thread waits for
  // the index to open), then `done` on the main context; NotRunning at once without a service.
  template <typename T>
  void run_index_task(std::move_only_function<IndexResult<T>(IndexWorker&)> work,
                      std::move_only_function<void(SearchCacheResult<T>)> done);

 private:
  void described(const char* description, std::move_only_function<IndexResult<void>(IndexWorker&)> work,
                 bool check_first);

  Ref<TwSearchCache> object_;
};

// The context's start of the cache, done once: the pins remembered, the notifier made, the
// service started (through `start`, the real one when empty), a first forced refresh and the
// 5-second poll. A service that cannot start leaves one warning and the cache not running.
using IndexServiceStarter = std::function<std::expected<IndexServiceHandle, IndexError>(IndexTickStart)>;
void start_search_cache(const std::shared_ptr<SearchCache>& cache, IndexTickStart start,
                        IndexServiceStarter starter = {});

// The first root, not switched off, that equals, holds or lies inside the folder (from the
// stored snapshot; trailing slashes ignored).
[[nodiscard]] std::optional<std::string> root_touching(const SearchCache& cache, std::string_view folder);

// False for the addresses that can never be a root: the home page, This PC, Network, Settings, a
// device, an SMB server without a share, and every address the index itself refuses as a root
// (the gallery, the Recycle Bin, the recent pages, a folder inside an archive): offering those
// would only end in the index's refusal.
[[nodiscard]] bool may_be_cached(std::string_view address);

// At least one toplevel window of the process is visible and not suspended.
[[nodiscard]] bool any_window_visible();

}  // namespace tw

#include "tw-core/archive/worker.hpp"
#include "tw-core/base/main_context.hpp"

namespace tw {

template <typename T>
void SearchCache::run_index_task(std::move_only_function<IndexResult<T>(IndexWorker&)> work,
                                 std::move_only_function<void(SearchCacheResult<T>)> done) {
  if (!service) {
    done(std::unexpected(SearchCacheError{SearchCacheError::NotRunning{}}));
    return;
  }
  std::shared_ptr<IndexWorkerSlot> slot = service->worker_slot;
  slot->when_filled([slot, work = std::move(work), done = std::move(done)]() mutable {
    post_to_context(nullptr, [slot = std::move(slot), work = std::move(work), done = std::move(done)]() mutable {
      run_archive_task<SearchCacheResult<T>>(
          Ref<GCancellable>(),
          [slot = std::move(slot), work = std::move(work)]() mutable -> SearchCacheResult<T> {
            const IndexWorkerSlot::Value value = slot->wait();
            if (const auto* failure = std::get_if<std::string>(&value))
              return std::unexpected(SearchCacheError{SearchCacheError::CouldNotStart{*failure}});
            // A task that throws has no result to hand back.
            try {
              auto result = work(*std::get<std::shared_ptr<IndexWorker>>(value));
              if (!result) return std::unexpected(SearchCacheError{std::move(result.error())});
              if constexpr (std::is_void_v<T>)
                return {};
              else
                return std::move(*result);
            } catch (...) {
              return std::unexpected(SearchCacheError{SearchCacheError::StoppedUnexpectedly{}});
            }
          },
          std::move(done));
    });
  });
}

}  // namespace tw
