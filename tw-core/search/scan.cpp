// The write side of the entries: scan generations, batches, the end of a scan, and the
// replacement of one folder's children from a fresh listing.
#include <gio/gio.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <span>

#include "tw-core/base/json_text.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/search/index.hpp"
#include "tw-core/search/index_entry.hpp"

namespace tw {

namespace {

// Counted in characters. The search text is built from the name already cut to this length.
constexpr std::size_t kMaxStoredName = 4096;

// The conflict updates the row in place, where INSERT OR REPLACE would delete and insert it again.
// Setting `generation` on a known row is what keeps it through the delete in finish_root_scan. The
// parameters are bound by position in write_entry_row, so the two must change together.
constexpr const char* kUpsertEntry =
    "INSERT INTO entries(root, uri, parent, name, search_text, is_dir, hidden, size, modified, kind, type,\n"
    "generation, seen)\n"
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)\n"
    "ON CONFLICT(root, uri) DO UPDATE SET\n"
    "parent=excluded.parent, name=excluded.name, search_text=excluded.search_text,\n"
    "is_dir=excluded.is_dir, hidden=excluded.hidden, size=excluded.size, modified=excluded.modified,\n"
    "kind=excluded.kind, type=excluded.type, generation=excluded.generation, seen=excluded.seen";

// A whole batch in one statement, its rows passed as one JSON array: every statement inside a
// transaction opens a savepoint, and at each one the name index writes what it holds as a new
// segment, so a statement per row left a segment per row to merge.
constexpr const char* kUpsertEntries =
    "INSERT INTO entries(root, uri, parent, name, search_text, is_dir, hidden, size, modified, kind, type,\n"
    "generation, seen)\n"
    "SELECT ?1, r->>0, r->>1, r->>2, r->>3, r->>4, r->>5, r->>6, r->>7, r->>8, r->>9, ?2, ?3\n"
    "FROM (SELECT value AS r FROM json_each(?4) ORDER BY key) WHERE true\n"
    "ON CONFLICT(root, uri) DO UPDATE SET\n"
    "parent=excluded.parent, name=excluded.name, search_text=excluded.search_text,\n"
    "is_dir=excluded.is_dir, hidden=excluded.hidden, size=excluded.size, modified=excluded.modified,\n"
    "kind=excluded.kind, type=excluded.type, generation=excluded.generation, seen=excluded.seen";

// `item` points into the caller's entries and does not own them, so a row must not outlive the
// span it was made from.
struct RowInput {
  std::string uri;
  std::string parent;
  const IndexEntry* item;
};

// The values one entry row is written with, kept apart so a refresh can tell an unchanged row.
struct RowValues {
  std::string name;
  std::string search_text;
  // Empty when the size is not known or does not fit a signed 64-bit column; written as NULL,
  // which stays distinct from a size of 0.
  std::optional<std::int64_t> size;
  double modified = 0.0;
  bool is_dir = false;
  bool hidden = false;
  std::string kind;
  std::string type;
  friend bool operator==(const RowValues&, const RowValues&) = default;
};

// Rows of one batch mostly share a parent: its key is worked out once per run of them.
class ParentKeys {
 public:
  // The reference is good until the next call with a different parent, which overwrites the key.
  const std::string& of(std::string_view parent) {
    // Without `known_`, a first call with an empty parent would match the still empty `parent_`
    // and return a key that was never worked out.
    if (!known_ || parent != parent_) {
      parent_ = parent;
      key_ = location_key(parent);
      known_ = true;
    }
    return key_;
  }

 private:
  bool known_ = false;
  std::string parent_;
  std::string key_;
};

// Both ways of writing a batch and the folder refresh take their values from here, so a row comes
// out the same whichever statement writes it.
RowValues row_values(const RowInput& row, ParentKeys& keys) {
  const IndexEntry& item = *row.item;
  RowValues out;
  out.name = truncate_chars(item.name, kMaxStoredName);
  const std::string& key = keys.of(row.parent);
  // The searchable text is the cut name, a space, then the key of the parent folder, all passed
  // through search_text_of as one string.
  std::string searched;
  searched.reserve(out.name.size() + 1 + key.size());
  searched.append(out.name).append(" ").append(key);
  out.search_text = search_text_of(searched);
  // A size above 2^63-1 would turn negative in the cast, so it is left unset.
  if (item.size && *item.size <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    out.size = static_cast<std::int64_t>(*item.size);
  // An unknown time is stored as 0.0 and cannot be told from the epoch itself.
  out.modified = item.modified ? static_cast<double>(*item.modified) : 0.0;
  out.is_dir = item.is_dir;
  out.hidden = item.is_hidden;
  out.kind = std::string(entry_kind_text(item.kind));
  out.type = item.type_label;
  return out;
}

// The order of `values` is the order of ?1 to ?13 in kUpsertEntry. The views point into `row` and
// `v`, which stay alive for the whole run.
IndexResult<void> write_entry_row(PreparedStatement& upsert, std::string_view root, const RowInput& row, const RowValues& v,
                                  std::string_view generation, double seen) {
  const SqlValue size = v.size ? SqlValue(*v.size) : SqlValue(nullptr);
  const SqlValue values[] = {root,
                             std::string_view(row.uri),
                             std::string_view(row.parent),
                             std::string_view(v.name),
                             std::string_view(v.search_text),
                             std::int64_t{v.is_dir ? 1 : 0},
                             std::int64_t{v.hidden ? 1 : 0},
                             size,
                             v.modified,
                             std::string_view(v.kind),
                             std::string_view(v.type),
                             generation,
                             seen};
  auto ran = upsert.run(values);
  if (!ran) return std::unexpected(std::move(ran.error()));
  return {};
}

// One prepared upsert serves a whole batch.
IndexResult<void> upsert_index_entries(PreparedStatement& upsert, std::string_view root, const RowInput& row,
                                       ParentKeys& keys, std::string_view generation, double seen) {
  return write_entry_row(upsert, root, row, row_values(row, keys), generation, seen);
}

// std::to_chars ignores the locale, so the decimal sign is a point as JSON demands. The longest
// results, 20 characters for a 64-bit integer and 24 for a double in its shortest exact form, fit
// the 32 bytes.
template <typename Number>
void append_json_number(std::string& out, Number value) {
  char buf[32];
  const auto [end, ec] = std::to_chars(std::begin(buf), std::end(buf), value);
  // On an error nothing is appended.
  out.append(buf, ec == std::errc() ? end : buf);
}

// A time stays a real number in the text, as a whole second would otherwise read back as an
// integer; one that is not finite has no JSON form and goes as null.
void append_json_real(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  const std::size_t start = out.size();
  append_json_number(out, value);
  // For example 1712345678 is written as "1712345678" and gets ".0", while 1700000000 comes out as
  // "1.7e+09", which already reads as a real. The search begins at `start` so that points in
  // earlier values do not count.
  if (std::string_view(out).substr(start).find_first_of(".e") == std::string_view::npos) out.append(".0");
}

// The rows as a JSON array of the upsert's values in column order; none when a text is not
// UTF-8 (JSON cannot carry its bytes as they are), for the statement per row. Written
// straight into the text: a tree of values per row cost more than the rows' own work.
std::optional<std::string> batch_json(std::span<const RowInput> rows, ParentKeys& keys) {
  // Given a length, g_utf8_validate also refuses a zero byte inside the text, so such a row takes
  // the statement per row as well.
  const auto valid = [](const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
  };
  std::string out;
  out.reserve(rows.size() * 256);
  out.push_back('[');
  for (const RowInput& row : rows) {
    // The ten values must stay in the order that kUpsertEntries reads them, r->>0 for the address
    // up to r->>9 for the type. A value added here shifts the positions after it.
    const RowValues v = row_values(row, keys);
    // One unfit text gives up the whole batch, not just its row; the caller then starts again from
    // the first row with the other statement.
    if (!valid(row.uri) || !valid(row.parent) || !valid(v.name) || !valid(v.search_text) || !valid(v.kind) ||
        !valid(v.type))
      return std::nullopt;
    // The text starts as "[", so a size of 1 means no row has been added yet.
    if (out.size() > 1) out.push_back(',');
    out.push_back('[');
    for (const std::string_view text : {std::string_view(row.uri), std::string_view(row.parent),
                                        std::string_view(v.name), std::string_view(v.search_text)}) {
      append_json_text(out, text);
      out.push_back(',');
    }
    // Flags go as 1 and 0, the same integers that write_entry_row binds.
    out.append(v.is_dir ? "1," : "0,");
    out.append(v.hidden ? "1," : "0,");
    if (v.size)
      append_json_number(out, *v.size);
    else
      out.append("null");
    out.push_back(',');
    append_json_real(out, v.modified);
    out.push_back(',');
    append_json_text(out, v.kind);
    out.push_back(',');
    append_json_text(out, v.type);
    out.push_back(']');
  }
  out.push_back(']');
  return out;
}

// Item addresses go through the item normaliser: a name that is not UTF-8 keeps its bytes
// percent-encoded instead of failing the whole batch.
bool never_written(const IndexEntry& item) {
  // Links and virtual items are kept out by scans and refreshes alike. In a refresh a skipped item
  // counts as not listed, so an indexed row at its address is deleted.
  return item.is_symlink || item.is_virtual || item.kind == EntryKind::Symlink;
}

// The inner optional is empty when the root is not in the table or is disabled; that is not an
// error.
IndexResult<std::optional<std::string>> current_root_generation(sqlite3* db, std::string_view root) {
  return read_one<std::string>(db, "SELECT generation FROM roots WHERE uri=?1 AND enabled=1", {root},
                               [](const SqlRow& row) { return row.text("generation"); });
}

// False when the root was cleared, disabled or scanned again since the generation began.
IndexResult<bool> generation_is_current(sqlite3* db, std::string_view root, std::string_view generation) {
  auto current = current_root_generation(db, root);
  if (!current) return std::unexpected(std::move(current.error()));
  // An empty optional is unequal to any text, so a missing or disabled root gives false here
  // without a test of its own.
  return *current == generation;
}

std::string without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

// Deletes one entry and everything below it ("0" is the character after "/").
IndexResult<void> remove_subtree(sqlite3* db, std::string_view root, std::string_view uri) {
  // The entry itself lies outside the range used below and needs its own delete. Call this inside
  // a transaction, so that the two deletes take effect together.
  if (auto d = without_count(run_statement(db, "DELETE FROM entries WHERE root=?1 AND uri=?2", {root, uri})); !d) return d;
  const std::string base = without_trailing_slashes(uri);
  const std::string low = base + "/";
  const std::string high = base + "0";
  return without_count(run_statement(db, "DELETE FROM entries WHERE root=?1 AND uri>=?2 AND uri<?3",
                            {root, std::string_view(low), std::string_view(high)}));
}

IndexError cancelled() { return IndexError::of(IndexError::Kind::Cancelled); }

// A scan's batches leave the log to grow a while before copying it back: the same pages are
// rewritten by batch after batch, and each copy costs a pass over them. The connection goes
// back to SQLite's usual point when the batch ends.
class ScanCheckpointPoint {
 public:
  explicit ScanCheckpointPoint(sqlite3* db) : db_(db) { sqlite3_wal_autocheckpoint(db_, kScanPages); }
  ~ScanCheckpointPoint() { sqlite3_wal_autocheckpoint(db_, kUsualPages); }
  // A copy would put the usual point back when it is destroyed, while the first object still
  // counts on the larger one.
  ScanCheckpointPoint(const ScanCheckpointPoint&) = delete;
  ScanCheckpointPoint& operator=(const ScanCheckpointPoint&) = delete;

 private:
  // Counted in pages of the log: with 4096-byte pages, 8192 pages are 32 MiB.
  static constexpr int kScanPages = 8192;
  static constexpr int kUsualPages = 1000;
  sqlite3* db_;
};

}  // namespace

// These words are what the `kind` column stores. Changing one makes rows already written read back
// as Unknown.
std::string_view entry_kind_text(EntryKind kind) {
  switch (kind) {
    case EntryKind::Directory: return "directory";
    case EntryKind::File: return "file";
    case EntryKind::Symlink: return "symlink";
    case EntryKind::Special: return "special";
    case EntryKind::Mountable: return "mountable";
    case EntryKind::Shortcut: return "shortcut";
    case EntryKind::Unknown: break;
  }
  return "unknown";
}

// Compares with the words of entry_kind_text, so each is spelt in one place. A new kind must be
// added to this list too, or it will be written properly and read back as Unknown.
EntryKind entry_kind_from_stored(std::string_view text) {
  for (EntryKind kind : {EntryKind::Directory, EntryKind::File, EntryKind::Symlink, EntryKind::Special,
                         EntryKind::Mountable, EntryKind::Shortcut})
    if (text == entry_kind_text(kind)) return kind;
  return EntryKind::Unknown;
}

IndexEntry IndexEntry::from_entry(const Entry& entry) {
  IndexEntry out;
  out.size = entry.size;
  // A time before the epoch is dropped, since a negative number cast to unsigned would become a
  // huge one.
  if (entry.modified && *entry.modified >= 0) out.modified = static_cast<std::uint64_t>(*entry.modified);
  out.uri = entry.uri;
  out.name = entry.name;
  out.type_label = entry.type_label;
  out.is_dir = entry.is_dir;
  out.is_hidden = entry.is_hidden;
  out.is_symlink = entry.is_symlink;
  out.is_virtual = entry.is_virtual;
  out.kind = entry.kind;
  return out;
}

// Gives the root a new generation, which turns later batches and the finish of an earlier scan
// into calls that change nothing. The rows already indexed stay in place under their old
// generation until this scan rewrites them or its end removes them.
IndexResult<ScanGeneration> SearchIndex::begin_root_scan(std::string_view root) const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  ScanGeneration generation = new_scan_generation();
  auto changed = run_statement(connection->get(),
                               "UPDATE roots SET generation=?1, status=?2, scanned=0, error='' WHERE uri=?3 AND enabled=1",
                               {std::string_view(generation), root_status_text(RootStatus::Indexing), root});
  if (!changed) return std::unexpected(std::move(changed.error()));
  // No row changed means that the root is unknown or disabled.
  if (*changed != 1) return std::unexpected(IndexError::of(IndexError::Kind::NotEnabled));
  return generation;
}

// The rows are prepared before the transaction opens, which keeps the time the write lock is held
// short. The result is the number of rows written, and 0 also when the generation is no longer
// current.
IndexResult<std::uint64_t> SearchIndex::write_scan_batch(std::string_view root, std::string_view generation,
                                                         std::span<const IndexEntry> items,
                                                         std::size_t maximum) const {
  std::vector<RowInput> rows;
  const std::string inside = without_trailing_slashes(root) + "/";
  // `maximum` limits the items looked at, not the rows written: with 100 and three links among
  // them, at most 97 rows result.
  for (const IndexEntry& item : items.first(std::min(maximum, items.size()))) {
    if (never_written(item)) continue;
    auto address = normalise_item_location(item.uri);
    // An address that cannot be normalised fails the batch before anything is written, whereas the
    // root itself and items outside it are passed over.
    if (!address) return std::unexpected(IndexError::invalid(std::move(address.error())));
    if (*address == root || !address->starts_with(inside)) continue;
    // Worked out first, because the next line moves `address` away.
    std::string parent = parent_uri_of(*address);
    rows.push_back({std::move(*address), std::move(parent), &item});
  }
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  sqlite3* db = write->db();
  // Declared after the transaction and held to the end of the function, so the commit below still
  // runs under the larger limit, and each return puts the usual one back.
  const ScanCheckpointPoint checkpoint(db);
  // Checked with the write lock already held: no other connection can change the root between this
  // test and the commit.
  auto current = generation_is_current(db, root, generation);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!*current) return 0;
  const double seen = unix_now_seconds();
  ParentKeys keys;
  // With no rows the text is "[]" and the statement inserts nothing.
  if (auto batch = batch_json(rows, keys)) {
    const SqlValue values[] = {root, generation, seen, std::string_view(*batch)};
    auto upsert = PreparedStatement::prepare(db, kUpsertEntries);
    if (!upsert) return std::unexpected(std::move(upsert.error()));
    if (auto ran = upsert->run(values); !ran) return std::unexpected(std::move(ran.error()));
  } else {
    // Bound parameters can carry bytes that JSON cannot, so this way serves batches with a text
    // that is not UTF-8.
    auto upsert = PreparedStatement::prepare(db, kUpsertEntry);
    if (!upsert) return std::unexpected(std::move(upsert.error()));
    for (const RowInput& row : rows)
      if (auto written = upsert_index_entries(*upsert, root, row, keys, generation, seen); !written)
        return std::unexpected(std::move(written.error()));
  }
  // Part of the same transaction as the rows, so the count does not run ahead of them. An address
  // given twice in a batch counts twice though it makes one row; begin_root_scan sets the count
  // back to 0.
  if (auto d = without_count(run_statement(db, "UPDATE roots SET scanned=scanned+?1 WHERE uri=?2",
                                  {static_cast<std::int64_t>(rows.size()), root}));
      !d)
    return std::unexpected(std::move(d.error()));
  if (auto committed = write->transaction.commit(); !committed) return std::unexpected(std::move(committed.error()));
  return rows.size();
}

// No message means that the scan saw everything; a message means that it stopped short, and its
// text is stored with the root.
IndexResult<void> SearchIndex::finish_root_scan(std::string_view root, std::string_view generation,
                                                std::optional<std::string_view> message) const {
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  sqlite3* db = write->db();
  auto current = generation_is_current(db, root, generation);
  if (!current) return std::unexpected(std::move(current.error()));
  // A scan that has been overtaken ends as a success without touching the newer one's rows or
  // status.
  if (!*current) return {};
  if (!message) {
    // Rows that this scan did not rewrite still carry an older generation, so they were not found
    // and go. The other branch leaves them, because an incomplete scan does not prove that an item
    // is gone.
    if (auto d = without_count(run_statement(db, "DELETE FROM entries WHERE root=?1 AND generation<>?2", {root, generation})); !d)
      return d;
    if (auto d = without_count(run_statement(db, "UPDATE roots SET updated=?1, status=?2, error='' WHERE uri=?3",
                                    {unix_now_seconds(), root_status_text(RootStatus::Ready), root}));
        !d)
      return d;
  } else {
    const std::string note = truncate_chars(*message, kMaxStoredRootMessage);
    if (auto d = without_count(run_statement(db, "UPDATE roots SET status=?1, error=?2 WHERE uri=?3",
                                    {root_status_text(RootStatus::Incomplete), std::string_view(note), root}));
        !d)
      return d;
  }
  return write->transaction.commit();
}

// Makes the indexed children of `folder` match a fresh listing and returns the folders that were
// not indexed as folders before; their contents are not read here. An empty result also stands for
// a root without a generation or one that has changed meanwhile.
IndexResult<std::vector<std::string>> SearchIndex::replace_folder_listing(const IndexRoot& root, std::string_view folder,
                                                                          std::span<const IndexEntry> items,
                                                                          GCancellable* cancellable) const {
  if (!root.generation) return std::vector<std::string>();
  std::map<std::string, const IndexEntry*> listed;
  for (const IndexEntry& item : items) {
    if (never_written(item)) continue;
    auto address = normalise_item_location(item.uri);
    if (!address) return std::unexpected(IndexError::invalid(std::move(address.error())));
    // Only direct children of `folder` count; deeper items and the root itself are passed over.
    if (*address == root.uri || !uri_is_within(*address, root.uri) ||
        !same_location_uri(parent_uri_of(*address), folder))
      continue;
    // When two items normalise to the same address, the later one wins.
    listed.insert_or_assign(std::move(*address), &item);
  }
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  sqlite3* db = write->db();
  // Asked again once the write lock is held, as waiting for it can take time. A null cancellable
  // counts as not cancelled.
  if (g_cancellable_is_cancelled(cancellable) != FALSE) return std::unexpected(cancelled());
  // The listing applies only if the root is still enabled, has the same generation and treats
  // hidden items the same way as when `root` was read. Otherwise it could bring back rows that
  // were cleared or are now to be left out.
  auto unchanged = read_one<bool>(db,
                                  "SELECT EXISTS(SELECT 1 FROM roots\n"
                                  "WHERE uri=?1 AND enabled=1 AND generation=?2 AND include_hidden=?3) AS fresh",
                                  {std::string_view(root.uri), std::string_view(*root.generation),
                                   std::int64_t{root.hidden_items == HiddenItems::Include ? 1 : 0}},
                                  [](const SqlRow& row) { return row.flag("fresh"); });
  if (!unchanged) return std::unexpected(std::move(unchanged.error()));
  if (!unchanged->value_or(false)) return std::vector<std::string>();
  // The indexed children, each with whether it was indexed as a folder.
  std::map<std::string, bool> indexed;
  // The children are collected before any is deleted, so the table does not change under the
  // running query.
  auto read = run_statement(
      db, "SELECT uri, is_dir FROM entries WHERE root=?1 AND parent=?2", {std::string_view(root.uri), folder},
      [&](const SqlRow& row) -> std::optional<IndexError> {
        auto uri = row.text("uri");
        if (!uri) return std::move(uri.error());
        auto is_dir = row.flag("is_dir");
        if (!is_dir) return std::move(is_dir.error());
        indexed.emplace(std::move(*uri), *is_dir);
        return std::nullopt;
      });
  if (!read) return std::unexpected(std::move(read.error()));
  for (const auto& [uri, was_folder] : indexed) {
    const auto now = listed.find(uri);
    // A child stays if it is still listed, unless it was a folder and is now something else: then
    // its old contents must go with it. A file that became a folder has nothing below it and is
    // simply updated further down.
    if (now != listed.end() && !(was_folder && !now->second->is_dir)) continue;
    if (auto removed = remove_subtree(db, root.uri, uri); !removed) return std::unexpected(std::move(removed.error()));
  }
  const double seen = unix_now_seconds();
  std::vector<std::string> new_folders;
  auto upsert = PreparedStatement::prepare(db, kUpsertEntry);
  if (!upsert) return std::unexpected(std::move(upsert.error()));
  ParentKeys keys;
  for (const auto& [uri, item] : listed) {
    // The parent is stored as `folder` is spelt, not as worked out from the item, because the
    // query above finds children by exactly that text at the next refresh.
    const RowInput input{uri, std::string(folder), item};
    const RowValues values = row_values(input, keys);
    const auto before = indexed.find(uri);
    // Every listed row takes the new `seen` time; the name index follows only a changed name.
    if (auto written = write_entry_row(*upsert, root.uri, input, values, *root.generation, seen); !written)
      return std::unexpected(std::move(written.error()));
    // Covers both a folder seen for the first time and a file that has become a folder. The map is
    // sorted, so the result is in address order.
    if (item->is_dir && (before == indexed.end() || !before->second)) new_folders.push_back(uri);
  }
  if (auto d = without_count(run_statement(db, "UPDATE roots SET last_event=?1 WHERE uri=?2", {seen, std::string_view(root.uri)}));
      !d)
    return std::unexpected(std::move(d.error()));
  // The last point at which a cancel can still drop the whole change, since nothing has been
  // committed.
  if (g_cancellable_is_cancelled(cancellable) != FALSE) return std::unexpected(cancelled());
  if (auto committed = write->transaction.commit(); !committed) return std::unexpected(std::move(committed.error()));
  return new_folders;
}

// Reads the folders page by page: the last address of one page is the `after` of the next. With
// folders a, b and c and a limit of 2, an empty `after` gives a and b, then "b" gives c. Unlike an
// offset, this skips nothing when earlier rows are deleted between pages.
IndexResult<std::vector<std::string>> SearchIndex::indexed_folders_after(std::string_view root, std::string_view after,
                                                                         std::uint64_t limit) const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  // A limit above the signed maximum would turn negative in the cast, and SQLite takes a negative
  // LIMIT as no limit at all.
  const auto bound = static_cast<std::int64_t>(
      std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  std::vector<std::string> folders;
  auto ran = run_statement(connection->get(),
                           "SELECT uri FROM entries WHERE root=?1 AND is_dir=1 AND uri>?2 ORDER BY uri LIMIT ?3",
                           {root, after, bound}, [&](const SqlRow& row) -> std::optional<IndexError> {
                             auto uri = row.text("uri");
                             if (!uri) return std::move(uri.error());
                             folders.push_back(std::move(*uri));
                             return std::nullopt;
                           });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return folders;
}

}  // namespace tw
