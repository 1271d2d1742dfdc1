// The per-user search database: where it lies, how it and its companions are kept private,
// its schema and upgrades, the pool of connections every operation borrows, and the lock that
// makes one process the index owner. The handle is cheap to copy and safe to share.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/search/index_error.hpp"
#include "tw-core/search/index_root.hpp"
#include "tw-core/search/statement.hpp"

struct sqlite3;
typedef struct _GCancellable GCancellable;

namespace tw {

struct IndexEntry;
struct IndexQuery;
struct IndexRequest;
struct IndexAnswer;

inline constexpr std::string_view kIndexFolderName = "orvalend";
inline constexpr std::string_view kIndexDatabaseName = "search.sqlite3";
inline constexpr std::string_view kIndexOwnerLockName = "index-owner.lock";
inline constexpr std::size_t kMaxIdleConnections = 4;
inline constexpr int kBusyTimeoutMs = 8000;

// Idle connections, last returned first out; closed when the pool goes.
class ConnectionPool {
 public:
  ConnectionPool() = default;
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  ~ConnectionPool();
  [[nodiscard]] sqlite3* take();
  void give_back(sqlite3* db);
  [[nodiscard]] std::size_t idle() const;

 private:
  mutable std::mutex mutex_;
  std::vector<sqlite3*> idle_;
};

// One borrowed connection; handed back to the pool when it goes.
class PooledConnection {
 public:
  PooledConnection(std::shared_ptr<ConnectionPool> pool, sqlite3* db) : pool_(std::move(pool)), db_(db) {}
  PooledConnection(PooledConnection&& other) noexcept
      : pool_(std::move(other.pool_)), db_(std::exchange(other.db_, nullptr)) {}
  PooledConnection& operator=(PooledConnection&&) = delete;
  PooledConnection(const PooledConnection&) = delete;
  ~PooledConnection();
  // Stops the program when the connection was handed back already.
  [[nodiscard]] sqlite3* get() const;
  void release();

 private:
  std::shared_ptr<ConnectionPool> pool_;
  sqlite3* db_;
};

// A borrowed connection inside a transaction: rolled back, then handed back, unless committed.
struct ConnectionTransaction {
  PooledConnection connection;
  Transaction transaction;
  [[nodiscard]] sqlite3* db() const { return connection.get(); }
};

struct FolderVisit;

class SearchIndex {
 public:
  std::filesystem::path folder;
  std::filesystem::path database;
  std::shared_ptr<ConnectionPool> pool;
  // The SQLite library lacks FTS5 or its trigram tokenizer: queries go without the full-text table.
  bool full_text_unavailable = false;

  [[nodiscard]] static IndexResult<SearchIndex> open_default();
  [[nodiscard]] static IndexResult<SearchIndex> open(const std::filesystem::path& folder);
  // Checks the folder and the database files again before every borrow.
  [[nodiscard]] IndexResult<PooledConnection> connection() const;
  [[nodiscard]] IndexResult<ConnectionTransaction> transaction(Transaction::Kind kind) const;

  // Roots.
  [[nodiscard]] IndexResult<IndexStatus> status() const;
  [[nodiscard]] IndexResult<std::vector<IndexRoot>> roots() const;
  [[nodiscard]] IndexResult<std::optional<IndexRoot>> enabled_root(std::string_view uri) const;
  [[nodiscard]] IndexResult<void> set_root(std::string_view uri, RootCaching caching, std::string_view label,
                                           HiddenItems hidden_items) const;
  [[nodiscard]] IndexResult<void> clear_root(std::string_view uri) const;
  [[nodiscard]] IndexResult<void> set_root_update_mode(std::string_view uri, UpdateMode mode,
                                                       std::uint64_t watch_count,
                                                       std::string_view watch_error) const;
  [[nodiscard]] IndexResult<void> mark_interrupted_scans() const;
  // The normal address when a new root row was made for the pin.
  [[nodiscard]] IndexResult<std::optional<std::string>> add_pinned_root(std::string_view uri,
                                                                        std::string_view label) const;
  [[nodiscard]] IndexResult<void> remove_pinned_root(std::string_view uri) const;
  // Some enabled root holds the location and its policy allows it.
  [[nodiscard]] IndexResult<bool> is_covered(std::string_view location) const;
  [[nodiscard]] IndexResult<std::optional<RootOrigin>> root_origin(std::string_view uri) const;
  [[nodiscard]] IndexResult<bool> pin_indexing_off() const;
  [[nodiscard]] IndexResult<void> set_pin_indexing(bool off) const;
  [[nodiscard]] IndexResult<bool> migration_applied(std::string_view name) const;
  // Frequent indexing (frequent.cpp): off unless switched on; switching off forgets visits and skips.
  [[nodiscard]] IndexResult<bool> frequent_indexing_enabled() const;
  [[nodiscard]] IndexResult<void> set_frequent_indexing(bool enabled) const;
  // False, writing nothing, while frequent indexing is off.
  [[nodiscard]] IndexResult<bool> record_folder_visit(std::string_view uri, double now) const;
  [[nodiscard]] IndexResult<std::vector<FolderVisit>> folder_visits() const;
  [[nodiscard]] IndexResult<std::vector<std::string>> frequent_root_uris() const;
  [[nodiscard]] IndexResult<std::vector<std::string>> recent_frequent_skips(double now) const;
  // The address when a new frequent root row was made; none when refused.
  [[nodiscard]] IndexResult<std::optional<std::string>> add_frequent_root(std::string_view uri) const;
  [[nodiscard]] IndexResult<void> drop_frequent_root(std::string_view uri) const;
  // Drops a frequent root that proved too large and keeps it from coming back for 30 days.
  [[nodiscard]] IndexResult<bool> retire_frequent_root(std::string_view uri, double now) const;
  [[nodiscard]] IndexResult<void> mark_migration(std::string_view name) const;

  // Requests for the index owner (requests.hpp), oldest first; a request queued again moves to
  // the end and runs once.
  [[nodiscard]] IndexResult<void> queue_index_request(const IndexRequest& request) const;
  [[nodiscard]] IndexResult<std::vector<IndexRequest>> take_index_requests() const;

  // The cached search (query.hpp); blocking, for worker threads.
  [[nodiscard]] IndexResult<IndexAnswer> query(const IndexQuery& query, GCancellable* cancellable) const;

  // Scans and entry writes.
  [[nodiscard]] IndexResult<ScanGeneration> begin_root_scan(std::string_view root) const;
  [[nodiscard]] IndexResult<std::uint64_t> write_scan_batch(std::string_view root, std::string_view generation,
                                                            std::span<const IndexEntry> items,
                                                            std::size_t maximum) const;
  [[nodiscard]] IndexResult<void> finish_root_scan(std::string_view root, std::string_view generation,
                                                   std::optional<std::string_view> message) const;
  [[nodiscard]] IndexResult<std::vector<std::string>> replace_folder_listing(const IndexRoot& root,
                                                                             std::string_view folder,
                                                                             std::span<const IndexEntry> items,
                                                                             GCancellable* cancellable) const;
  [[nodiscard]] IndexResult<std::vector<std::string>> indexed_folders_after(std::string_view root,
                                                                            std::string_view after,
                                                                            std::uint64_t limit) const;
};

// The address in its normal form, or the Invalid error with the normaliser's text.
[[nodiscard]] IndexResult<std::string> normalised_root(std::string_view uri);
// The same, refusing devices and bare SMB servers: neither can be a root.
[[nodiscard]] IndexResult<std::string> cacheable_root(std::string_view uri);

// The policy test of one location below one root; false when the policy cannot be built.
[[nodiscard]] bool root_allows_location(const std::filesystem::path& index_folder, std::string_view root_uri,
                                        HiddenItems hidden_items, std::string_view location);
// The host of an address's authority, when it has one.
[[nodiscard]] std::optional<std::string> location_host(std::string_view uri);
// An enabled root on the host that has not finished a scan and holds nothing yet.
[[nodiscard]] bool root_awaits_resume(std::string_view host, const IndexRoot& root);

// Runs the schema, its upgrades and the full-text table on a fresh connection, in one
// immediate transaction; sets `full_text_unavailable` when SQLite lacks the full-text table.
[[nodiscard]] IndexResult<void> create_index_schema(sqlite3* db, bool& full_text_unavailable);

// The lock file's descriptor, not yet locked.
[[nodiscard]] IndexResult<UniqueFd> open_index_owner_lock(const std::filesystem::path& folder);
// The exclusive, non-blocking lock: true when this descriptor now holds it.
[[nodiscard]] bool try_take_index_owner_lock(const UniqueFd& lock);

}  // namespace tw
