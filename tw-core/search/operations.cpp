// What the windows ask of the index worker: refreshes, caching a folder or not, pausing,
// resuming and forgetting a server, changed locations and pins that went away.
#include <glib.h>

#include <algorithm>

#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/search/worker.hpp"

namespace tw {

namespace {

// Lowers ASCII letters only, without regard to the locale: "NAS.Local" becomes "nas.local". Paused
// hosts are stored and compared in this form.
std::string host_key(std::string_view host) {
  gchar* lower = g_ascii_strdown(host.data(), static_cast<gssize>(host.size()));
  std::string key(lower);
  g_free(lower);
  return key;
}

bool on_host(std::string_view uri, const std::string& key) { return location_host(uri) == std::optional<std::string>(key); }

IndexResult<void> queued(const SearchIndex& index, IndexRequest request) { return index.queue_index_request(request); }

}  // namespace

// The owner cancels its jobs directly under the lock; any other worker queues the request in the
// index, after the lock is released. Both use the normalised address.
IndexResult<void> IndexWorker::cancel_root(std::string_view uri) {
  auto address = normalised_root(uri);
  if (!address) return std::unexpected(std::move(address.error()));
  {
    std::lock_guard lock(state_->mutex);
    if (state_->ownership == IndexOwnership::Owner) {
      cancel_jobs_for_root(*state_, *address);
      return {};
    }
  }
  return queued(state_->index, IndexRequest{IndexRequest::Cancel{std::move(*address)}});
}

IndexResult<void> IndexWorker::refresh_root(std::string_view uri) {
  auto address = normalised_root(uri);
  if (!address) return std::unexpected(std::move(address.error()));
  auto sent = request_root_scan(*address, false);
  if (!sent) return std::unexpected(std::move(sent.error()));
  return {};
}

IndexResult<void> IndexWorker::refresh_all_roots() {
  auto roots = state_->index.roots();
  if (!roots) return std::unexpected(std::move(roots.error()));
  // The first request that fails ends the loop; roots requested before it stay requested.
  for (const IndexRoot& root : *roots) {
    if (root.caching != RootCaching::Enabled) continue;
    if (auto sent = request_root_scan(root.uri, false); !sent) return std::unexpected(std::move(sent.error()));
  }
  return {};
}

IndexResult<void> IndexWorker::set_root_caching(std::string_view uri, bool disable, std::string_view label,
                                                bool skip_hidden) {
  auto address = cacheable_root(uri);
  if (!address) return std::unexpected(std::move(address.error()));
  // The scan must stop before its entries are deleted, or it would write them back.
  if (disable)
    if (auto cancelled = cancel_root(*address); !cancelled) return cancelled;
  if (auto stored = state_->index.set_root(*address, disable ? RootCaching::Disabled : RootCaching::Enabled, label,
                                           skip_hidden ? HiddenItems::Skip : HiddenItems::Include);
      !stored)
    return stored;
  // Comes after the setting is stored, so a failed store never leads to a scan.
  if (!disable) return refresh_root(*address);
  return {};
}

IndexResult<void> IndexWorker::pause_server(std::string_view host) {
  const std::string key = host_key(host);
  {
    std::lock_guard lock(state_->mutex);
    // Marking the host and cancelling its work happen under one lock, so no other holder of it
    // sees a paused host whose listed scans are not yet cancelled. The mark is set in a worker
    // that is not the owner too, before the request is queued.
    state_->paused_hosts.insert(key);
    for (auto& [uri, token] : state_->running_scans)
      if (on_host(uri, key)) g_cancellable_cancel(token.get());
    for (auto& [job, token] : state_->running_checks)
      if (on_host(job.first, key)) g_cancellable_cancel(token.get());
    if (state_->ownership == IndexOwnership::Owner) return {};
  }
  return queued(state_->index, IndexRequest{IndexRequest::PauseServer{key}});
}

IndexResult<void> IndexWorker::resume_server(std::string_view host) {
  const std::string key = host_key(host);
  {
    // The lock covers only the set and is released before the index is read and scans are
    // requested.
    std::lock_guard lock(state_->mutex);
    state_->paused_hosts.erase(key);
  }
  if (!is_owner()) return queued(state_->index, IndexRequest{IndexRequest::ResumeServer{key}});
  auto roots = state_->index.roots();
  if (!roots) return std::unexpected(std::move(roots.error()));
  for (const IndexRoot& root : *roots) {
    // Of all the roots, only those that root_awaits_resume picks for this host are scanned again.
    if (!root_awaits_resume(key, root)) continue;
    if (auto sent = request_root_scan(root.uri, true); !sent) return std::unexpected(std::move(sent.error()));
  }
  return {};
}

IndexResult<void> IndexWorker::forget_server(std::string_view host) {
  const std::string key = host_key(host);
  auto roots = state_->index.roots();
  if (!roots) return std::unexpected(std::move(roots.error()));
  for (const IndexRoot& root : *roots) {
    if (!on_host(root.uri, key)) continue;
    // Each root's jobs are cancelled before its names are cleared, so a running scan is told to
    // stop before its results go. A failure ends the loop and leaves the roots already handled
    // cleared.
    if (auto cancelled = cancel_root(root.uri); !cancelled) return cancelled;
    if (auto cleared = state_->index.clear_root(root.uri); !cleared) return cleared;
  }
  return {};
}

IndexResult<void> IndexWorker::clear_root_names(std::string_view uri) {
  // Cancelled first for the same reason as in forget_server; if that fails, the names stay.
  if (auto cancelled = cancel_root(uri); !cancelled) return cancelled;
  return state_->index.clear_root(uri);
}

IndexResult<void> IndexWorker::note_changed_location(std::string_view uri) {
  auto address = normalised_root(uri);
  if (!address) return std::unexpected(std::move(address.error()));
  auto roots = state_->index.roots();
  if (!roots) return std::unexpected(std::move(roots.error()));
  // One time for all roots touched by this change.
  const auto now = std::chrono::steady_clock::now();
  for (const IndexRoot& root : *roots) {
    if (root.caching != RootCaching::Enabled || !uri_is_within(*address, root.uri)) continue;
    if (auto noted = note_folder_changed(root.uri, *address, now); !noted) return noted;
  }
  return {};
}

IndexResult<void> IndexWorker::remove_pin_root(std::string_view uri) {
  auto address = normalised_root(uri);
  if (!address) return std::unexpected(std::move(address.error()));
  auto origin = state_->index.root_origin(*address);
  if (!origin) return std::unexpected(std::move(origin.error()));
  // A root that did not come from a pin is left alone, and this counts as success.
  if (*origin != RootOrigin::Pin) return {};
  if (auto cancelled = cancel_root(*address); !cancelled) return cancelled;
  return state_->index.remove_pinned_root(*address);
}

}  // namespace tw
