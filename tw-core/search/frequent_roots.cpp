// The worker's side of frequent roots: counting visits and turning the plan into roots.
#include <numeric>

#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/search/frequent.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/worker.hpp"

namespace tw {

// True means that the set of roots changed, not that the visit was counted. A paused worker, an
// address that cannot be normalised and an unsuitable folder all give false without an error.
IndexResult<bool> IndexWorker::note_folder_visit(std::string_view uri) {
  // Without a mount table every folder counts as a network folder: nothing is recorded.
  auto mounts = mountinfo_path();
  const double now = unix_now_seconds();
  const std::string home = home_folder_uri();
  {
    // The lock covers the flag alone and is released before the database work below.
    std::lock_guard lock(state_->mutex);
    if (state_->paused) return false;
  }
  auto normal = normalise_location(uri);
  if (!normal) return false;
  if (!is_frequent_candidate(*normal, home, mounts ? &*mounts : nullptr)) return false;
  auto recorded = state_->index.record_folder_visit(*normal, now);
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  if (!*recorded) return false;
  return reconcile_frequent_roots(now);
}

// Scores fade without new visits, so this run can drop a root that nobody has opened lately.
IndexResult<bool> IndexWorker::refresh_frequent_roots(bool paused) {
  if (paused) return false;
  auto on = state_->index.frequent_indexing_enabled();
  if (!on) return std::unexpected(std::move(on.error()));
  if (!*on) return false;
  return reconcile_frequent_roots(unix_now_seconds());
}

// Each drop and add commits on its own. After an error midway the earlier steps stand, and the
// next run plans from what is stored.
IndexResult<bool> IndexWorker::reconcile_frequent_roots(double now) {
  const SearchIndex& index = state_->index;
  auto visits = index.folder_visits();
  if (!visits) return std::unexpected(std::move(visits.error()));
  auto present = index.frequent_root_uris();
  if (!present) return std::unexpected(std::move(present.error()));
  auto roots = index.roots();
  if (!roots) return std::unexpected(std::move(roots.error()));
  auto skips = index.recent_frequent_skips(now);
  if (!skips) return std::unexpected(std::move(skips.error()));
  std::uint64_t held = 0;
  for (const IndexRoot& root : *roots)
    if (root.origin == RootOrigin::Frequent) held += root.entry_count;
  const bool budget_used = held >= state_->limits.max_frequent_total_entries;
  const FrequentPlan plan = plan_frequent_roots(*visits, *present, *skips, budget_used, *roots, now, index.folder);
  // Removals must come first: add_frequent_root refuses a ninth root, and one inside a root still
  // present may count as covered.
  for (const std::string& uri : plan.to_remove) {
    if (auto cancelled = cancel_root(uri); !cancelled) return std::unexpected(std::move(cancelled.error()));
    if (auto dropped = index.drop_frequent_root(uri); !dropped) return std::unexpected(std::move(dropped.error()));
  }
  bool added = false;
  for (const std::string& uri : plan.to_add) {
    auto root = index.add_frequent_root(uri);
    if (!root) return std::unexpected(std::move(root.error()));
    // A refusal is no failure; the remaining folders still get their turn.
    if (!*root) continue;
    added = true;
    if (auto sent = request_root_scan(**root, true); !sent) return std::unexpected(std::move(sent.error()));
  }
  return !plan.to_remove.empty() || added;
}

IndexResult<void> IndexWorker::set_frequent_indexing(bool on) {
  // The switch is stored before the roots are listed, because add_frequent_root checks it in its
  // transaction and so adds none once it is off.
  if (auto stored = state_->index.set_frequent_indexing(on); !stored) return stored;
  // Switching on creates no roots by itself; they come from later visits.
  if (on) return {};
  auto present = state_->index.frequent_root_uris();
  if (!present) return std::unexpected(std::move(present.error()));
  for (const std::string& uri : *present) {
    if (auto cancelled = cancel_root(uri); !cancelled) return cancelled;
    if (auto dropped = state_->index.drop_frequent_root(uri); !dropped) return dropped;
  }
  return {};
}

}  // namespace tw
