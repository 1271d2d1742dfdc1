// The index thread: full scans of roots and checks of single folders, one job at a time.
#include <gio/gio.h>

#include <exception>

#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/local_listing.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/worker.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

// The root has depth 0 and the test is "greater than", so a folder at depth 128 is still listed
// while one at 129 is skipped and noted as a problem. Going past the limit does not fail the scan.
constexpr std::uint64_t kMaxDepth = 128;
// Counts entries that passed the listing's filters, not files seen: 600 kept entries reach the
// handler as batches of 256, 256 and 88.
constexpr std::size_t kListBatch = 256;
// Entries gathered across folders before a commit; the progress beat writes what is gathered
// sooner, so a running scan's entries still show within a beat.
constexpr auto kProgressEvery = std::chrono::milliseconds(800);

// Only what an index row holds: icons, owners and access checks cost a lookup per file, and a
// watched folder is listed again after every burst of changes.
constexpr const char* kIndexAttributes =
    "standard::name,standard::display-name,standard::type,standard::is-symlink,"
    "standard::size,standard::content-type,standard::fast-content-type,standard::target-uri,"
    "standard::is-virtual,time::modified";

bool cancelled(GCancellable* cancellable) { return g_cancellable_is_cancelled(cancellable) != FALSE; }

IndexError cancelled_error() { return IndexError::of(IndexError::Kind::Cancelled); }

// The callback runs with state.mutex held, so it must not lock it again. Removing the job and the
// idle check share one critical section, so no other thread sees the job gone before that check
// has run. The notifier is called after the mutex is released.
void end_job(IndexWorkerState& state, const std::function<void()>& remove) {
  {
    std::lock_guard lock(state.mutex);
    remove();
    state.release_lock_when_idle();
  }
  state.notifier.notify();
}

}  // namespace

// An empty result does not prove that a watch exists: it is also what a network root or a paused
// state gives, where no watch is wanted. A missing watcher is tested after those two, so it is
// reported just for roots that should have been watched.
std::optional<WatchWarning> watch_folder(IndexWorkerState& state, const std::string& root, std::string_view folder,
                                         bool network) {
  std::lock_guard lock(state.mutex);
  if (network || state.paused) return std::nullopt;
  if (!state.watcher) return WatchWarning{WatchWarning::Kind::Unavailable};
  return state.watcher->add_watch(root, folder);
}

// Keeps one warning per root, the latest replacing the one before. The text is made before
// locking, so the mutex covers just the map write.
void record_watch_warning(IndexWorkerState& state, const std::string& root, const WatchWarning& warning) {
  std::string text = scan_warning_text(warning);
  std::lock_guard lock(state.mutex);
  state.watch_warnings.insert_or_assign(root, std::move(text));
}

// Drops the warning together with the watches, because store_root_watch_state reads a leftover
// warning as a reason for LiveWithTimedFallback even when the new watches all succeed.
void forget_root_watches(IndexWorkerState& state, const std::string& root) {
  std::lock_guard lock(state.mutex);
  state.watch_warnings.erase(root);
  if (state.watcher) state.watcher->remove_watches(root);
}

// Copies the warning, the paused flag and the watch count in one locked step so that they belong
// together, then writes to the index without holding the mutex.
void store_root_watch_state(IndexWorkerState& state, const std::string& root, bool network) {
  std::string warning;
  bool paused = false;
  std::uint64_t count = 0;
  {
    std::lock_guard lock(state.mutex);
    if (const auto w = state.watch_warnings.find(root); w != state.watch_warnings.end()) warning = w->second;
    paused = state.paused;
    if (state.watcher) count = state.watcher->watch_count(root);
  }
  // Paused wins over network: a paused network root is stored as Paused, an unpaused one as
  // IncrementalNetworkChecks. For an unpaused local root the warning text decides, and an empty
  // one means live events are enough.
  const UpdateMode mode = network || paused ? (paused ? UpdateMode::Paused : UpdateMode::IncrementalNetworkChecks)
                          : warning.empty() ? UpdateMode::LiveLocalEvents
                                            : UpdateMode::LiveWithTimedFallback;
  (void)state.index.set_root_update_mode(root, mode, count, warning);
}

namespace {

// A local folder read without GIO's per-file work (the lister's own reading, whose entries equal
// GIO's); none for an address without a local path.
std::optional<IndexResult<void>> list_local_index_folder(GFile* file, bool skip_hidden, GCancellable* cancellable,
                                                         const FolderBatchHandler& handler) {
  // Each empty return here means "not handled, use GIO" and comes before the handler has seen
  // anything, so the fallback cannot deliver an entry twice. A result that holds an error is final
  // and does not lead to the fallback.
  if (g_file_has_uri_scheme(file, "file") == FALSE) return std::nullopt;
  std::unique_ptr<char, decltype(&g_free)> path(g_file_get_path(file), g_free);
  if (!path) return std::nullopt;
  std::unique_ptr<char, decltype(&g_free)> canonical(g_filename_to_uri(path.get(), nullptr, nullptr), g_free);
  if (!canonical) return std::nullopt;
  std::vector<IndexEntry> batch;
  IndexResult<void> result;
  list_local_folder(path.get(), canonical.get(), cancellable, [&](ListingMessage message) {
    if (auto* listed = std::get_if<ListingBatch>(&message)) {
      for (Entry& entry : listed->entries) {
        if (skip_hidden && entry.is_hidden) continue;
        // Links are left out of the index, so a link pointing back to a parent folder cannot
        // become a folder to descend into.
        if (entry.is_symlink || entry.kind == EntryKind::Symlink || entry.is_virtual) continue;
        batch.push_back(IndexEntry::from_entry(entry));
        if (batch.size() == kListBatch) {
          // std::exchange hands over the full batch and leaves an empty vector to fill next. A
          // refusal by the handler is kept in result, which also keeps the flush after the listing
          // from running.
          if (auto handled = handler(std::exchange(batch, {})); !handled) {
            result = std::move(handled);
            return false;
          }
        }
      }
      return true;
    }
    // Cancelling can surface as an ordinary read error, so the cancellable is asked first and
    // decides which kind the caller sees.
    if (auto* error = std::get_if<ActionError>(&message))
      result = cancelled(cancellable) ? IndexResult<void>(std::unexpected(cancelled_error()))
                                      : IndexResult<void>(std::unexpected(IndexError::listing(std::move(*error))));
    return true;
  }, /*read_colour_tags=*/false);  // the index stores no colour tags
  // The last, partly filled batch is delivered only after a listing without errors. Full batches
  // handed over before an error stay delivered.
  if (result && !batch.empty()) result = handler(std::move(batch));
  return result;
}

}  // namespace

// The handler gets batches of 1 to 256 entries and is not called for a folder with nothing to
// keep. Its error ends the listing and is returned. Since an error can follow batches already
// delivered, a caller that needs the complete folder must collect first and act on success, as
// check_index_subtree does.
IndexResult<void> list_index_folder(std::string_view folder, bool skip_hidden, GCancellable* cancellable,
                                    const FolderBatchHandler& handler) {
  auto normal = normalise_item_location(folder);
  if (!normal) return std::unexpected(IndexError::invalid(std::move(normal.error())));
  Ref<GFile> file = Ref<GFile>::adopt(g_file_new_for_uri(normal->c_str()));
  if (auto local = list_local_index_folder(file.get(), skip_hidden, cancellable, handler)) return std::move(*local);
  GError* error = nullptr;
  Ref<GFileEnumerator> children = Ref<GFileEnumerator>::adopt(g_file_enumerate_children(
      file.get(), kIndexAttributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error));
  if (!children) {
    if (cancelled(cancellable)) {
      g_clear_error(&error);
      return std::unexpected(cancelled_error());
    }
    return std::unexpected(IndexError::listing(gio_error_text(error)));
  }
  std::vector<IndexEntry> batch;
  IndexResult<void> result;
  for (;;) {
    GFileInfo* info = g_file_enumerator_next_file(children.get(), cancellable, &error);
    // A null info with no error set is GIO's normal end of the folder.
    if (info == nullptr) {
      if (error != nullptr) {
        result = cancelled(cancellable) ? IndexResult<void>(std::unexpected(cancelled_error()))
                                        : IndexResult<void>(std::unexpected(IndexError::listing(gio_error_text(error))));
        error = nullptr;
      }
      break;
    }
    // The enumerator returns a reference that the caller owns. Adopting it at once releases it on
    // every continue and break below.
    Ref<GFileInfo> owned = Ref<GFileInfo>::adopt(info);
    if (cancelled(cancellable)) {
      result = std::unexpected(cancelled_error());
      break;
    }
    Ref<GFile> child = Ref<GFile>::adopt(g_file_enumerator_get_child(children.get(), info));
    // Tested before the entry is built, so a skipped hidden file does not pay for the conversion.
    if (skip_hidden && item_is_hidden(child.get(), g_file_info_get_name(info))) continue;
    IndexEntry entry = IndexEntry::from_entry(Entry::from_file_info(child.get(), info));
    if (entry.is_symlink || entry.kind == EntryKind::Symlink || entry.is_virtual) continue;
    batch.push_back(std::move(entry));
    if (batch.size() == kListBatch) {
      if (auto handled = handler(std::exchange(batch, {})); !handled) {
        result = std::move(handled);
        break;
      }
    }
  }
  if (result && !batch.empty()) result = handler(std::move(batch));
  // Closed without the cancellable, so a cancelled listing still closes its enumerator. A failure
  // to close does not change the result.
  g_file_enumerator_close(children.get(), nullptr, nullptr);
  return result;
}

// Walks the whole root depth first with its own stack and writes each filtered batch under a new
// generation. Every way out calls finish_job, without which the root would stay listed as running.
void scan_index_root(IndexWorkerState& state, const IndexRoot& root, GCancellable* cancellable) {
  const auto finish_job = [&] {
    end_job(state, [&] {
      // The cancellable also identifies the job. If another scan of the same root has been
      // registered meanwhile, the pointers differ and its record is left alone.
      const auto running = state.running_scans.find(root.uri);
      if (running != state.running_scans.end() && running->second.get() == cancellable)
        state.running_scans.erase(running);
    });
  };
  const bool network = is_network_location_now(root.uri);
  // Without a generation no batch can be written, so the job ends before the root's existing
  // watches are touched.
  auto generation = state.index.begin_root_scan(root.uri);
  if (!generation) return finish_job();
  // Watches are dropped as a whole and added again folder by folder during the walk, so folders
  // that are gone or no longer allowed do not keep theirs.
  forget_root_watches(state, root.uri);
  state.notifier.notify();

  std::optional<IndexError> failure;
  std::vector<std::string> problems;
  auto policy = IndexPolicy::create(root.uri, state.index.folder);
  if (!policy) failure = std::move(policy.error());
  std::uint64_t budget = state.limits.max_root_entries;
  if (!failure && root.origin == RootOrigin::Frequent) {
    auto all = state.index.roots();
    if (!all) {
      failure = std::move(all.error());
    } else {
      // The root's own count is left out, so a rescan is not charged for the entries it already
      // has.
      std::uint64_t others = 0;
      for (const IndexRoot& r : *all)
        if (r.origin == RootOrigin::Frequent && r.uri != root.uri) others += r.entry_count;
      const std::uint64_t total = state.limits.max_frequent_total_entries;
      // The smallest limit applies. With a shared total of 100 and 70 entries in other frequent
      // roots, at most 30 remain. With 120 in the others the unsigned subtraction would wrap to a
      // huge number, so the share becomes 0.
      budget = std::min({state.limits.max_frequent_root_entries, state.limits.max_root_entries,
                         total > others ? total - others : 0});
    }
  }
  if (!failure) {
    std::vector<std::pair<std::string, std::uint64_t>> stack{{root.uri, 0}};
    std::set<std::string> visited;
    std::uint64_t written = 0;
    auto last_progress = std::chrono::steady_clock::now();
    const bool skip_hidden = root.hidden_items == HiddenItems::Skip;
    while (!stack.empty()) {
      // Moved out before the pop because the handler pushes onto the same stack while this folder
      // is being listed.
      auto [folder, depth] = std::move(stack.back());
      stack.pop_back();
      if (cancelled(cancellable)) {
        failure = cancelled_error();
        break;
      }
      // An address may be on the stack more than once, since the handler tests just for folders
      // already visited. This is where the repeats are dropped.
      if (!visited.insert(folder).second) continue;
      if (depth > kMaxDepth) {
        problems.push_back(translate("Some directories exceed the 128-level traversal limit."));
        continue;
      }
      // The watch comes before the listing: added afterwards, it would miss a change made between
      // the two.
      if (const auto warning = watch_folder(state, root.uri, folder, network))
        record_watch_warning(state, root.uri, *warning);
      const FolderBatchHandler handler = [&](std::vector<IndexEntry> batch) -> IndexResult<void> {
        if (cancelled(cancellable)) return std::unexpected(cancelled_error());
        auto kept = filter_index_batch(*policy, batch);
        if (!kept) return std::unexpected(std::move(kept.error()));
        // Each listed batch is written as it comes: what the scan has seen is searchable at once.
        const std::uint64_t remaining = budget > written ? budget - written : 0;
        auto count = state.index.write_scan_batch(root.uri, *generation, *kept, remaining);
        if (!count) return std::unexpected(std::move(count.error()));
        written += *count;
        // Subfolders are taken from the filtered batch, so a folder the policy rejects is not
        // entered.
        for (const IndexEntry& entry : *kept)
          if (entry.is_dir && !visited.contains(entry.uri)) stack.emplace_back(entry.uri, depth + 1);
        // Compared with what was left before this write: with a budget of 1000 and 900 written, a
        // batch of 100 passes and one of 101 stops the listing. The kind matters later, as
        // TooLargeForAutomatic can retire a frequent root while EntryLimit becomes a message.
        if (kept->size() > remaining)
          return std::unexpected(IndexError::of(root.origin == RootOrigin::Frequent
                                                    ? IndexError::Kind::TooLargeForAutomatic
                                                    : IndexError::Kind::EntryLimit));
        if (const auto now = std::chrono::steady_clock::now(); now - last_progress > kProgressEvery) {
          last_progress = now;
          store_root_watch_state(state, root.uri, network);
          state.notifier.notify();
        }
        return {};
      };
      auto listed = state.lister(folder, skip_hidden, cancellable, handler);
      if (listed) continue;
      if (cancelled(cancellable)) {
        failure = cancelled_error();
        break;
      }
      if (listed.error().kind == IndexError::Kind::TooLargeForAutomatic) {
        failure = std::move(listed.error());
        break;
      }
      // An unreadable subfolder is noted and the walk goes on. It stops when the root itself could
      // not be listed or when the budget is used up.
      problems.push_back(listed.error().message());
      if (folder == root.uri || written >= budget) break;
    }
    // Catches a cancel that arrived during the last folder, after which the loop does not test
    // again.
    if (!failure && cancelled(cancellable)) failure = cancelled_error();
  }
  // A frequent root that proved too large goes, and stays away for a while.
  if (failure && failure->kind == IndexError::Kind::TooLargeForAutomatic) {
    // If the index declines or fails to retire the root, the scan is closed below like any other
    // failed one.
    auto retired = state.index.retire_frequent_root(root.uri, unix_now_seconds());
    if (retired && *retired) {
      forget_root_watches(state, root.uri);
      return finish_job();
    }
  }
  std::optional<std::string> message;
  if (failure) {
    message = failure->message();
  } else if (!problems.empty()) {
    message = translate("Some folders could not be read. ") + problems.front();
  }
  store_root_watch_state(state, root.uri, network);
  // The watch state is stored before the scan is closed. If closing fails, it is tried once more
  // with that failure's text as the message, and the job ends whatever the second try returns.
  auto finished = state.index.finish_root_scan(root.uri, *generation, message);
  if (!finished) (void)state.index.finish_root_scan(root.uri, *generation, finished.error().message());
  finish_job();
}

// Lists one folder, replaces its rows and goes on to the addresses that replace_folder_listing
// hands back, so the rest of the subtree is not read. The start text is read again when the job
// ends and must stay valid until then.
void check_index_subtree(IndexWorkerState& state, const IndexRoot& root, std::string_view start,
                         GCancellable* cancellable) {
  const auto finish_job = [&] {
    end_job(state, [&] { state.running_checks.erase(std::make_pair(root.uri, std::string(start))); });
  };
  const bool network = is_network_location_now(root.uri);
  if (!root.generation) return finish_job();
  auto policy = IndexPolicy::create(root.uri, state.index.folder);
  std::optional<IndexError> failure;
  if (!policy) failure = std::move(policy.error());
  std::vector<std::string> stack;
  // A failed policy leaves the stack empty, which keeps the loop below from dereferencing it.
  if (!failure) stack.emplace_back(start);
  std::set<std::string> visited;
  const bool skip_hidden = root.hidden_items == HiddenItems::Skip;
  while (!stack.empty()) {
    std::string folder = std::move(stack.back());
    stack.pop_back();
    bool quit = false;
    {
      std::lock_guard lock(state.mutex);
      // Read again for each folder, so a stop or a pause takes effect between two listings. This
      // exit leaves the root's stored update mode as it was.
      quit = state.stopped || state.host_paused_locked(root.uri);
    }
    // Outside the lock: ending the job takes it again.
    if (quit) return finish_job();
    if (cancelled(cancellable)) {
      failure = cancelled_error();
      break;
    }
    if (visited.contains(folder)) continue;
    // A folder the policy no longer allows loses its watches, and its parent is checked instead,
    // as the parent's filtered listing leaves the folder out. It is not added to visited, so it
    // does not count towards the folder limit.
    if (!policy->allows(folder, true)) {
      {
        std::lock_guard lock(state.mutex);
        if (state.watcher) state.watcher->remove_watches(root.uri, folder);
      }
      const std::string parent = parent_uri_of(folder);
      if (policy->allows(parent, true)) stack.push_back(parent);
      continue;
    }
    visited.insert(folder);
    // Tested before listing: with a limit of 3, the fourth folder ends the check unread.
    if (visited.size() > state.limits.max_check_folders) {
      failure = IndexError::of(IndexError::Kind::TooManyNewDirectories);
      break;
    }
    // Kept back until the listing has run. A folder that has vanished may well fail to be watched,
    // and that should not leave a warning on the root.
    const auto warning = watch_folder(state, root.uri, folder, network);
    // Unlike a scan, a check gathers the whole folder before writing, so a listing that fails
    // halfway changes none of its rows.
    std::vector<IndexEntry> collected;
    auto listed = state.lister(folder, skip_hidden, cancellable, [&](std::vector<IndexEntry> batch) -> IndexResult<void> {
      if (cancelled(cancellable)) return std::unexpected(cancelled_error());
      auto kept = filter_index_batch(*policy, batch);
      if (!kept) return std::unexpected(std::move(kept.error()));
      collected.insert(collected.end(), std::make_move_iterator(kept->begin()), std::make_move_iterator(kept->end()));
      if (collected.size() > state.limits.max_folder_entries)
        return std::unexpected(IndexError::of(IndexError::Kind::FolderTooLarge));
      return {};
    });
    if (!listed) {
      const auto* gio = std::get_if<ActionError>(&listed.error().payload);
      const bool vanished = listed.error().kind == IndexError::Kind::Listing && gio != nullptr &&
                            (gio->kind == ActionError::Kind::NotFound || gio->kind == ActionError::Kind::NotDirectory);
      // Climbs until a folder can be listed: if b in a/b/c was deleted, c and b fail in turn and a
      // is listed. A missing root is a failure instead, so an unmounted drive does not lose its
      // entries here.
      if (vanished && folder != root.uri) {
        stack.push_back(parent_uri_of(folder));
        continue;
      }
      if (warning) record_watch_warning(state, root.uri, *warning);
      failure = cancelled(cancellable) ? cancelled_error() : std::move(listed.error());
      break;
    }
    if (warning) record_watch_warning(state, root.uri, *warning);
    auto fresh = state.index.replace_folder_listing(root, folder, collected, cancellable);
    if (!fresh) {
      failure = std::move(fresh.error());
      break;
    }
    for (std::string& uri : *fresh) stack.push_back(std::move(uri));
  }
  // A listing that was called off (a GVfs backend may do so on its own) is no failure either.
  const auto* listing = failure ? std::get_if<ActionError>(&failure->payload) : nullptr;
  const bool called_off = failure && (failure->kind == IndexError::Kind::Cancelled ||
                                      (failure->kind == IndexError::Kind::Listing && listing != nullptr &&
                                       listing->kind == ActionError::Kind::Cancelled));
  // A check that was called off matches neither branch and keeps the stored mode. Other failures
  // set OfflineChecks with the failure text, which the next successful check replaces.
  if (!failure) {
    store_root_watch_state(state, root.uri, network);
  } else if (!called_off) {
    std::uint64_t watched = 0;
    {
      std::lock_guard lock(state.mutex);
      if (state.watcher) watched = state.watcher->watch_count(root.uri);
    }
    (void)state.index.set_root_update_mode(root.uri, UpdateMode::OfflineChecks, watched, failure->message());
  }
  finish_job();
}

}  // namespace tw
