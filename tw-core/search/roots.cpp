// Index roots: the stored texts of their states, their rows, and the operations that add,
// change, disable and clear them, with the one-time markers and the pin-indexing option.
#include <glib.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/search/index.hpp"
#include "tw-core/search/policy.hpp"

namespace tw {

namespace {

struct StatusText {
  RootStatus status;
  const char* text;
};
// These texts are what the status column holds and also the keys for translation. Changing one
// makes rows stored with the old text read as NotIndexed. The first entry is the fallback of
// root_status_text and should match the fallback of root_status_from_stored.
constexpr StatusText kStatusTexts[] = {
    {RootStatus::NotIndexed, "Not indexed"}, {RootStatus::Queued, "Queued"},
    {RootStatus::Indexing, "Indexing"},      {RootStatus::Ready, "Ready"},
    {RootStatus::Incomplete, "Incomplete / offline"}, {RootStatus::Interrupted, "Interrupted"},
    {RootStatus::Disabled, "Disabled"},
};

struct ModeText {
  UpdateMode mode;
  const char* text;
};
// Stored in the update_mode column, so the same care applies as for the status texts; NotWatching
// stays first because update_mode_text falls back to it.
constexpr ModeText kModeTexts[] = {
    {UpdateMode::NotWatching, "Not watching"},
    {UpdateMode::LiveLocalEvents, "Live local events"},
    {UpdateMode::LiveWithTimedFallback, "Live + timed fallback"},
    {UpdateMode::IncrementalNetworkChecks, "Incremental network checks (not push)"},
    {UpdateMode::Paused, "Paused"},
    {UpdateMode::OfflineChecks, "Offline / incomplete checks"},
};


// The LEFT JOIN keeps roots that have no row in root_counts, and COALESCE gives them a count of 0,
// which root_from_row needs as it reads entry_count for each root.
constexpr const char* kRootsListing =
    "SELECT r.*, COALESCE(c.entries, 0) AS entry_count\n"
    "FROM roots r LEFT JOIN root_counts c ON c.root=r.uri\n"
    "ORDER BY r.label COLLATE NOCASE";

// Moves a read value into `into`, or hands back the error and leaves `into` as it was. This turns
// a column read into an expression that fits in the list in root_from_row.
template <typename T>
std::optional<IndexError> take(IndexResult<T> value, T& into) {
  if (!value) return std::move(value.error());
  into = std::move(*value);
  return std::nullopt;
}

IndexResult<IndexRoot> root_from_row(const SqlRow& row) {
  IndexRoot root;
  std::string status, mode, error, generation, watch_error;
  bool enabled = true, hidden = false, pin = false, frequent = false;
  double updated = 0, last_event = 0;
  // The whole list is evaluated, left to right, before the loop body first runs. So each column is
  // read even when an earlier one failed, and the error reported is the first in list order. The
  // locals and fields are used only after the loop has found no failure.
  for (auto failed : {take(row.text("uri"), root.uri), take(row.text("label"), root.label),
                      take(row.flag("enabled"), enabled), take(row.text("status"), status),
                      take(row.real("updated"), updated), take(row.count("scanned"), root.scanned),
                      take(row.text("error"), error), take(row.text("generation"), generation),
                      take(row.flag("include_hidden"), hidden), take(row.text("update_mode"), mode),
                      take(row.count("watch_count"), root.watch_count), take(row.text("watch_error"), watch_error),
                      take(row.real("last_event"), last_event), take(row.count("entry_count"), root.entry_count),
                      take(row.flag("pin_added"), pin), take(row.flag("frequent_added"), frequent)}) {
    if (failed) return std::unexpected(std::move(*failed));
  }
  root.caching = enabled ? RootCaching::Enabled : RootCaching::Disabled;
  root.status = root_status_from_stored(status);
  root.updated = stored_seconds(updated);
  // An empty stored text stands for no value here, as it does for the generation and the watch
  // error below.
  if (!error.empty()) root.error = std::move(error);
  if (!generation.empty()) root.generation = std::move(generation);
  root.hidden_items = hidden ? HiddenItems::Include : HiddenItems::Skip;
  root.update_mode = update_mode_from_stored(mode);
  if (!watch_error.empty()) root.watch_error = std::move(watch_error);
  root.last_event = stored_seconds(last_event);
  // Pin wins when both flags are set; a root with neither was set by the user. root_origin follows
  // the same precedence.
  root.origin = pin ? RootOrigin::Pin : frequent ? RootOrigin::Frequent : RootOrigin::User;
  return root;
}

// Works on the caller's connection so that `status` can run it inside its own transaction. One
// unreadable row fails the whole list.
IndexResult<std::vector<IndexRoot>> query_roots(sqlite3* db) {
  std::vector<IndexRoot> roots;
  auto ran = run_statement(db, kRootsListing, {}, [&](const SqlRow& row) -> std::optional<IndexError> {
    auto root = root_from_row(row);
    if (!root) return std::move(root.error());
    roots.push_back(std::move(*root));
    return std::nullopt;
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return roots;
}

}  // namespace

// Normaliser failures come out as Kind::Invalid, which add_pinned_root uses to tell a malformed
// address from one that is merely refused.
IndexResult<std::string> normalised_root(std::string_view uri) {
  auto normal = normalise_location(uri);
  if (!normal) return std::unexpected(IndexError::invalid(std::move(normal.error())));
  return std::move(*normal);
}

// The tests run on the normalised address. clear_root uses normalised_root instead, so these
// refusals do not stop it from emptying a root.
IndexResult<std::string> cacheable_root(std::string_view uri) {
  auto normal = normalised_root(uri);
  if (!normal) return normal;
  if (is_device_location(*normal)) return std::unexpected(IndexError::of(IndexError::Kind::ConnectedDevice));
  if (is_smb_server_address(*normal)) return std::unexpected(IndexError::of(IndexError::Kind::ServerShareList));
  return normal;
}

std::string_view root_status_text(RootStatus status) {
  for (const auto& s : kStatusTexts)
    if (s.status == status) return s.text;
  return kStatusTexts[0].text;
}

// The comparison is exact, so a text that differs even in case reads as NotIndexed.
RootStatus root_status_from_stored(std::string_view text) {
  for (const auto& s : kStatusTexts)
    if (text == s.text) return s.status;
  return RootStatus::NotIndexed;
}

std::string root_status_label(RootStatus status) { return translate_in_context("index status", root_status_text(status)); }

std::string_view update_mode_text(UpdateMode mode) {
  for (const auto& m : kModeTexts)
    if (m.mode == mode) return m.text;
  return kModeTexts[0].text;
}

UpdateMode update_mode_from_stored(std::string_view text) {
  for (const auto& m : kModeTexts)
    if (text == m.text) return m.mode;
  return UpdateMode::NotWatching;
}

// Zero, negative, infinite and NaN values mean no time, which is why clear_root can write 0 for
// "never updated". Fractions are cut: 1.9 gives 1, while 0.5 gives nothing. Values from 2 to the
// power of 64 upwards are clamped first, because converting them to the integer type would be
// undefined.
std::optional<std::uint64_t> stored_seconds(double value) {
  if (!std::isfinite(value) || value < 1) return std::nullopt;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// Trims ASCII white space at both ends: in "  Music \n" the first kept character is at 2 and the
// last at 6, so 5 characters remain. A label with nothing left falls back to the location key of
// the address; both forms are cut to 200 characters.
std::string root_label(std::string_view label, std::string_view uri) {
  const char* white = " \t\n\r\f\v";
  const std::size_t first = label.find_first_not_of(white);
  std::string_view trimmed;
  if (first != std::string_view::npos) trimmed = label.substr(first, label.find_last_not_of(white) - first + 1);
  if (trimmed.empty()) return truncate_chars(location_key(uri), 200);
  return truncate_chars(trimmed, 200);
}

IndexResult<std::vector<IndexRoot>> SearchIndex::roots() const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  return query_roots(connection->get());
}

IndexResult<IndexStatus> SearchIndex::status() const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  sqlite3* db = connection->get();
  // Both reads below see one state of the database. Without the transaction a writer could commit
  // between them, and the revision would not belong to the roots listed. Nothing is written, so it
  // is never committed and ends with the scope.
  auto read = Transaction::begin(db, Transaction::Kind::Deferred);
  if (!read) return std::unexpected(std::move(read.error()));
  IndexStatus status;
  status.database = database;
  status.full_text_unavailable = full_text_unavailable;
  auto roots = query_roots(db);
  if (!roots) return std::unexpected(std::move(roots.error()));
  status.roots = std::move(*roots);
  auto revision = read_one<std::uint64_t>(db, "SELECT revision FROM cache_revision WHERE singleton=1", {},
                                          [](const SqlRow& row) { return row.count("revision"); });
  if (!revision) return std::unexpected(std::move(revision.error()));
  // A missing revision row counts as revision 0.
  status.revision = revision->value_or(0);
  // Entries of disabled roots stay out of the total, though each root still reports its own count.
  for (const IndexRoot& root : status.roots)
    if (root.caching == RootCaching::Enabled) status.total_entries += root.entry_count;
  return status;
}

// Compares with the stored address as it stands, so the caller passes a normalised one. No match
// is an empty result, not an error.
IndexResult<std::optional<IndexRoot>> SearchIndex::enabled_root(std::string_view uri) const {
  auto all = roots();
  if (!all) return std::unexpected(std::move(all.error()));
  for (IndexRoot& root : *all)
    if (root.caching == RootCaching::Enabled && root.uri == uri) return std::optional<IndexRoot>(std::move(root));
  return std::optional<IndexRoot>();
}

// The user's own choice for a root. On an existing row it clears both origin flags, so the root
// becomes a User root and remove_pinned_root no longer deletes it. An empty label replaces the old
// one with the location key.
IndexResult<void> SearchIndex::set_root(std::string_view uri, RootCaching caching, std::string_view label,
                                        HiddenItems hidden_items) const {
  auto address = cacheable_root(uri);
  if (!address) return std::unexpected(std::move(address.error()));
  const std::string shown = root_label(label, *address);
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  sqlite3* db = write->db();
  const std::int64_t enabled = caching == RootCaching::Enabled ? 1 : 0;
  auto upsert = run_statement(db,
                              "INSERT INTO roots(uri, label, enabled, include_hidden, pin_added) VALUES(?1, ?2, ?3, ?4, 0)\n"
                              "ON CONFLICT(uri) DO UPDATE SET enabled=excluded.enabled, label=excluded.label,\n"
                              "include_hidden=excluded.include_hidden, pin_added=0, frequent_added=0",
                              {std::string_view(*address), std::string_view(shown), enabled,
                               std::int64_t{hidden_items == HiddenItems::Include ? 1 : 0}});
  if (!upsert) return std::unexpected(std::move(upsert.error()));
  // Disabling drops the entries but keeps the row with its label and options. It shares the
  // transaction with the upsert, so no reader sees a disabled root that still has its entries.
  if (caching == RootCaching::Disabled) {
    if (auto d = without_count(run_statement(db, "DELETE FROM entries WHERE root=?1", {std::string_view(*address)})); !d) return d;
    if (auto d = without_count(run_statement(db, "UPDATE roots SET status=?1, scanned=0, error='', generation='' WHERE uri=?2",
                                    {root_status_text(RootStatus::Disabled), std::string_view(*address)}));
        !d)
      return d;
  }
  return write->transaction.commit();
}

// Empties a root without removing it: label, enabled state and origin stay. Unlike disabling, it
// also resets the update time. For an address that is not a root it changes no root and still
// succeeds.
IndexResult<void> SearchIndex::clear_root(std::string_view uri) const {
  auto address = normalised_root(uri);
  if (!address) return std::unexpected(std::move(address.error()));
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  sqlite3* db = write->db();
  if (auto d = without_count(run_statement(db, "DELETE FROM entries WHERE root=?1", {std::string_view(*address)})); !d) return d;
  if (auto d = without_count(run_statement(db,
                                  "UPDATE roots SET status=?1, updated=0, scanned=0, generation='', error='' WHERE uri=?2",
                                  {root_status_text(RootStatus::NotIndexed), std::string_view(*address)}));
      !d)
    return d;
  return write->transaction.commit();
}

IndexResult<void> SearchIndex::set_root_update_mode(std::string_view uri, UpdateMode mode, std::uint64_t watch_count,
                                                    std::string_view watch_error) const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  // SQLite integers are signed 64-bit, so a larger count is held at their maximum; the plain cast
  // would make it negative.
  const auto count = static_cast<std::int64_t>(
      std::min<std::uint64_t>(watch_count, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  const std::string error = truncate_chars(watch_error, kMaxStoredRootMessage);
  // The address is matched as given, without normalising. When no row has it, nothing changes and
  // the call still succeeds.
  return without_count(run_statement(connection->get(),
                            "UPDATE roots SET update_mode=?1, watch_count=?2, watch_error=?3 WHERE uri=?4",
                            {update_mode_text(mode), count, std::string_view(error), uri}));
}

// Cannot tell a scan that was cut off from one still running, since it goes by the stored status
// alone; it belongs at a point where no scan is active. Queued roots are included because their
// scan never finished either. The note is stored already translated and keeps that language until
// it is overwritten.
IndexResult<void> SearchIndex::mark_interrupted_scans() const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  const std::string note = translate("Refresh to finish the interrupted scan.");
  return without_count(run_statement(connection->get(), "UPDATE roots SET status=?1, error=?2 WHERE status IN (?3, ?4)",
                            {root_status_text(RootStatus::Interrupted), std::string_view(note),
                             root_status_text(RootStatus::Indexing), root_status_text(RootStatus::Queued)}));
}

// Returns the normalised address when a new row was added, and an empty result when there was
// nothing to add: a refused address, a location already covered or a root already present. A
// malformed address is an error.
IndexResult<std::optional<std::string>> SearchIndex::add_pinned_root(std::string_view uri,
                                                                     std::string_view label) const {
  auto address = cacheable_root(uri);
  if (!address) {
    if (address.error().kind == IndexError::Kind::Invalid) return std::unexpected(std::move(address.error()));
    return std::optional<std::string>();
  }
  {
    // Turns a frequent root at this very address into a pinned one. This has to come before the
    // coverage test: an enabled root can cover its own address, and the early return there would
    // leave it marked as frequent. The block also ends the use of this connection before
    // is_covered asks for its own.
    auto connection = this->connection();
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto converted = without_count(run_statement(
        connection->get(), "UPDATE roots SET pin_added=1, frequent_added=0 WHERE uri=?1 AND frequent_added=1",
        {std::string_view(*address)}));
    if (!converted) return std::unexpected(std::move(converted.error()));
  }
  auto covered = is_covered(*address);
  if (!covered) return std::unexpected(std::move(covered.error()));
  if (*covered) return std::optional<std::string>();
  const std::string shown = root_label(label, *address);
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  // A disabled root does not count as covering, so the address can get here with a row already
  // stored. DO NOTHING leaves that row as the user set it, and the change count of 0 gives the
  // empty result below.
  auto inserted = run_statement(connection->get(),
                                "INSERT INTO roots(uri, label, enabled, include_hidden, pin_added) VALUES(?1, ?2, 1, 0, 1)\n"
                                "ON CONFLICT(uri) DO NOTHING",
                                {std::string_view(*address), std::string_view(shown)});
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  if (*inserted != 1) return std::optional<std::string>();
  return std::optional<std::string>(std::move(*address));
}

// Deletes a root only while it still carries the pin mark; one the user has since set through
// set_root is left alone, and the call succeeds all the same. The address must be in its stored
// form.
IndexResult<void> SearchIndex::remove_pinned_root(std::string_view uri) const {
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  sqlite3* db = write->db();
  auto removed = run_statement(db, "DELETE FROM roots WHERE uri=?1 AND pin_added=1", {uri});
  if (!removed) return std::unexpected(std::move(removed.error()));
  // The entries go only if the root row went. Deleting them regardless would empty a root that was
  // kept.
  if (*removed == 1)
    if (auto d = without_count(run_statement(db, "DELETE FROM entries WHERE root=?1", {uri})); !d) return d;
  return write->transaction.commit();
}

IndexResult<bool> SearchIndex::is_covered(std::string_view location) const {
  auto all = roots();
  if (!all) return std::unexpected(std::move(all.error()));
  // Lying below an enabled root is not enough, as the root's rules may leave the location out; the
  // loop then goes on to the next root. The address test comes first because root_allows_location
  // builds a new policy on each call, which can mean reading the mount table.
  for (const IndexRoot& root : *all)
    if (root.caching == RootCaching::Enabled && uri_is_within(location, root.uri) &&
        root_allows_location(folder, root.uri, root.hidden_items, location))
      return true;
  return false;
}

bool root_allows_location(const std::filesystem::path& index_folder, std::string_view root_uri,
                          HiddenItems hidden_items, std::string_view location) {
  auto policy = IndexPolicy::create(root_uri, index_folder);
  if (!policy) return false;
  if (hidden_items == HiddenItems::Skip && has_hidden_segment_below(root_uri, location)) return false;
  return policy->allows(location, true);
}

std::optional<std::string> location_host(std::string_view uri) {
  const auto parts = parse_address(uri);
  if (!parts) return std::nullopt;
  return authority_host(*parts);
}

// True for an enabled root on this host that is not Ready and has nothing scanned yet. A root with
// a partial scan, say 40 items, does not count. An address that does not parse has no host and so
// never equals the given one.
bool root_awaits_resume(std::string_view host, const IndexRoot& root) {
  return location_host(root.uri) == std::optional<std::string>(host) && root.caching == RootCaching::Enabled &&
         root.status != RootStatus::Ready && root.scanned == 0;
}

// The result is empty when no root has exactly this address, which keeps "not a root" apart from
// RootOrigin::User.
IndexResult<std::optional<RootOrigin>> SearchIndex::root_origin(std::string_view uri) const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  return read_one<RootOrigin>(connection->get(), "SELECT pin_added, frequent_added FROM roots WHERE uri=?1", {uri},
                              [](const SqlRow& row) -> IndexResult<RootOrigin> {
                                auto pin = row.integer("pin_added");
                                auto frequent = row.integer("frequent_added");
                                if (!pin) return std::unexpected(std::move(pin.error()));
                                if (!frequent) return std::unexpected(std::move(frequent.error()));
                                return *pin == 1 ? RootOrigin::Pin : *frequent == 1 ? RootOrigin::Frequent : RootOrigin::User;
                              });
}

// Pin indexing counts as on unless the stored value is exactly "off"; a missing row or another
// text leaves it on.
IndexResult<bool> SearchIndex::pin_indexing_off() const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  auto value = read_one<std::string>(connection->get(), "SELECT value FROM index_options WHERE name=?1",
                                     {"pin-indexing"}, [](const SqlRow& row) { return row.text("value"); });
  if (!value) return std::unexpected(std::move(value.error()));
  return *value == std::optional<std::string>("off");
}

// Writes "automatic" rather than deleting the row; pin_indexing_off treats the two alike.
IndexResult<void> SearchIndex::set_pin_indexing(bool off) const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  return without_count(run_statement(connection->get(),
                            "INSERT INTO index_options(name, value) VALUES(?1, ?2)\n"
                            "ON CONFLICT(name) DO UPDATE SET value=excluded.value",
                            {"pin-indexing", off ? "off" : "automatic"}));
}

// The presence of the row is the answer. The stored time is selected but not looked at, so no
// value of it can make a marked migration count as open.
IndexResult<bool> SearchIndex::migration_applied(std::string_view name) const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  auto row = read_one<bool>(connection->get(), "SELECT applied FROM index_migrations WHERE name=?1", {name},
                            [](const SqlRow&) -> IndexResult<bool> { return true; });
  if (!row) return std::unexpected(std::move(row.error()));
  return row->has_value();
}

// OR IGNORE lets the marker be set repeatedly; the time of the first call is kept.
IndexResult<void> SearchIndex::mark_migration(std::string_view name) const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  return without_count(run_statement(connection->get(), "INSERT OR IGNORE INTO index_migrations(name, applied) VALUES(?1, ?2)",
                            {name, unix_now_seconds()}));
}

}  // namespace tw
