/*
 * Checks how the index keeps its roots and their entries, mostly by calling the index and then
 * reading the tables with shell, which prints columns split by "|" and a missing value as nothing.
 * The usual path is to set a root, begin a scan, write batches and finish the scan. The generation
 * that begin_root_scan returns ties these steps together: once the root has moved on to another
 * one or was disabled, writes under the old generation store nothing. Folder refreshes, pinned
 * roots and the wait for a server are checked on top of that.
 */
#include <functional>
#include <cmath>
#include <format>
#include <limits>

#include "index_fixture.hpp"
#include "tw-core/search/search_keys.hpp"

namespace tw {
namespace {

using testing::IndexFixture;
using IndexRoots = IndexFixture;
using EntryWrites = IndexFixture;

TEST(RootTexts, StoredTextsReadBackExactly) {
  struct Case {
    const char* stored;
    RootStatus status;
    UpdateMode mode;
  };
  // Each text goes through both readers. One that a reader does not know gives its default,
  // NotIndexed or NotWatching, and case counts, so "ready" is not Ready.
  for (const Case& c : {Case{"Ready", RootStatus::Ready, UpdateMode::NotWatching},
                        Case{"ready", RootStatus::NotIndexed, UpdateMode::NotWatching},
                        Case{"Incomplete / offline", RootStatus::Incomplete, UpdateMode::NotWatching},
                        Case{"Paused", RootStatus::NotIndexed, UpdateMode::Paused},
                        Case{"Live + timed fallback", RootStatus::NotIndexed, UpdateMode::LiveWithTimedFallback},
                        Case{"Queued", RootStatus::Queued, UpdateMode::NotWatching},
                        Case{"", RootStatus::NotIndexed, UpdateMode::NotWatching}}) {
    EXPECT_EQ(root_status_from_stored(c.stored), c.status) << c.stored;
    EXPECT_EQ(update_mode_from_stored(c.stored), c.mode) << c.stored;
  }
  struct Seconds {
    double stored;
    std::optional<std::uint64_t> read;
  };
  // Fractions are cut off, so 1.9 reads as 1. Whatever does not come to at least one whole second
  // reads as no time, as do negative, NaN and infinite values, while a finite value too large for
  // the type stops at its maximum.
  for (const Seconds& c : {Seconds{0.5, std::nullopt}, Seconds{1.9, 1}, Seconds{0, std::nullopt},
                           Seconds{-4, std::nullopt}, Seconds{NAN, std::nullopt}, Seconds{INFINITY, std::nullopt},
                           Seconds{1e30, std::numeric_limits<std::uint64_t>::max()}})
    EXPECT_EQ(stored_seconds(c.stored), c.read) << c.stored;
  EXPECT_EQ(root_label("  Work  ", "file:///w"), "Work");
  // A label of nothing but spaces falls back to the decoded path of the address.
  EXPECT_EQ(root_label("   ", "file:///home/u/My%20Docs"), "/home/u/My Docs");
  EXPECT_EQ(root_label(std::string(300, 'a'), "file:///w").size(), 200u);
  // The label has 251 characters: 150, then 100, then one of two bytes. Keeping the first 200
  // leaves 50 of the letters "e".
  EXPECT_EQ(root_label(std::string(150, 'a') + std::string(100, 'e') + "\xc3\xa9", "file:///w"),
            std::string(150, 'a') + std::string(50, 'e'));
}

TEST_F(IndexRoots, SetRootListsChangesAndDisablesWithItsEntries) {
  const SearchIndex index = open_index();
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Enabled, "First", HiddenItems::Skip));
  // The trailing slash is dropped before the lookup, so this changes the first root instead of
  // adding another. Label and hidden-items choice are both replaced.
  ASSERT_TRUE(index.set_root("file:///w/", RootCaching::Enabled, "second", HiddenItems::Include));
  ASSERT_TRUE(index.set_root("file:///a", RootCaching::Enabled, "Alpha", HiddenItems::Skip));
  auto roots = index.roots();
  ASSERT_TRUE(roots) << roots.error().message();
  ASSERT_EQ(roots->size(), 2u);
  EXPECT_EQ((*roots)[0].label, "Alpha");  // ordered by label without regard to case
  EXPECT_EQ((*roots)[1].uri, "file:///w");
  EXPECT_EQ((*roots)[1].label, "second");
  EXPECT_EQ((*roots)[1].hidden_items, HiddenItems::Include);
  EXPECT_EQ((*roots)[1].status, RootStatus::NotIndexed);
  EXPECT_EQ((*roots)[1].entry_count, 0u);

  auto generation = index.begin_root_scan("file:///w");
  ASSERT_TRUE(generation);
  const IndexEntry items[] = {file_item("file:///w/a", "a"), file_item("file:///w/b", "b")};
  // In these checks the value_or fallback differs from the expected value, so a call that fails
  // cannot pass as the right answer.
  ASSERT_EQ(index.write_scan_batch("file:///w", *generation, items, 10).value_or(0), 2u);
  // A pin made on top of a user root: the user's setting takes it back.
  shell("UPDATE roots SET pin_added=1, frequent_added=1 WHERE uri='file:///w'");
  // With both flags set, the pin decides the origin over the frequent use.
  EXPECT_EQ(index.root_origin("file:///w").value_or(std::nullopt), RootOrigin::Pin);
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Disabled, "second", HiddenItems::Include));
  EXPECT_EQ(index.root_origin("file:///w").value_or(std::nullopt), RootOrigin::User);
  // An address without a root is a successful answer that holds nothing, not an error.
  EXPECT_EQ(index.root_origin("file:///none").value_or(RootOrigin::Pin), std::nullopt);
  EXPECT_EQ(shell("SELECT count(*) FROM entries"), "0");
  // Disabling keeps the row, and with it the label, but resets the scanned count and clears the
  // generation. The missing generation is what stops a scan still under way.
  EXPECT_EQ(shell("SELECT status, scanned, generation, enabled FROM roots WHERE uri='file:///w'"), "Disabled|0||0");
  auto status = index.status();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->roots.size(), 2u);
  EXPECT_EQ(status->total_entries, 0u);
  EXPECT_GT(status->revision, 0u);
  // The scan that was running when caching went off writes nothing.
  EXPECT_EQ(index.write_scan_batch("file:///w", *generation, items, 10).value_or(9), 0u);
  auto again = index.begin_root_scan("file:///w");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, IndexError::Kind::NotEnabled);
}

TEST_F(IndexRoots, RefusedAddressesWriteNothing) {
  const SearchIndex index = open_index();
  struct Case {
    const char* uri;
    IndexError::Kind kind;
  };
  // Three different reasons to refuse: an address on a connected device, a server without a share,
  // and a path that decodes to a NUL character. Each has its own error kind.
  for (const Case& c : {Case{"mtp://phone/", IndexError::Kind::ConnectedDevice},
                        Case{"smb://server/", IndexError::Kind::ServerShareList},
                        Case{"file:///a/%00b", IndexError::Kind::Invalid}}) {
    auto set = index.set_root(c.uri, RootCaching::Enabled, "", HiddenItems::Skip);
    ASSERT_FALSE(set) << c.uri;
    EXPECT_EQ(set.error().kind, c.kind) << c.uri;
  }
  EXPECT_EQ(shell("SELECT count(*) FROM roots"), "0");
}

TEST_F(IndexRoots, ClearKeepsTheRootAndOwnerStartMarksInterruptedScans) {
  const SearchIndex index = open_index();
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Enabled, "W", HiddenItems::Skip));
  ASSERT_TRUE(index.set_root("file:///q", RootCaching::Enabled, "Q", HiddenItems::Skip));
  ASSERT_TRUE(index.set_root("file:///r", RootCaching::Enabled, "R", HiddenItems::Skip));
  auto generation = index.begin_root_scan("file:///w");
  ASSERT_TRUE(generation);
  const IndexEntry items[] = {file_item("file:///w/a", "a")};
  ASSERT_TRUE(index.write_scan_batch("file:///w", *generation, items, 10));
  // This leaves one root in each state: w still has its scan open, q waits for one and r has
  // finished. Only w and q count as interrupted.
  shell("UPDATE roots SET status='Queued' WHERE uri='file:///q'; UPDATE roots SET status='Ready' WHERE uri='file:///r'");
  ASSERT_TRUE(index.mark_interrupted_scans());
  // The inner SELECT sorts by address before the rows are joined, so the expected text lists q, r,
  // w.
  EXPECT_EQ(shell("SELECT group_concat(status || ':' || error, ',') FROM (SELECT * FROM roots ORDER BY uri)"),
            "Interrupted:Refresh to finish the interrupted scan.,Ready:,"
            "Interrupted:Refresh to finish the interrupted scan.");
  ASSERT_TRUE(index.clear_root("file:///w"));
  // Clearing takes the root back to its state before any scan, with the label kept and the
  // interrupted message removed.
  EXPECT_EQ(shell("SELECT label, status, scanned, generation, error, updated FROM roots WHERE uri='file:///w'"),
            "W|Not indexed|0|||0.0");
  EXPECT_EQ(shell("SELECT count(*) FROM entries"), "0");
  // A long watch error keeps its first 500 characters, never half a character.
  ASSERT_TRUE(index.set_root_update_mode("file:///w", UpdateMode::LiveLocalEvents, 3,
                                         std::string(499, 'x') + "\xc3\xa9" + std::string(100, 'y')));
  // Setting the mode of an address that is not a root succeeds and changes nothing, so a caller
  // need not check first.
  ASSERT_TRUE(index.set_root_update_mode("file:///absent", UpdateMode::Paused, 1, ""));
  // SQLite's length counts characters of a text: 499 letters and the two-byte one make 500, so the
  // letters after them are cut.
  EXPECT_EQ(shell("SELECT update_mode, watch_count, length(watch_error) FROM roots WHERE uri='file:///w'"),
            "Live local events|3|500");
}

TEST_F(IndexRoots, OptionsAndMarkers) {
  const SearchIndex index = open_index();
  EXPECT_EQ(index.pin_indexing_off().value_or(true), false);
  // The argument means "off": true turns pin indexing off, and false puts it back to automatic.
  ASSERT_TRUE(index.set_pin_indexing(true));
  EXPECT_EQ(index.pin_indexing_off().value_or(false), true);
  ASSERT_TRUE(index.set_pin_indexing(false));
  EXPECT_EQ(shell("SELECT value FROM index_options WHERE name='pin-indexing'"), "automatic");
  EXPECT_EQ(index.migration_applied("index-existing-pins").value_or(true), false);
  ASSERT_TRUE(index.mark_migration("index-existing-pins"));
  // Marking the same migration twice has to succeed, so the call can be repeated without checking
  // first.
  ASSERT_TRUE(index.mark_migration("index-existing-pins"));
  EXPECT_EQ(index.migration_applied("index-existing-pins").value_or(false), true);
}

TEST_F(EntryWrites, BatchesWriteOnlyWhatBelongsToTheRoot) {
  const SearchIndex index = open_index();
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Enabled, "W", HiddenItems::Skip));
  auto generation = index.begin_root_scan("file:///w");
  ASSERT_TRUE(generation);
  IndexEntry link = file_item("file:///w/link", "link");
  link.is_symlink = true;
  IndexEntry symlink_kind = file_item("file:///w/kind", "kind");
  symlink_kind.kind = EntryKind::Symlink;
  IndexEntry virtual_item = file_item("file:///w/v", "v");
  virtual_item.is_virtual = true;
  // Six entries that are passed over without an error: a link known by its flag, one known by its
  // kind, a virtual item, the root itself, a path that only shares the letters of the root's
  // address, and one from elsewhere.
  const IndexEntry skipped[] = {link, symlink_kind, virtual_item, file_item("file:///w", "w"),
                                file_item("file:///wx/a", "a"), file_item("file:///other/a", "a")};
  EXPECT_EQ(index.write_scan_batch("file:///w", *generation, skipped, 100).value_or(9), 0u);

  IndexEntry long_name = file_item("file:///w/long", std::string(5000, 'n'));
  // 2^63 is one more than the largest integer SQLite can hold, so the size is stored as missing
  // instead of as a wrong number.
  long_name.size = std::uint64_t{1} << 63;
  long_name.modified.reset();
  // A folder name that is not UTF-8 is indexed under its percent-encoded address.
  const IndexEntry odd[] = {long_name, file_item("file:///w/%FFodd", "\xff" "odd", true),
                            file_item("file:///w/%FFodd/inner.txt", "inner.txt"), file_item("file:///w/late", "late")};
  // Four entries are given with a maximum of three, so "late" is left out, and both the result and
  // the root's scanned count say 3.
  auto written = index.write_scan_batch("file:///w", *generation, odd, 3);  // the maximum count
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, 3u);
  // The name is cut to 4096 characters, and the search text is built from the cut name plus the
  // folder path. From position 4090 that leaves seven letters and then " /w". A missing modified
  // time is stored as 0.0.
  EXPECT_EQ(shell("SELECT length(name), size IS NULL, modified, substr(search_text, 4090) FROM entries WHERE "
                  "uri='file:///w/long'"),
            "4096|1|0.0|nnnnnnn /w");
  EXPECT_EQ(shell("SELECT parent, is_dir, kind, type FROM entries WHERE name='inner.txt'"),
            "file:///w/%FFodd|0|file|Document");
  EXPECT_EQ(shell("SELECT scanned FROM roots"), "3");
  EXPECT_EQ(shell("SELECT count(*) FROM entries WHERE uri='file:///w/late'"), "0");
  IndexEntry bad = file_item("file:///w/%00", "nul");
  // The valid entry comes first, so the count below proves that one bad address keeps the whole
  // batch out and not just the entries after it.
  const IndexEntry invalid[] = {file_item("file:///w/fine", "fine"), bad};
  auto refused = index.write_scan_batch("file:///w", *generation, invalid, 10);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, IndexError::Kind::Invalid);
  EXPECT_EQ(shell("SELECT count(*) FROM entries WHERE name='fine'"), "0");
}

// A batch travels as one statement: every text, number and missing value comes back as it was
// given, in the batch's order.
TEST_F(EntryWrites, BatchValuesAreStoredExactlyAndInOrder) {
  const SearchIndex index = open_index();
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Enabled, "W", HiddenItems::Skip));
  auto generation = index.begin_root_scan("file:///w");
  ASSERT_TRUE(generation);
  // Names here hold line breaks and control characters, which would break up the line-based output
  // of shell. Comparing hex keeps one row on one line.
  const auto hex = [](std::string_view text) {
    std::string out;
    for (const unsigned char c : text) out += std::format("{:02X}", c);
    return out;
  };
  // The sizes sit at the edges: 0 must stay apart from a missing size, 2^62 + 1 would lose its
  // last digit if it passed through a double, and the last one is the largest value SQLite can
  // hold.
  struct Case {
    const char* uri;
    std::string name;
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> modified;
    bool hidden;
    const char* stored_size;
  } cases[] = {
      {"file:///w/q", "say \"hi\" \\ back", 0, 1'700'000'000, false, "0"},
      {"file:///w/n", "two\nlines\tand\x01", std::nullopt, std::nullopt, true, "NULL"},
      {"file:///w/u", "caf\xc3\xa9 \xe2\x98\x83", (std::uint64_t{1} << 62) + 1, 1, false, "4611686018427387905"},
      {"file:///w/m", "max", std::uint64_t{9'223'372'036'854'775'807}, 4'102'444'800, false, "9223372036854775807"},
  };
  std::vector<IndexEntry> items;
  for (const Case& c : cases) {
    IndexEntry item = file_item(c.uri, c.name);
    item.size = c.size;
    item.modified = c.modified;
    item.is_hidden = c.hidden;
    items.push_back(item);
  }
  ASSERT_EQ(index.write_scan_batch("file:///w", *generation, items, 10).value_or(0), std::size(cases));
  std::string expected;
  for (const Case& c : cases)
    expected += std::format("{}|{}|{}|{}|{}|{}|file|Document|{}\n", c.uri, hex(c.name), c.stored_size,
                            std::format("{:.1f}", static_cast<double>(c.modified.value_or(0))), c.hidden ? 1 : 0,
                            hex(search_text_of(c.name + " /w")), *generation);
  // The loop ends each row with a line break, but the output of shell has none after its last row.
  expected.pop_back();
  // The ids follow the order of writing, and the addresses q, n, u, m are not sorted, so this
  // would notice a batch stored in another order. quote prints NULL for a missing size, which
  // would otherwise be blank.
  EXPECT_EQ(shell("SELECT uri, hex(name), quote(size), modified, hidden, hex(search_text), kind, type, generation "
                  "FROM entries ORDER BY id"),
            expected);
  // The full-text table is filled by the same batch, and the word is found although a line break
  // stands before it.
  EXPECT_EQ(shell("SELECT count(*) FROM names_fts WHERE names_fts MATCH '\"lines\"'"), "1");
}

// Rows of one batch from folders taken in turn: each row's search text ends with its own
// folder's decoded path, never the one before it.
TEST_F(EntryWrites, EachRowOfABatchIsKeyedByItsOwnFolder) {
  const SearchIndex index = open_index();
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Enabled, "W", HiddenItems::Skip));
  auto generation = index.begin_root_scan("file:///w");
  ASSERT_TRUE(generation);
  // Folder a comes back after another folder, and two rows in a row share "B c", so a folder path
  // carried over from an earlier row would show. The path part is decoded and lower-cased like the
  // name, and control characters pass through unchanged.
  const struct {
    const char* uri;
    const char* name;
    const char* search_text;
  } cases[] = {
      {"file:///w/a/one", "one", "one /w/a"},
      {"file:///w/caf%C3%A9/Two", "Two", "two /w/caf\xc3\xa9"},
      {"file:///w/a/three", "three", "three /w/a"},
      {"file:///w/B%20c/four", "four\x7f\x1f", "four\x7f\x1f /w/b c"},
      {"file:///w/B%20c/five", "five", "five /w/b c"},
      {"file:///w/six", "six", "six /w"},
  };
  std::vector<IndexEntry> items;
  for (const auto& c : cases) items.push_back(file_item(c.uri, c.name));
  ASSERT_EQ(index.write_scan_batch("file:///w", *generation, items, 10).value_or(0), std::size(cases));
  std::string expected;
  for (const auto& c : cases) expected += std::format("{}|{}\n", c.name, c.search_text);
  expected.pop_back();
  EXPECT_EQ(shell("SELECT name, search_text FROM entries ORDER BY id"), expected);
}

// A damaged index (a table gone) refuses the batch as an error and keeps nothing of it.
TEST_F(EntryWrites, ABatchIntoAnIndexMissingATableFailsAndWritesNothing) {
  for (const char* table : {"names_fts", "root_counts", "cache_revision", "entries"}) {
    // Each round gets its own folder and with it a new index, since the table dropped in one round
    // would otherwise still be gone in the next.
    folder = base / table;
    const SearchIndex index = open_index();
    ASSERT_TRUE(index.set_root("file:///w", RootCaching::Enabled, "W", HiddenItems::Skip));
    auto generation = index.begin_root_scan("file:///w");
    ASSERT_TRUE(generation);
    shell(std::string("DROP TABLE ") + table);
    const IndexEntry items[] = {file_item("file:///w/a", "a"), file_item("file:///w/b", "b")};
    const auto written = index.write_scan_batch("file:///w", *generation, items, 10);
    EXPECT_FALSE(written) << table;
    // The scanned count is part of the same write as the entries, so a failure at any of the four
    // tables has to leave it at 0.
    EXPECT_EQ(shell("SELECT scanned FROM roots"), "0") << table;
    // When the entries table itself was dropped there is nothing left to count.
    if (std::string_view(table) != "entries") {
      EXPECT_EQ(shell("SELECT count(*) FROM entries"), "0") << table;
    }
  }
}

// A scan batch lets the log grow longer before it is copied back; the pooled connection must
// not keep that for the writes that follow, whether the batch was written, stale or failed.
TEST_F(EntryWrites, ConnectionsLeaveEveryScanBatchWithTheUsualCheckpointPoint) {
  const SearchIndex index = open_index();
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Enabled, "W", HiddenItems::Skip));
  auto generation = index.begin_root_scan("file:///w");
  ASSERT_TRUE(generation);
  const IndexEntry items[] = {file_item("file:///w/a", "a"), file_item("file:///w/b", "b")};
  // Reads the setting from a connection of the index, because the value belongs to a connection
  // and not to the database file. It gives -1 when the connection or the value cannot be had,
  // which never equals the expected number.
  const auto checkpoint_point = [&] {
    auto connection = index.connection();
    EXPECT_TRUE(connection);
    if (!connection) return std::int64_t{-1};
    auto pages = read_one<std::int64_t>(connection->get(), "PRAGMA wal_autocheckpoint", {},
                                        [](const SqlRow& row) { return row.integer("wal_autocheckpoint"); });
    return pages && *pages ? **pages : std::int64_t{-1};
  };
  const std::string stale = "stale";
  struct Case {
    // The order matters: the failed case drops a table that the written case needs, so it has to
    // stay last.
    const char* label;
    std::function<void()> write;
  } cases[] = {
      {"written", [&] { EXPECT_EQ(index.write_scan_batch("file:///w", *generation, items, 10).value_or(0), 2u); }},
      {"stale", [&] { EXPECT_EQ(index.write_scan_batch("file:///w", stale, items, 10).value_or(9), 0u); }},
      {"failed", [&] {
         shell("DROP TABLE root_counts");
         EXPECT_FALSE(index.write_scan_batch("file:///w", *generation, items, 10));
       }},
  };
  for (const Case& c : cases) {
    c.write();
    // 1000 pages is SQLite's own default for this setting.
    EXPECT_EQ(checkpoint_point(), 1000) << c.label;
  }
}

TEST_F(EntryWrites, CompleteScanDropsWhatItDidNotSeeAndIncompleteKeepsIt) {
  const SearchIndex index = open_index();
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Enabled, "W", HiddenItems::Skip));
  // Runs one whole scan with the given names. Passing a message ends it as incomplete, and passing
  // none ends it as complete.
  const auto scan = [&](std::initializer_list<const char*> names, std::optional<std::string_view> message) {
    auto generation = index.begin_root_scan("file:///w");
    ASSERT_TRUE(generation);
    std::vector<IndexEntry> items;
    for (const char* n : names) items.push_back(file_item(std::string("file:///w/") + n, n));
    ASSERT_TRUE(index.write_scan_batch("file:///w", *generation, items, 100));
    ASSERT_TRUE(index.finish_root_scan("file:///w", *generation, message));
  };
  scan({"a", "b", "c"}, std::nullopt);
  EXPECT_EQ(shell("SELECT status, updated > 0 FROM roots"), "Ready|1");
  const std::string updated = shell("SELECT updated FROM roots");
  // This scan sees only a and ends with a message of 600 characters. The message is cut to 500,
  // the time of the last complete scan stays as it was, and b and c are kept, since a scan that
  // broke off cannot tell that they are gone.
  scan({"a"}, std::string(600, 'm'));
  EXPECT_EQ(shell("SELECT status, length(error), updated FROM roots"), "Incomplete / offline|500|" + updated);
  EXPECT_EQ(shell("SELECT count(*) FROM entries"), "3");
  scan({"a"}, std::nullopt);
  EXPECT_EQ(shell("SELECT group_concat(name) FROM entries"), "a");
  // The separate count has to follow the rows dropped at the end of a scan as well as those
  // written.
  EXPECT_EQ(shell("SELECT entries FROM root_counts"), "1");
  // A scan that ends after a newer one began leaves the newer one alone.
  auto old = index.begin_root_scan("file:///w");
  auto newer = index.begin_root_scan("file:///w");
  ASSERT_TRUE(old && newer);
  // Ending the old scan is not an error; its generation no longer matches the root's, so the
  // status stays with the newer scan.
  ASSERT_TRUE(index.finish_root_scan("file:///w", *old, std::nullopt));
  EXPECT_EQ(shell("SELECT status FROM roots"), "Indexing");
}

TEST_F(EntryWrites, FolderReplacementFollowsTheFreshListing) {
  const SearchIndex index = open_index();
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Enabled, "W", HiddenItems::Skip));
  auto generation = index.begin_root_scan("file:///w");
  ASSERT_TRUE(generation);
  // The entry bc is there because it starts with the same letters as folder b: removing b must
  // take b/c along but leave bc.
  const IndexEntry first[] = {file_item("file:///w/a", "a"), file_item("file:///w/a/b", "b", true),
                              file_item("file:///w/a/b/c", "c"), file_item("file:///w/a/bc", "bc"),
                              file_item("file:///w/a/d", "d", true), file_item("file:///w/a/d/e", "e")};
  ASSERT_TRUE(index.write_scan_batch("file:///w", *generation, first, 100));
  auto root = index.enabled_root("file:///w");
  ASSERT_TRUE(root && *root);
  // b went away, d became a file, f is new (listed twice: the later one counts), g is a new folder.
  IndexEntry f_early = file_item("file:///w/a/f", "f-early");
  // The last item lies outside the folder being replaced and must be ignored.
  const IndexEntry listing[] = {file_item("file:///w/a/bc", "bc"), file_item("file:///w/a/d", "d"), f_early,
                                file_item("file:///w/a/f", "f"), file_item("file:///w/a/g", "g", true),
                                file_item("file:///w/elsewhere/x", "x")};
  GCancellable* cancel = g_cancellable_new();
  auto fresh = index.replace_folder_listing(**root, "file:///w/a", listing, cancel);
  ASSERT_TRUE(fresh) << fresh.error().message();
  // Only folders that were not indexed before are returned, because their contents are still
  // unknown to the index.
  EXPECT_EQ(*fresh, std::vector<std::string>{"file:///w/a/g"});
  // Going down the tree: b is gone together with b/c, d is now a file and so lost d/e, and f has
  // the name from its later listing. The row of a itself is kept, although the listing does not
  // name it.
  EXPECT_EQ(shell("SELECT group_concat(uri || ':' || is_dir || ':' || name, ',') FROM (SELECT * FROM entries ORDER BY uri)"),
            "file:///w/a:0:a,file:///w/a/bc:0:bc,file:///w/a/d:0:d,file:///w/a/f:0:f,file:///w/a/g:1:g");
  EXPECT_NE(shell("SELECT last_event FROM roots"), "0.0");
  // Cancelled: nothing changes.
  g_cancellable_cancel(cancel);
  // An empty listing would delete everything below the folder, so the unchanged count of 5 shows
  // that cancelling came before any change was kept.
  auto cancelled = index.replace_folder_listing(**root, "file:///w/a", std::span<const IndexEntry>(), cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, IndexError::Kind::Cancelled);
  EXPECT_EQ(shell("SELECT count(*) FROM entries"), "5");
  g_object_unref(cancel);
  // A root whose hidden-items choice changed since it was read is left alone.
  IndexRoot changed = **root;
  // Only this copy is changed; the stored root still skips hidden items. The mismatch makes the
  // call succeed without touching a row, even with an empty listing.
  changed.hidden_items = HiddenItems::Include;
  auto stale = index.replace_folder_listing(changed, "file:///w/a", std::span<const IndexEntry>(), nullptr);
  ASSERT_TRUE(stale);
  EXPECT_EQ(shell("SELECT count(*) FROM entries"), "5");
  auto after = index.indexed_folders_after("file:///w", "file:///w/a", std::numeric_limits<std::uint64_t>::max());
  ASSERT_TRUE(after);
  // Of the five rows, g is the only one stored as a folder.
  EXPECT_EQ(*after, std::vector<std::string>{"file:///w/a/g"});
}

// A watched folder is listed again after every burst of changes: every listed row is written
// with the new `seen` time, changed or not, and a row of an older scan takes the new one's
// generation, or the end of that scan would drop it.
TEST_F(EntryWrites, FolderRefreshWritesEveryListedRowWithTheNewSeenTime) {
  const SearchIndex index = open_index();
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Enabled, "W", HiddenItems::Skip));
  auto generation = index.begin_root_scan("file:///w");
  ASSERT_TRUE(generation);
  const IndexEntry first[] = {file_item("file:///w/a", "a"), file_item("file:///w/b", "b"), file_item("file:///w/c", "c")};
  ASSERT_TRUE(index.write_scan_batch("file:///w", *generation, first, 100));
  ASSERT_TRUE(index.finish_root_scan("file:///w", *generation, std::nullopt));
  // Sets every seen time to 1 first, so that a row still holding 1 afterwards was not written
  // again. The root is read anew for each refresh, because a root that no longer matches the
  // stored one is left alone.
  const auto refresh = [&](std::span<const IndexEntry> listing) {
    shell("UPDATE entries SET seen=1");
    auto root = index.enabled_root("file:///w");
    ASSERT_TRUE(root && *root);
    auto fresh = index.replace_folder_listing(**root, "file:///w", listing, nullptr);
    ASSERT_TRUE(fresh) << fresh.error().message();
  };
  const std::string revision = shell("SELECT revision FROM cache_revision");
  IndexEntry b_grown = file_item("file:///w/b", "b");
  b_grown.size = 99;
  IndexEntry c_touched = file_item("file:///w/c", "c");
  c_touched.modified = 12345;
  // One row of each sort: a is unchanged, b has a new size, c a new time, and d was not there
  // before.
  const IndexEntry changed[] = {file_item("file:///w/a", "a"), b_grown, c_touched, file_item("file:///w/d", "d")};
  refresh(changed);
  // The comparison gives 0 for a row that was written again, so four zeros are the good result.
  EXPECT_EQ(shell("SELECT group_concat(name || ':' || (seen = 1), ',') FROM (SELECT * FROM entries ORDER BY uri)"),
            "a:0,b:0,c:0,d:0");
  EXPECT_EQ(shell("SELECT size FROM entries WHERE name='b'"), "99");
  // Searches elsewhere can tell by the revision that the stored entries changed.
  EXPECT_NE(shell("SELECT revision FROM cache_revision"), revision);
  // The same listing again writes every row again.
  refresh(changed);
  EXPECT_EQ(shell("SELECT sum(seen = 1) FROM entries"), "0");

  auto rescan = index.begin_root_scan("file:///w");
  ASSERT_TRUE(rescan);
  // The refresh falls between the start and the end of a new scan that writes no batch of its own.
  // The four rows have to carry the new generation already, or finishing that scan as complete
  // would delete them.
  refresh(changed);
  EXPECT_EQ(shell("SELECT sum(seen = 1), sum(generation = '" + *rescan + "') FROM entries"), "0|4");
  ASSERT_TRUE(index.finish_root_scan("file:///w", *rescan, std::nullopt));
  EXPECT_EQ(shell("SELECT group_concat(name, ',') FROM (SELECT * FROM entries ORDER BY uri)"), "a,b,c,d");
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

using PinnedRoots = testing::IndexFixture;

TEST_F(PinnedRoots, PinsBecomeRootsOnlyWhereNothingCoversThem) {
  const SearchIndex index = open_index();
  const std::string home = "file://" + base.string() + "/home";
  ASSERT_TRUE(index.set_root(home, RootCaching::Enabled, "Home", HiddenItems::Skip));
  // Inside an enabled root: nothing new.
  EXPECT_EQ(index.add_pinned_root(home + "/docs", "Docs").value_or("x"), std::nullopt);
  // Below a hidden folder of a root that skips hidden items: a root of its own.
  EXPECT_EQ(index.add_pinned_root(home + "/.config/app", "").value_or(std::nullopt), home + "/.config/app");
  EXPECT_EQ(index.root_origin(home + "/.config/app").value_or(std::nullopt), RootOrigin::Pin);
  // A frequent root at the pinned address becomes a pinned one.
  shell("INSERT INTO roots(uri, label, frequent_added) VALUES('file:///srv/often', 'often', 1)");
  // No new root was made, so no address is returned, although the stored root did change its
  // origin from frequent to pinned.
  EXPECT_EQ(index.add_pinned_root("file:///srv/often", "").value_or("x"), std::nullopt);
  EXPECT_EQ(index.root_origin("file:///srv/often").value_or(std::nullopt), RootOrigin::Pin);
  // Devices and bare servers are left alone without an error.
  EXPECT_EQ(index.add_pinned_root("mtp://phone/", "").value_or("x"), std::nullopt);
  // An address that decodes to a NUL character is an error here, unlike a device address, which is
  // passed over.
  EXPECT_FALSE(index.add_pinned_root("file:///a/%00", ""));
  // Removing a pin never touches a root the user set.
  ASSERT_TRUE(index.remove_pinned_root(home));
  EXPECT_EQ(shell("SELECT count(*) FROM roots WHERE uri='" + home + "'"), "1");
  ASSERT_TRUE(index.remove_pinned_root(home + "/.config/app"));
  // The root existed only because of the pin, so removing the pin removes the root. The fallback
  // is an origin, so a failed call could not look like a missing root.
  EXPECT_EQ(index.root_origin(home + "/.config/app").value_or(RootOrigin::User), std::nullopt);
  // A disabled root covers nothing.
  ASSERT_TRUE(index.set_root(home, RootCaching::Disabled, "Home", HiddenItems::Skip));
  // The same folder was covered while home was enabled, so what changed the answer is the setting
  // and not the path.
  EXPECT_EQ(index.is_covered(home + "/docs").value_or(true), false);
}

TEST(ResumedServers, RootsThatWaitForTheirHost) {
  IndexRoot root;
  root.uri = "sftp://ann@Host.example:2222/srv";
  // The user name and port are dropped and the host is lower-cased, so the comparison with a
  // stored host does not depend on how the address was typed.
  EXPECT_EQ(location_host(root.uri), "host.example");
  EXPECT_TRUE(root_awaits_resume("host.example", root));
  // Either sign of an earlier scan is enough to stop the wait: entries already scanned here, or a
  // Ready status with a count of 0 below.
  root.scanned = 3;
  EXPECT_FALSE(root_awaits_resume("host.example", root));
  root.scanned = 0;
  root.status = RootStatus::Ready;
  EXPECT_FALSE(root_awaits_resume("host.example", root));
  // A local address has no host, so it can never wait for a server.
  EXPECT_EQ(location_host("file:///x"), std::nullopt);
}

}  // namespace
}  // namespace tw
