#include "tw-core/search/index.hpp"
#include "tw-core/search/statement.hpp"

#include <glib.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tw {

namespace {

IndexError private_error(PrivateStorageError error) { return IndexError::from_private_storage(std::move(error)); }

// A database file or companion must be the user's own regular file with one link; its mode is
// narrowed to 0600. Checked by path: opening it would let closing our descriptor drop SQLite's
// own locks on the file.
IndexResult<bool> secure_database_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(private_error(private_storage_error(path, IoError::last_os_error())));
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != effective_uid() || st.st_nlink != 1)
    return std::unexpected(IndexError::from_private_storage(
        PrivateStorageError{PrivateStorageError::Refused{PrivateStorageRefusal::FileNotPrivate, path, 0}}));
  if ((st.st_mode & 07777) != 0600 && ::fchmodat(AT_FDCWD, path.c_str(), 0600, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(private_error(private_storage_error(path, IoError::last_os_error())));
  return true;
}

IndexResult<void> secure_database_files(const std::filesystem::path& database) {
  auto main = secure_database_file(database);
  if (!main) return std::unexpected(std::move(main.error()));
  if (!*main) return std::unexpected(private_error(private_storage_error(database, IoError::from_errno(ENOENT))));
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    auto companion = secure_database_file(database.string() + suffix);
    if (!companion) return std::unexpected(std::move(companion.error()));
  }
  return {};
}

IndexResult<sqlite3*> open_connection(const std::filesystem::path& database) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(database.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    IndexError error = database_error(db, rc);
    sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
  }
  rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (rc != SQLITE_OK) {
    IndexError error = database_error(db, rc);
    sqlite3_close_v2(db);
    return std::unexpected(std::move(error));
  }
  // A scan commits once per folder. With the WAL journal, syncing at checkpoints only keeps the
  // file whole through a crash and loses at most the last commits, which the next scan writes
  // again; syncing every commit made a first scan wait on the disk for most of its time. The
  // statement journals of the batch writes stay in memory rather than in files made and removed
  // for each batch.
  (void)sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  (void)sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
  return db;
}

}  // namespace

ConnectionPool::~ConnectionPool() {
  for (sqlite3* db : idle_) {
    forget_kept_statements(db);
    sqlite3_close_v2(db);
  }
}

sqlite3* ConnectionPool::take() {
  std::lock_guard lock(mutex_);
  if (idle_.empty()) return nullptr;
  sqlite3* db = idle_.back();
  idle_.pop_back();
  return db;
}

void ConnectionPool::give_back(sqlite3* db) {
  {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdleConnections) {
      idle_.push_back(db);
      return;
    }
  }
  forget_kept_statements(db);
  sqlite3_close_v2(db);
}

std::size_t ConnectionPool::idle() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

PooledConnection::~PooledConnection() { release(); }

sqlite3* PooledConnection::get() const {
  if (db_ == nullptr) {
    std::fputs("a connection is borrowed\n", stderr);
    std::abort();
  }
  return db_;
}

void PooledConnection::release() {
  sqlite3* db = std::exchange(db_, nullptr);
  if (db == nullptr) return;
  roll_back_if_open(db);
  if (pool_) {
    pool_->give_back(db);
  } else {
    forget_kept_statements(db);
    sqlite3_close_v2(db);
  }
}

IndexResult<SearchIndex> SearchIndex::open_default() {
  return open(std::filesystem::path(g_get_user_cache_dir()) / kIndexFolderName);
}

IndexResult<SearchIndex> SearchIndex::open(const std::filesystem::path& folder) {
  if (auto made = ensure_private_folder(folder); !made) return std::unexpected(private_error(std::move(made.error())));
  SearchIndex index;
  index.folder = folder;
  index.database = folder / kIndexDatabaseName;
  index.pool = std::make_shared<ConnectionPool>();
  // SQLite would create the file with the process umask: make it ourselves, private.
  struct stat st {};
  if (::lstat(index.database.c_str(), &st) != 0) {
    auto file = open_private_file(index.database, {.create = true, .write = true});
    if (!file) return std::unexpected(private_error(std::move(file.error())));
  }
  auto connection = index.connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  sqlite3* db = connection->get();
  if (auto wal = run_statement(db, "PRAGMA journal_mode=WAL", {}); !wal) return std::unexpected(std::move(wal.error()));
  if (auto schema = create_index_schema(db, index.full_text_unavailable); !schema)
    return std::unexpected(std::move(schema.error()));
  return index;
}

IndexResult<PooledConnection> SearchIndex::connection() const {
  if (auto made = ensure_private_folder(folder); !made) return std::unexpected(private_error(std::move(made.error())));
  if (auto secured = secure_database_files(database); !secured) return std::unexpected(std::move(secured.error()));
  if (sqlite3* db = pool->take()) return PooledConnection(pool, db);
  auto db = open_connection(database);
  if (!db) return std::unexpected(std::move(db.error()));
  return PooledConnection(pool, *db);
}

IndexResult<ConnectionTransaction> SearchIndex::transaction(Transaction::Kind kind) const {
  auto borrowed = connection();
  if (!borrowed) return std::unexpected(std::move(borrowed.error()));
  auto begun = Transaction::begin(borrowed->get(), kind);
  if (!begun) return std::unexpected(std::move(begun.error()));
  return ConnectionTransaction{std::move(*borrowed), std::move(*begun)};
}

IndexResult<UniqueFd> open_index_owner_lock(const std::filesystem::path& folder) {
  auto file = open_private_file(folder / kIndexOwnerLockName, {.create = true, .write = true});
  if (!file) return std::unexpected(private_error(std::move(file.error())));
  return std::move(*file);
}

bool try_take_index_owner_lock(const UniqueFd& lock) {
  return lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace tw
