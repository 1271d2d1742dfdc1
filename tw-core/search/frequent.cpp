/*
 * Keeps the stored side of frequent roots and decides which folders should be such roots. Visits
 * are rows holding a score and the time it was last brought up to date; a score is decayed to the
 * present only when it is read for a decision, so idle rows need no rewriting. The planner is a
 * pure function over visits, present roots, skips and the other roots, and its caller applies the
 * result through the add and drop methods. The writing methods work in one immediate transaction
 * and commit last, so an early return leaves the database as it was.
 */
#include "tw-core/search/frequent.hpp"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <compare>

#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/search/index.hpp"
#include "tw-core/search/policy.hpp"

namespace tw {

namespace {

constexpr std::string_view kScratchFolders[] = {"file:///proc", "file:///sys",  "file:///dev",
                                                "file:///run",  "file:///tmp", "file:///var/tmp"};

constexpr const char* kFrequentOption = "frequent-indexing";

struct Scored {
  std::string uri;
  double score;
};

// Higher score first, then the address in byte order.
bool stronger(const Scored& a, const Scored& b) {
  // std::strong_order gives doubles a total order, NaN included, where a plain < would break the
  // strict ordering that std::sort requires. The address decides ties, so equal scores give the
  // same plan whatever order the rows came in.
  if (const auto order = std::strong_order(a.score, b.score); order != 0) return order > 0;
  return a.uri < b.uri;
}

// True whichever of the two holds the other, so callers need not know which is the parent.
bool nested(std::string_view a, std::string_view b) { return uri_is_within(a, b) || uri_is_within(b, a); }

// Takes the raw connection so that a writer can test the switch inside its own transaction. A
// missing row compares unequal to "automatic" and so counts as off, like any other value.
IndexResult<bool> frequent_on(sqlite3* db) {
  auto value = read_one<std::string>(db, "SELECT value FROM index_options WHERE name=?1", {kFrequentOption},
                                     [](const SqlRow& row) { return row.text("value"); });
  if (!value) return std::unexpected(std::move(value.error()));
  return *value == std::optional<std::string>("automatic");
}

// The statement must name its result column uri, since the rows are read by that name.
IndexResult<std::vector<std::string>> uri_list(sqlite3* db, std::string_view sql, std::initializer_list<SqlValue> values) {
  std::vector<std::string> out;
  auto ran = run_statement(db, sql, values, [&](const SqlRow& row) -> std::optional<IndexError> {
    auto uri = row.text("uri");
    if (!uri) return std::move(uri.error());
    out.push_back(std::move(*uri));
    return std::nullopt;
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return out;
}

// Scores come back as stored, not decayed: pass each row through decayed_visit_score before
// comparing it with a threshold or with another row.
IndexResult<std::vector<FolderVisit>> visit_rows(sqlite3* db) {
  std::vector<FolderVisit> out;
  auto ran = run_statement(db, "SELECT uri, score, updated FROM folder_visits", {},
                           [&](const SqlRow& row) -> std::optional<IndexError> {
                             auto uri = row.text("uri");
                             auto score = row.real("score");
                             auto updated = row.real("updated");
                             if (!uri) return std::move(uri.error());
                             if (!score) return std::move(score.error());
                             if (!updated) return std::move(updated.error());
                             out.push_back({std::move(*uri), *score, *updated});
                             return std::nullopt;
                           });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return out;
}

// The root delete shared by dropping and retiring: only a root added as frequent and not pinned.
IndexResult<bool> delete_frequent_row(sqlite3* db, std::string_view uri) {
  // Runs in the caller's transaction and commits nothing itself. The entries go only after the
  // root row has gone; false means that neither was touched.
  auto removed = run_statement(db, "DELETE FROM roots WHERE uri=?1 AND frequent_added=1 AND pin_added=0", {uri});
  if (!removed) return std::unexpected(std::move(removed.error()));
  if (*removed != 1) return false;
  if (auto d = without_count(run_statement(db, "DELETE FROM entries WHERE root=?1", {uri})); !d)
    return std::unexpected(std::move(d.error()));
  return true;
}

}  // namespace

// The score halves for each 604,800 seconds since the update: 4.0 becomes 2.0 after one week and
// 1.0 after two. Only score and updated are used, so the address may be left empty.
double decayed_visit_score(const FolderVisit& visit, double now) {
  return visit.score * std::exp2(-std::max(now - visit.updated, 0.0) / kVisitHalfLife);
}

std::string home_folder_uri() { return policy_file_location(g_get_home_dir()); }

bool is_frequent_candidate(std::string_view uri, std::string_view home, const std::vector<MountedType>* mounts) {
  if (!uri.starts_with("file:///")) return false;
  // The home folder is the first argument here: the test asks whether home lies within the
  // candidate, which refuses its ancestors but lets its subfolders through.
  if (uri_is_within(home, uri)) return false;
  if (std::ranges::any_of(kScratchFolders, [&](std::string_view folder) { return uri_is_within(uri, folder); }))
    return false;
  std::string_view path = uri.substr(std::string_view("file://").size());
  // Walks the path segment by segment and refuses one that starts with a dot at any depth:
  // /home/me/.cache/x fails at .cache. Empty segments, such as the one before the first slash, are
  // passed over, and the last segment ends at the path's size.
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at && path[at] == '.') return false;
    at = end + 1;
  }
  return !is_network_location(uri, mounts);
}

// Picks greedily from the strongest candidate down, then compares the picks with the present
// roots. It touches no database; the present roots must be passed in full, since one that is not
// picked again lands in to_remove.
FrequentPlan plan_frequent_roots(std::span<const FolderVisit> visits, std::span<const std::string> present,
                                 std::span<const std::string> skips, bool budget_used, std::span<const IndexRoot> roots,
                                 double now, const std::filesystem::path& index_folder) {
  const auto is_present = [&](std::string_view uri) { return std::ranges::find(present, uri) != present.end(); };
  std::vector<Scored> candidates;
  for (const FolderVisit& visit : visits) {
    const double score = decayed_visit_score(visit, now);
    // Two thresholds keep a folder from flickering in and out. A new one needs 4.0, while a
    // present one stays down to 1.5: without further visits, a score of 4.0 takes about ten days
    // to fall that far.
    if (score >= kFrequentAddScore || (is_present(visit.uri) && score >= kFrequentKeepScore))
      candidates.push_back({visit.uri, score});
  }
  std::ranges::sort(candidates, stronger);
  const auto other_root_says_no = [&](std::string_view uri) {
    for (const IndexRoot& root : roots) {
      // Frequent roots are judged by the selection itself; counting them here would make every
      // present one refuse itself.
      if (root.origin == RootOrigin::Frequent) continue;
      if (root.uri == uri) return true;
      // A root that is not enabled blocks its own address only, so a folder above or below it can
      // still be picked.
      if (root.caching != RootCaching::Enabled) continue;
      if (uri_is_within(root.uri, uri)) return true;
      // Lying below an enabled root refuses the candidate only when that root's policy takes it
      // in; a folder the policy leaves out may become a root of its own.
      if (uri_is_within(uri, root.uri) && root_allows_location(index_folder, root.uri, root.hidden_items, uri))
        return true;
    }
    return false;
  };
  std::vector<std::string> selected;
  for (const Scored& candidate : candidates) {
    if (selected.size() >= kMaxFrequentRoots) break;
    // The stronger of two nested folders wins, whether it is the parent or the child: with /a/b at
    // 6 and /a at 5, only /a/b is taken.
    if (std::ranges::any_of(selected, [&](const std::string& s) { return nested(s, candidate.uri); })) continue;
    // A used-up budget and recent skips hold back new folders only. A present root passes, and a
    // refused folder takes none of the eight places.
    if (!is_present(candidate.uri) &&
        (budget_used || std::ranges::find(skips, candidate.uri) != skips.end()))
      continue;
    if (other_root_says_no(candidate.uri)) continue;
    selected.push_back(candidate.uri);
  }
  FrequentPlan plan;
  for (const std::string& uri : selected)
    if (!is_present(uri)) plan.to_add.push_back(uri);
  std::vector<Scored> dropped;
  for (const std::string& uri : present) {
    if (std::ranges::find(selected, uri) != selected.end()) continue;
    const auto visit = std::ranges::find(visits, uri, &FolderVisit::uri);
    // A present root without a visit row counts as 0.0 and so sorts among the first to go.
    dropped.push_back({uri, visit == visits.end() ? 0.0 : decayed_visit_score(*visit, now)});
  }
  std::ranges::stable_sort(dropped, [](const Scored& a, const Scored& b) { return std::strong_order(a.score, b.score) < 0; });
  for (Scored& d : dropped) plan.to_remove.push_back(std::move(d.uri));
  return plan;
}

IndexResult<bool> SearchIndex::frequent_indexing_enabled() const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  return frequent_on(connection->get());
}

// Switching off forgets visits and skips in the same transaction as the option. Root rows are left
// alone here; IndexWorker::set_frequent_indexing removes them.
IndexResult<void> SearchIndex::set_frequent_indexing(bool enabled) const {
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  sqlite3* db = write->db();
  if (auto w = without_count(run_statement(db,
                                           "INSERT INTO index_options(name, value) VALUES(?1, ?2)\n"
                                           "ON CONFLICT(name) DO UPDATE SET value=excluded.value",
                                           {kFrequentOption, enabled ? "automatic" : "off"}));
      !w)
    return w;
  if (!enabled) {
    for (const char* sql : {"DELETE FROM folder_visits", "DELETE FROM frequent_skipped"})
      if (auto d = without_count(run_statement(db, sql, {})); !d) return d;
  }
  return write->transaction.commit();
}

IndexResult<bool> SearchIndex::record_folder_visit(std::string_view uri, double now) const {
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  sqlite3* db = write->db();
  auto on = frequent_on(db);
  if (!on) return std::unexpected(std::move(on.error()));
  // The switch is read under the write transaction, so it cannot be turned off between this test
  // and the insert.
  if (!*on) return false;
  auto old = read_one<FolderVisit>(db, "SELECT score, updated FROM folder_visits WHERE uri=?1", {uri},
                                   [](const SqlRow& row) -> IndexResult<FolderVisit> {
                                     auto score = row.real("score");
                                     auto updated = row.real("updated");
                                     if (!score) return std::unexpected(std::move(score.error()));
                                     if (!updated) return std::unexpected(std::move(updated.error()));
                                     return FolderVisit{{}, *score, *updated};
                                   });
  if (!old) return std::unexpected(std::move(old.error()));
  FolderVisit visit{std::string(uri), 1, now};
  if (*old) {
    // A repeat within 60 seconds keeps the old score and the old time, so reopening a folder
    // quickly does not add up or push the window forward. Otherwise the old score is decayed and
    // one is added: 3.0 from a week ago becomes 2.5. Four spaced visits stay just under 4.0, so
    // the fifth is the earliest that can reach it.
    visit = now - (*old)->updated < kVisitRepeatSeconds
                ? FolderVisit{std::string(uri), (*old)->score, (*old)->updated}
                : FolderVisit{std::string(uri), decayed_visit_score(**old, now) + 1, now};
  }
  if (auto w = without_count(run_statement(db,
                                           "INSERT INTO folder_visits(uri, score, updated) VALUES(?1, ?2, ?3)\n"
                                           "ON CONFLICT(uri) DO UPDATE SET score=excluded.score, updated=excluded.updated",
                                           {uri, visit.score, visit.updated}));
      !w)
    return std::unexpected(std::move(w.error()));
  auto rows = visit_rows(db);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Scored> scored;
  for (const FolderVisit& row : *rows) scored.push_back({row.uri, decayed_visit_score(row, now)});
  std::ranges::sort(scored, stronger);
  for (std::size_t i = 0; i < scored.size(); ++i) {
    // Keeps the 256 strongest rows that still score 0.1 or more; a single visit falls below that
    // after some 23 days. The row just written is judged too, so a first visit can be removed at
    // once when 256 stronger ones exist.
    if (i < kVisitRowsKept && scored[i].score >= kVisitDropBelow) continue;
    if (auto d = without_count(run_statement(db, "DELETE FROM folder_visits WHERE uri=?1", {scored[i].uri})); !d)
      return std::unexpected(std::move(d.error()));
  }
  if (auto done = write->transaction.commit(); !done) return std::unexpected(std::move(done.error()));
  return true;
}

IndexResult<std::vector<FolderVisit>> SearchIndex::folder_visits() const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  return visit_rows(connection->get());
}

IndexResult<std::vector<std::string>> SearchIndex::frequent_root_uris() const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  return uri_list(connection->get(), "SELECT uri FROM roots WHERE frequent_added=1", {});
}

IndexResult<std::vector<std::string>> SearchIndex::recent_frequent_skips(double now) const {
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  // The bound is strict and mirrors the skipped<= cleanup in retire_frequent_root: a skip exactly
  // 30 days old has expired in both.
  return uri_list(connection->get(), "SELECT uri FROM frequent_skipped WHERE skipped>?1", {now - kFrequentSkipSeconds});
}

IndexResult<std::optional<std::string>> SearchIndex::add_frequent_root(std::string_view uri) const {
  auto address = cacheable_root(uri);
  if (!address) {
    // Only an invalid address is an error; other reasons why it cannot be a root give an empty
    // result, like the refusals below.
    if (address.error().kind == IndexError::Kind::Invalid) return std::unexpected(std::move(address.error()));
    return std::optional<std::string>();
  }
  auto covered = is_covered(*address);
  if (!covered) return std::unexpected(std::move(covered.error()));
  if (*covered) return std::optional<std::string>();
  const std::string label = root_label("", *address);
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  sqlite3* db = write->db();
  auto on = frequent_on(db);
  if (!on) return std::unexpected(std::move(on.error()));
  if (!*on) return std::optional<std::string>();
  auto count = read_one<std::int64_t>(db, "SELECT COUNT(*) AS n FROM roots WHERE frequent_added=1", {},
                                      [](const SqlRow& row) { return row.integer("n"); });
  if (!count) return std::unexpected(std::move(count.error()));
  // Counted again in the write transaction, because the plan may be out of date by now: with eight
  // rows present, 8 > 7 refuses the ninth.
  if (count->value_or(0) > static_cast<std::int64_t>(kMaxFrequentRoots) - 1) return std::optional<std::string>();
  // An existing row for the address, whatever its origin, stays unchanged. The count is then 0 and
  // the result empty, so the caller does not start a scan for it.
  auto inserted = run_statement(db,
                                "INSERT INTO roots(uri, label, enabled, include_hidden, frequent_added) "
                                "VALUES(?1, ?2, 1, 0, 1)\nON CONFLICT(uri) DO NOTHING",
                                {std::string_view(*address), std::string_view(label)});
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  if (auto done = write->transaction.commit(); !done) return std::unexpected(std::move(done.error()));
  if (*inserted != 1) return std::optional<std::string>();
  return std::optional<std::string>(std::move(*address));
}

// Succeeds even when no row matched. Unlike retiring, it records no skip, so the folder can return
// as soon as its score allows.
IndexResult<void> SearchIndex::drop_frequent_root(std::string_view uri) const {
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  if (auto gone = delete_frequent_row(write->db(), uri); !gone) return std::unexpected(std::move(gone.error()));
  return write->transaction.commit();
}

IndexResult<bool> SearchIndex::retire_frequent_root(std::string_view uri, double now) const {
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  sqlite3* db = write->db();
  auto gone = delete_frequent_row(db, uri);
  if (!gone) return std::unexpected(std::move(gone.error()));
  // Without a deleted root no skip is written, so a pinned or unknown address is not barred.
  if (!*gone) return false;
  if (auto d = without_count(
          run_statement(db, "DELETE FROM frequent_skipped WHERE skipped<=?1", {now - kFrequentSkipSeconds}));
      !d)
    return std::unexpected(std::move(d.error()));
  auto on = frequent_on(db);
  if (!on) return std::unexpected(std::move(on.error()));
  // With the switch off the root still goes, but no skip is stored, in keeping with
  // set_frequent_indexing, which clears them.
  if (*on)
    if (auto w = without_count(run_statement(db,
                                             "INSERT INTO frequent_skipped(uri, skipped) VALUES(?1, ?2)\n"
                                             "ON CONFLICT(uri) DO UPDATE SET skipped=excluded.skipped",
                                             {uri, now}));
        !w)
      return std::unexpected(std::move(w.error()));
  if (auto done = write->transaction.commit(); !done) return std::unexpected(std::move(done.error()));
  return true;
}

}  // namespace tw
