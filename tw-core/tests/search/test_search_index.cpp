/*
 * Checks the index's SQLite file: its schema, the upgrade of older files, the revision counter,
 * the connection pool, file modes and locks. Tests read or change the file with SQL through
 * shell(), so that the triggers and constraints in the file are tested and not only the index's
 * own methods. The upgrade tests write an older file before the first open. Two tests start
 * another program to compete for a lock.
 */
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <utility>

#include "index_fixture.hpp"

namespace tw {
namespace {

using testing::IndexFixture;
using SearchDatabase = IndexFixture;

mode_t mode_of(const std::filesystem::path& path) {
  // lstat looks at a link itself. The mask drops the file type and keeps the permission bits;
  // after a failed call the zeroed struct gives 0.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The two tables of a release before the upgrade columns, the entries' table ended by `end`.
std::string older_tables(const std::string& end) {
  // The text in `end` goes before the closing parenthesis of the entries' table, so it can be
  // empty or a constraint that starts with a comma.
  return "CREATE TABLE roots(uri TEXT PRIMARY KEY, label TEXT NOT NULL, enabled INTEGER NOT NULL DEFAULT 1, "
         "status TEXT NOT NULL DEFAULT 'Not indexed', updated REAL NOT NULL DEFAULT 0, scanned INTEGER NOT NULL "
         "DEFAULT 0, error TEXT NOT NULL DEFAULT '', generation TEXT NOT NULL DEFAULT '', include_hidden INTEGER "
         "NOT NULL DEFAULT 0);"
         "CREATE TABLE entries(id INTEGER PRIMARY KEY, root TEXT NOT NULL, uri TEXT NOT NULL, parent TEXT NOT NULL, "
         "name TEXT NOT NULL, search_text TEXT NOT NULL, is_dir INTEGER NOT NULL, hidden INTEGER NOT NULL, size "
         "INTEGER, modified REAL NOT NULL, kind TEXT NOT NULL, type TEXT NOT NULL, generation TEXT NOT NULL, seen "
         "REAL NOT NULL" + end + ");";
}

// One address of one root written twice.
const std::string kOneAddressTwice = [] {
  // OR IGNORE skips a row that breaks a unique rule without an error, so a count of 1 shows the
  // rule at work and 2 would show that it is missing.
  const std::string row = "INSERT OR IGNORE INTO entries(root, uri, parent, name, search_text, is_dir, hidden, "
                          "modified, kind, type, generation, seen) VALUES('file:///a', 'file:///a/x', 'file:///a', "
                          "'x', 'x', 0, 0, 0, 'file', '', 'g', 0);";
  return row + row;
}();

TEST_F(SearchDatabase, FreshFolderGetsPrivateFilesAndTheWholeSchema) {
  const SearchIndex index = open_index();
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "search.sqlite3"), 0600u);
  EXPECT_FALSE(index.full_text_unavailable);
  EXPECT_EQ(shell("PRAGMA journal_mode"), "wal");
  // Every borrowed connection, new or from the pool, syncs at checkpoints only (NORMAL, 1) and
  // keeps its statement journals in memory (MEMORY, 2).
  for (int borrow = 0; borrow < 2; ++borrow) {
    // The connection goes back to the pool when the loop body ends, so the second round borrows a
    // used one. Both settings belong to a connection and not to the file, unlike the WAL mode, so
    // another connection could not show them.
    auto connection = index.connection();
    ASSERT_TRUE(connection) << connection.error().message();
    for (const auto& [pragma_text, value] : {std::pair{"PRAGMA synchronous", 1}, std::pair{"PRAGMA temp_store", 2}}) {
      sqlite3_stmt* pragma = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(connection->get(), pragma_text, -1, &pragma, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_step(pragma), SQLITE_ROW);
      EXPECT_EQ(sqlite3_column_int(pragma, 0), value) << pragma_text;
      sqlite3_finalize(pragma);
    }
  }
  EXPECT_EQ(shell("SELECT group_concat(name, ',') FROM pragma_table_info('roots')"),
            "uri,label,enabled,status,updated,scanned,error,generation,include_hidden,update_mode,watch_count,"
            "watch_error,last_event,pin_added,frequent_added");
  // The pattern names_fts_% leaves out the tables that the full-text table makes for itself but
  // not names_fts, since _ stands for one more character. The inner ORDER BY sets the order in
  // which group_concat joins the names.
  EXPECT_EQ(shell("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type IN "
                  "('table','trigger','index') AND name NOT LIKE 'sqlite_%' AND name NOT LIKE 'names_fts_%' "
                  "ORDER BY name)"),
            "cache_entry_delete,cache_entry_insert,cache_entry_update,cache_revision,cache_root_delete,"
            "cache_root_insert,cache_root_update,entries,entries_parent,entries_root_uri,folder_visits,"
            "frequent_skipped,index_migrations,index_options,index_requests,names_delete,names_fts,"
            "names_insert,names_update,root_count_delete,root_count_insert,root_count_move,root_counts,roots");
  EXPECT_EQ(shell("SELECT singleton, revision FROM cache_revision"), "1|0");
  EXPECT_EQ(shell("SELECT name FROM index_migrations"), "root-counts");
  // The table's constraint keeps an address once a root; the plain index serves the reads.
  EXPECT_EQ(shell("SELECT group_concat(name || ':' || \"unique\" || ':' || origin, ',') FROM (SELECT * FROM "
                  "pragma_index_list('entries') ORDER BY name)"),
            "entries_parent:0:c,entries_root_uri:0:c,sqlite_autoindex_entries_1:1:u");
  EXPECT_EQ(shell(kOneAddressTwice + "SELECT count(*) FROM entries"), "1");
}

// A file whose entries had one unique index in place of the table's constraint opens as it is
// and still keeps an address once a root.
TEST_F(SearchDatabase, AFileWithTheUniqueIndexAloneStillOpens) {
  std::filesystem::create_directories(folder);
  shell(older_tables("") + "CREATE UNIQUE INDEX entries_root_uri ON entries(root, uri);");
  { (void)open_index(); }
  // entries_root_uri is still unique and no automatic index has appeared, so the table was not
  // rebuilt with the constraint.
  EXPECT_EQ(shell("SELECT group_concat(name || ':' || \"unique\", ',') FROM (SELECT * FROM "
                  "pragma_index_list('entries') ORDER BY name)"),
            "entries_parent:0,entries_root_uri:1");
  EXPECT_EQ(shell(kOneAddressTwice + "SELECT count(*) FROM entries"), "1");
}

// A file from a release before the upgrade columns, the counts table and the full-text table.
TEST_F(SearchDatabase, OlderFileIsUpgradedInPlaceOnce) {
  std::filesystem::create_directories(folder);
  // No ids are given, so SQLite numbers the entries 1 to 3 and report gets 1, the rowid looked for
  // below.
  shell(
      older_tables(", UNIQUE(root, uri)") +
      "INSERT INTO roots(uri, label, status) VALUES('file:///a', 'A', 'Ready'), ('file:///b', 'B', 'Ready');"
      "INSERT INTO entries(root, uri, parent, name, search_text, is_dir, hidden, modified, kind, type, "
      "generation, seen) VALUES('file:///a', 'file:///a/report', 'file:///a', 'report', 'report /a', 0, 0, 0, "
      "'file', '', 'g', 0), ('file:///a', 'file:///a/notes', 'file:///a', 'notes', 'notes /a', 0, 0, 0, 'file', "
      "'', 'g', 0), ('file:///b', 'file:///b/x', 'file:///b', 'x', 'x /b', 0, 0, 0, 'file', '', 'g', 0);");
  ::chmod((folder / "search.sqlite3").c_str(), 0644);
  { (void)open_index(); }
  EXPECT_EQ(mode_of(folder / "search.sqlite3"), 0600u);
  EXPECT_EQ(shell("SELECT update_mode, watch_count, watch_error, last_event, pin_added, frequent_added FROM "
                  "roots WHERE uri='file:///a'"),
            "Not watching|0||0.0|0|0");
  EXPECT_EQ(shell("SELECT group_concat(root || '=' || entries, ',') FROM (SELECT * FROM root_counts ORDER BY root)"),
            "file:///a=2,file:///b=1");
  // The row is older than the full-text table, so the open has to fill it in. "port" lies inside
  // report, so the search finds parts of words.
  EXPECT_EQ(shell("SELECT rowid FROM names_fts WHERE names_fts MATCH '\"port\"'"), "1");
  // Later writes keep the counts exact, and a root whose last entry goes has no row.
  shell("DELETE FROM entries WHERE root='file:///b'; UPDATE entries SET root='file:///c' WHERE name='notes'");
  // Deleting x empties b; moving notes takes a from 2 to 1 and starts c at 1.
  EXPECT_EQ(shell("SELECT group_concat(root || '=' || entries, ',') FROM (SELECT * FROM root_counts ORDER BY root)"),
            "file:///a=1,file:///c=1");
  // The second open neither rebuilds nor counts again: a count spoiled by hand stays spoiled.
  shell("UPDATE root_counts SET entries=7 WHERE root='file:///a'");
  { (void)open_index(); }
  EXPECT_EQ(shell("SELECT entries FROM root_counts WHERE root='file:///a'"), "7");
}

TEST_F(SearchDatabase, RevisionMovesOnlyForChangesThatAlterResults) {
  const SearchIndex index = open_index();
  shell("INSERT INTO roots(uri, label) VALUES('file:///a', 'A');"
        "INSERT INTO entries(root, uri, parent, name, search_text, is_dir, hidden, modified, kind, type, "
        "generation, seen) VALUES('file:///a', 'file:///a/x', 'file:///a', 'x', 'x /a', 0, 0, 0, 'file', '', 'g', 0)");
  const auto revision = [&] { return std::stoi(shell("SELECT revision FROM cache_revision")); };
  const int start = revision();
  struct Case {
    const char* change;
    int moves;
  };
  // size goes from NULL to 4 and back; in SQL, <> with NULL is not true, so a plain comparison
  // would miss both changes. The cases run in order on the same data, and each is measured from
  // the revision just before it.
  for (const Case& c : {Case{"UPDATE entries SET generation='h', seen=5", 0}, Case{"UPDATE entries SET size=4", 1},
                        Case{"UPDATE entries SET size=NULL", 1},
                        Case{"UPDATE roots SET scanned=9, error='e', label='L', update_mode='Paused', "
                             "watch_count=3, last_event=2, pin_added=1",
                             0},
                        Case{"UPDATE roots SET status='Ready'", 1}, Case{"UPDATE roots SET enabled=0", 1}}) {
    const int before = revision();
    shell(c.change);
    EXPECT_EQ(revision() - before, c.moves) << c.change;
  }
  EXPECT_GT(revision(), start);
}

TEST_F(SearchDatabase, PoolKeepsFourIdleConnectionsAndHandsBackTheLastFirst) {
  const SearchIndex index = open_index();
  // Holding all five at once forces five connections, as none is idle to be used again.
  std::vector<PooledConnection> borrowed;
  for (int i = 0; i < 5; ++i) {
    auto c = index.connection();
    ASSERT_TRUE(c) << c.error().message();
    borrowed.push_back(std::move(*c));
  }
  // The addresses are noted only for comparison; the fifth connection is closed by clear() and
  // must not be used through its pointer.
  sqlite3* fourth = borrowed[3].get();
  sqlite3* fifth = borrowed[4].get();
  borrowed.clear();  // handed back first to last: the fifth finds four idle and is closed
  EXPECT_EQ(index.pool->idle(), 4u);
  // Last in, first out: the fourth was handed back last and is kept.
  auto again = index.connection();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), fourth);
  // The fourth connection is still borrowed, so three idle ones are left and this takes one of
  // them.
  auto others = index.connection();
  ASSERT_TRUE(others);
  EXPECT_NE(others->get(), fifth);
}

TEST_F(SearchDatabase, HandedBackConnectionIsAProgramFault) {
  // Earlier tests leave GIO and index threads behind: a plain fork could deadlock in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the threadsafe style the child runs this test again from its start, so the index is opened
  // and the connection handed back there too.
  const SearchIndex index = open_index();
  auto c = index.connection();
  ASSERT_TRUE(c);
  c->release();
  EXPECT_DEATH((void)c->get(), "a connection is borrowed");
}

TEST_F(SearchDatabase, LinkedOrForeignCompanionIsRefusedAndLeftAlone) {
  const SearchIndex index = open_index();
  const std::filesystem::path wal = folder / "search.sqlite3-wal";
  const std::filesystem::path elsewhere = base / "elsewhere";
  std::ofstream(elsewhere) << "x";
  std::error_code ignored;
  // The link cannot be made while a file has that name. The WAL may also be absent, which the
  // error code absorbs.
  std::filesystem::remove(wal, ignored);
  std::filesystem::create_symlink(elsewhere, wal);
  // The index was opened before the link was there, so it is the borrow that checks the companion
  // files.
  auto refused = index.connection();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, IndexError::Kind::StateFileRefused);
  EXPECT_NE(refused.error().message().find("search.sqlite3-wal"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_symlink(wal));
  // A widened mode is narrowed at the next borrow.
  std::filesystem::remove(wal);
  ::chmod((folder / "search.sqlite3").c_str(), 0666);
  ASSERT_TRUE(index.connection());
  EXPECT_EQ(mode_of(folder / "search.sqlite3"), 0600u);
}

TEST_F(SearchDatabase, DamagedFileFailsTheOpenAndIsKept) {
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  // 4096 bytes of x do not begin with an SQLite header, so SQLite refuses the file once it reads
  // it.
  const std::string junk(4096, 'x');
  std::ofstream(folder / "search.sqlite3") << junk;
  ::chmod((folder / "search.sqlite3").c_str(), 0600);
  auto index = SearchIndex::open(folder);
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error().kind, IndexError::Kind::Database);
  // The same size shows that the file was neither emptied nor replaced by a new database.
  EXPECT_EQ(std::filesystem::file_size(folder / "search.sqlite3"), junk.size());
}

// The lock is the kernel's, between open files: a second descriptor, even in this process, and
// another program both find it taken.
TEST_F(SearchDatabase, OwnerLockIsHeldByOneDescriptor) {
  (void)open_index();
  auto first = open_index_owner_lock(folder);
  auto second = open_index_owner_lock(folder);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(mode_of(folder / "index-owner.lock"), 0600u);
  EXPECT_TRUE(try_take_index_owner_lock(*first));
  EXPECT_FALSE(try_take_index_owner_lock(*second));
  const std::string lock = (folder / "index-owner.lock").string();
  // The -n makes flock fail at once instead of waiting; true runs only if the lock was free, so a
  // non-zero exit means it is held.
  const char* argv[] = {"flock", "-n", lock.c_str(), "true", nullptr};
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                           nullptr, nullptr, &status, nullptr));
  EXPECT_FALSE(g_spawn_check_wait_status(status, nullptr));
  // Closing the descriptor gives up the lock; the second descriptor can then take it without being
  // opened again.
  first->reset();
  EXPECT_TRUE(try_take_index_owner_lock(*second));
}

// Another program holds the write lock for a while; a write waits for it instead of failing.
TEST_F(SearchDatabase, WriteWaitsForAnotherProgramsTransaction) {
  const SearchIndex index = open_index();
  const std::string db = (folder / "search.sqlite3").string();
  const std::string marker = (base / "locked").string();
  // BEGIN IMMEDIATE takes the write lock before the marker is made, so once the marker exists the
  // lock is held, and it stays held for about a second until COMMIT.
  const std::string script = "BEGIN IMMEDIATE; INSERT INTO index_options VALUES('other', '1');\n.system touch " +
                             marker + " && sleep 1\nCOMMIT;";
  const char* argv[] = {"sqlite3", "-batch", db.c_str(), nullptr};
  GPid pid = 0;
  gint input = -1;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would detach the child, and waitpid() below could not
  // wait for it.
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                       &pid, &input, nullptr, nullptr, nullptr));
  // Closing the pipe after this write ends the shell's input, so it exits after COMMIT; left open,
  // waitpid() would wait forever.
  ASSERT_EQ(::write(input, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(input);
  while (!std::filesystem::exists(marker)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // SQLite reports busy at once unless told to wait, so success here needs a wait longer than the
  // time the lock is still held.
  auto written = index.set_pin_indexing(true);
  EXPECT_TRUE(written) << written.error().message();
  int status = 0;
  ::waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  EXPECT_EQ(shell("SELECT group_concat(name || '=' || value, ',') FROM (SELECT * FROM index_options ORDER BY name)"),
            "other=1,pin-indexing=off");
}

}  // namespace
}  // namespace tw
