// The tables, indexes and triggers of the search database, created on every open and upgraded
// in place: older files gain the missing columns, counts and full-text table once.
#include <sqlite3.h>

#include <array>
#include <set>

#include "tw-core/search/index.hpp"
#include "tw-core/search/search_keys.hpp"

namespace tw {

namespace {

// These run on every open, and IF NOT EXISTS makes them do nothing where the object is already
// there. A column added to a CREATE TABLE here would therefore not reach existing files; for roots
// it belongs in kRootUpgrades. The key on root and uri together lets one address be stored under
// two roots. The id of entries is also the row number that names_fts refers to.
constexpr std::array kMainSchema = {
    R"(CREATE TABLE IF NOT EXISTS roots(
  uri TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  status TEXT NOT NULL DEFAULT 'Not indexed',
  updated REAL NOT NULL DEFAULT 0,
  scanned INTEGER NOT NULL DEFAULT 0,
  error TEXT NOT NULL DEFAULT '',
  generation TEXT NOT NULL DEFAULT '',
  include_hidden INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS entries(
  id INTEGER PRIMARY KEY,
  root TEXT NOT NULL,
  uri TEXT NOT NULL,
  parent TEXT NOT NULL,
  name TEXT NOT NULL,
  search_text TEXT NOT NULL,
  is_dir INTEGER NOT NULL,
  hidden INTEGER NOT NULL,
  size INTEGER,
  modified REAL NOT NULL,
  kind TEXT NOT NULL,
  type TEXT NOT NULL,
  generation TEXT NOT NULL,
  seen REAL NOT NULL,
  UNIQUE(root, uri)))",
    // Files made for a short while had a unique index of this name and no constraint: the
    // statement leaves theirs standing, so they still open and still keep an address once.
    "CREATE INDEX IF NOT EXISTS entries_root_uri ON entries(root, uri)",
    "CREATE INDEX IF NOT EXISTS entries_parent ON entries(parent)",
    "CREATE TABLE IF NOT EXISTS index_requests(key TEXT PRIMARY KEY, kind TEXT, uri TEXT, created REAL)",
    "CREATE TABLE IF NOT EXISTS index_migrations(name TEXT PRIMARY KEY, applied REAL NOT NULL)",
    "CREATE TABLE IF NOT EXISTS index_options(name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS folder_visits(uri TEXT PRIMARY KEY, score REAL NOT NULL, updated REAL NOT NULL)",
    "CREATE TABLE IF NOT EXISTS frequent_skipped(uri TEXT PRIMARY KEY, skipped REAL NOT NULL)",
};

// Both texts are pasted into ALTER TABLE as they stand, so they must be fixed SQL and not outside
// input.
struct UpgradeColumn {
  const char* name;
  const char* declaration;
};

// New files get these columns the same way as old ones, since the CREATE TABLE for roots does not
// have them. Each needs its default: SQLite refuses to add a NOT NULL column without one.
constexpr std::array kRootUpgrades = {
    UpgradeColumn{"update_mode", "TEXT NOT NULL DEFAULT 'Not watching'"},
    UpgradeColumn{"watch_count", "INTEGER NOT NULL DEFAULT 0"},
    UpgradeColumn{"watch_error", "TEXT NOT NULL DEFAULT ''"},
    UpgradeColumn{"last_event", "REAL NOT NULL DEFAULT 0"},
    UpgradeColumn{"pin_added", "INTEGER NOT NULL DEFAULT 0"},
    UpgradeColumn{"frequent_added", "INTEGER NOT NULL DEFAULT 0"},
};

// Pasted into trigger bodies, where each statement must end with its own semicolon.
#define TW_REVISION_STEP "UPDATE cache_revision SET revision=revision+1 WHERE singleton=1;"

// The number grows by one for each changed row, so a reader can compare it with an earlier value
// to learn whether its results are stale. The entry update trigger leaves out generation and seen,
// so a rescan that merely restamps a row does not count. IS NOT is needed because size may be
// NULL: a change from NULL to 5 is seen, while <> would yield NULL and not fire. An edited trigger
// needs a new name or a drop, since existing files keep the old body.
constexpr std::array kRevisionSchema = {
    "CREATE TABLE IF NOT EXISTS cache_revision(singleton INTEGER PRIMARY KEY CHECK(singleton=1), "
    "revision INTEGER NOT NULL)",
    "INSERT OR IGNORE INTO cache_revision(singleton, revision) VALUES(1, 0)",
    "CREATE TRIGGER IF NOT EXISTS cache_entry_insert AFTER INSERT ON entries BEGIN " TW_REVISION_STEP " END",
    "CREATE TRIGGER IF NOT EXISTS cache_entry_delete AFTER DELETE ON entries BEGIN " TW_REVISION_STEP " END",
    "CREATE TRIGGER IF NOT EXISTS cache_entry_update AFTER UPDATE ON entries WHEN "
    "old.root IS NOT new.root OR old.uri IS NOT new.uri OR old.parent IS NOT new.parent OR "
    "old.name IS NOT new.name OR old.search_text IS NOT new.search_text OR old.is_dir IS NOT new.is_dir OR "
    "old.hidden IS NOT new.hidden OR old.size IS NOT new.size OR old.modified IS NOT new.modified OR "
    "old.kind IS NOT new.kind OR old.type IS NOT new.type BEGIN " TW_REVISION_STEP " END",
    "CREATE TRIGGER IF NOT EXISTS cache_root_insert AFTER INSERT ON roots BEGIN " TW_REVISION_STEP " END",
    "CREATE TRIGGER IF NOT EXISTS cache_root_delete AFTER DELETE ON roots BEGIN " TW_REVISION_STEP " END",
    "CREATE TRIGGER IF NOT EXISTS cache_root_update AFTER UPDATE ON roots WHEN "
    "old.uri IS NOT new.uri OR old.enabled IS NOT new.enabled OR old.generation IS NOT new.generation OR "
    "old.include_hidden IS NOT new.include_hidden OR old.status IS NOT new.status OR "
    "old.updated IS NOT new.updated BEGIN " TW_REVISION_STEP " END",
};

// The first entry of a root creates its row with 1, and later ones add to it.
#define TW_COUNT_UP(ROOT) \
  "INSERT INTO root_counts(root, entries) VALUES(" ROOT ", 1) ON CONFLICT(root) DO UPDATE SET entries=entries+1;"
// The row goes when the count reaches zero, so a root without entries has no row, and a reader
// must take a missing row as 0.
#define TW_COUNT_DOWN(ROOT)                                                  \
  "UPDATE root_counts SET entries=entries-1 WHERE root=" ROOT ";"            \
  "DELETE FROM root_counts WHERE root=" ROOT " AND entries<=0;"

// Keeps the number of entries per root at hand, so it need not be counted from the table. Moving
// an entry from a root with 3 to one with none leaves 2 and 1.
constexpr std::array kCountSchema = {
    "CREATE TABLE IF NOT EXISTS root_counts(root TEXT PRIMARY KEY, entries INTEGER NOT NULL)",
    "CREATE TRIGGER IF NOT EXISTS root_count_insert AFTER INSERT ON entries BEGIN " TW_COUNT_UP("new.root") " END",
    "CREATE TRIGGER IF NOT EXISTS root_count_delete AFTER DELETE ON entries BEGIN " TW_COUNT_DOWN("old.root") " END",
    "CREATE TRIGGER IF NOT EXISTS root_count_move AFTER UPDATE OF root ON entries WHEN old.root IS NOT new.root "
    "BEGIN " TW_COUNT_DOWN("old.root") TW_COUNT_UP("new.root") " END",
};

// The name index does not store the text itself but reads it from entries, so these triggers must
// keep the two in step. FTS5's 'delete' command needs exactly the text that was indexed, hence
// old.search_text; other text would damage the index. For the same reason an update removes the
// old text before it adds the new one.
constexpr std::array kNamesTriggers = {
    "CREATE TRIGGER IF NOT EXISTS names_insert AFTER INSERT ON entries BEGIN "
    "INSERT INTO names_fts(rowid, search_text) VALUES(new.id, new.search_text); END",
    "CREATE TRIGGER IF NOT EXISTS names_delete AFTER DELETE ON entries BEGIN "
    "INSERT INTO names_fts(names_fts, rowid, search_text) VALUES('delete', old.id, old.search_text); END",
    "CREATE TRIGGER IF NOT EXISTS names_update AFTER UPDATE OF search_text ON entries "
    "WHEN old.search_text<>new.search_text BEGIN "
    "INSERT INTO names_fts(names_fts, rowid, search_text) VALUES('delete', old.id, old.search_text); "
    "INSERT INTO names_fts(rowid, search_text) VALUES(new.id, new.search_text); END",
};

#undef TW_REVISION_STEP
#undef TW_COUNT_UP
#undef TW_COUNT_DOWN

// Stops at the first statement that fails. Those before it have run, so the caller's transaction
// has to cover the whole batch.
template <std::size_t N>
IndexResult<void> run_batch(sqlite3* db, const std::array<const char*, N>& batch) {
  for (const char* sql : batch)
    if (auto done = run_statement(db, sql, {}); !done) return std::unexpected(std::move(done.error()));
  return {};
}

// SQLite has no IF NOT EXISTS for ADD COLUMN, and adding a column twice is an error. The existing
// names are therefore read first and just the missing ones added, which also copes with a file
// that has some of them.
IndexResult<void> upgrade_root_columns(sqlite3* db) {
  std::set<std::string> present;
  auto read = run_statement(db, "SELECT name FROM pragma_table_info('roots')", {},
                            [&](const SqlRow& row) -> std::optional<IndexError> {
                              auto name = row.text("name");
                              if (!name) return std::move(name.error());
                              present.insert(std::move(*name));
                              return std::nullopt;
                            });
  if (!read) return std::unexpected(std::move(read.error()));
  for (const UpgradeColumn& column : kRootUpgrades) {
    if (present.contains(column.name)) continue;
    const std::string sql = std::string("ALTER TABLE roots ADD COLUMN ") + column.name + " " + column.declaration;
    if (auto done = run_statement(db, sql, {}); !done) return std::unexpected(std::move(done.error()));
  }
  return {};
}

// The query must name its result column "answer". A query that returns no row counts as false.
IndexResult<bool> ask(sqlite3* db, std::string_view sql, std::initializer_list<SqlValue> values) {
  auto answer = read_one<bool>(db, sql, values, [](const SqlRow& row) -> IndexResult<bool> {
    return row.flag("answer");
  });
  if (!answer) return std::unexpected(std::move(answer.error()));
  return answer->value_or(false);
}

// Counts the entries that were there before the count triggers existed. The marker row keeps later
// opens from counting the whole table again, as the triggers carry the numbers on from here.
IndexResult<void> fill_root_counts_once(sqlite3* db) {
  auto done = ask(db, "SELECT count(*) > 0 AS answer FROM index_migrations WHERE name=?1", {"root-counts"});
  if (!done) return std::unexpected(std::move(done.error()));
  if (*done) return {};
  // Writes whole counts instead of adding to them, so a row the triggers have already made is
  // corrected: three entries under one root and two under another give 3 and 2. An empty table
  // adds nothing, but the step is still marked as done.
  auto filled = run_statement(db,
                              "INSERT OR REPLACE INTO root_counts(root, entries) "
                              "SELECT root, count(*) FROM entries GROUP BY root",
                              {});
  if (!filled) return std::unexpected(std::move(filled.error()));
  auto marked = run_statement(db, "INSERT OR IGNORE INTO index_migrations(name, applied) VALUES(?1, ?2)",
                              {"root-counts", unix_now_seconds()});
  if (!marked) return std::unexpected(std::move(marked.error()));
  return {};
}

IndexResult<void> ensure_names_fts(sqlite3* db, bool& full_text_unavailable) {
  // Must be asked before the CREATE below, after which the table exists either way and the need
  // for a rebuild could no longer be told.
  auto existed = ask(db, "SELECT count(*) > 0 AS answer FROM sqlite_master WHERE type='table' AND name='names_fts'", {});
  if (!existed) return std::unexpected(std::move(existed.error()));
  auto made = run_statement(db,
                            "CREATE VIRTUAL TABLE IF NOT EXISTS names_fts USING "
                            "fts5(search_text,content='entries',content_rowid='id',tokenize='trigram')",
                            {});
  if (!made) {
    const auto* failure = std::get_if<DatabaseFailure>(&made.error().payload);
    // SQLITE_ERROR is what SQLite gives when FTS5 or its trigram tokenizer is not available. The
    // open then succeeds with the flag set, and returning before the triggers are made matters:
    // they would make writes to entries fail for want of the table. Other codes, such as a busy or
    // full database, are passed on as errors.
    if (failure != nullptr && failure->code == SQLITE_ERROR) {
      full_text_unavailable = true;
      return {};
    }
    return std::unexpected(std::move(made.error()));
  }
  if (auto triggers = run_batch(db, kNamesTriggers); !triggers) return triggers;
  // A scan commits every listed batch, and each commit leaves the name index a small segment.
  // Merged at every fourth segment of a level (the default), a first scan spent a sixth of its
  // time rewriting them; at every eighth that work shrinks and a query still meets few segments.
  if (auto merging = run_statement(db, "INSERT INTO names_fts(names_fts, rank) VALUES('automerge', 8)", {}); !merging)
    return std::unexpected(std::move(merging.error()));
  // A table just made knows nothing of rows that were in entries before its triggers, so it is
  // filled from them once. One that already existed is kept up to date by the triggers and skips
  // this costly step.
  if (!*existed) {
    auto rebuilt = run_statement(db, "INSERT INTO names_fts(names_fts) VALUES('rebuild')", {});
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  }
  return {};
}

}  // namespace

// Runs every step in one transaction, committed only when all have succeeded. Immediate takes the
// write lock at the start, so two processes opening the same file cannot both find a column
// missing and both try to add it. The order matters: the tables come before the triggers on them,
// and root_counts exists before it is filled.
IndexResult<void> create_index_schema(sqlite3* db, bool& full_text_unavailable) {
  auto transaction = Transaction::begin(db, Transaction::Kind::Immediate);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  if (auto done = run_batch(db, kMainSchema); !done) return done;
  if (auto done = upgrade_root_columns(db); !done) return done;
  if (auto done = run_batch(db, kRevisionSchema); !done) return done;
  if (auto done = run_batch(db, kCountSchema); !done) return done;
  if (auto done = fill_root_counts_once(db); !done) return done;
  if (auto done = ensure_names_fts(db, full_text_unavailable); !done) return done;
  return transaction->commit();
}

}  // namespace tw
