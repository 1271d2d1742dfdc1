/*
 * Adds up a folder tree through a SizeProvider, which lists one folder at a time and hands each
 * entry to a visitor. The visitor updates the running count and pushes sub-folders on a stack, and
 * the loop in run pops them until the stack is empty or the outcome is no longer Running. That
 * outcome is the shared stop signal: a visitor that stops a listing records the reason there
 * first, since the provider reports such a stop as success. The entry points normalise the address
 * and choose the provider, and the asynchronous one wraps the same blocking call in a GTask.
 */
#include "tw-core/sizes/size_count.hpp"

#include <unordered_set>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

constexpr auto kReportEvery = std::chrono::milliseconds(200);

// A folder still to be listed, with the identity it had when its parent was read, so the provider
// can tell whether the same folder is opened later.
struct Pending {
  std::string uri;
  std::optional<FileId> identity;
};

// State of one count. Provider, clock, limits and progress sink are held by reference and must
// outlive the object; the counts and visited sets are not reset, so each count needs a new
// Counter.
class Counter {
 public:
  Counter(SizeProvider& provider, const MonotonicClock& clock, const SizeCountLimits& limits,
          GCancellable* cancellable, const SizeCountSink& progress, std::optional<std::string> root_filesystem)
      : provider_(provider),
        clock_(clock),
        limits_(limits),
        cancellable_(cancellable),
        progress_(progress),
        root_filesystem_(std::move(root_filesystem)),
        start_(clock()),
        last_report_(start_) {}

  SizeCountResult run(const std::string& location, std::optional<FileId> root_identity) {
    count_.location = location;
    std::vector<Pending> stack{{location, root_identity}};
    while (count_.outcome == ScanOutcome::Running && !stack.empty()) {
      // Moved out before the pop because the visitor pushes onto the same vector while this folder
      // is listed; a reference into it could dangle after a reallocation.
      Pending next = std::move(stack.back());
      stack.pop_back();
      if (g_cancellable_is_cancelled(cancellable_)) {
        count_.outcome = ScanOutcome::Cancelled;
        break;
      }
      if (clock_() - start_ >= limits_.max_duration) {
        count_.outcome = ScanOutcome::TimeLimit;
        break;
      }
      // A folder met twice (a bind mount the table does not show) is counted once; local
      // folders are known by device and inode, which costs far less than their locations.
      const bool first_visit = next.identity ? visited_ids_.insert(*next.identity).second
                                             : visited_uris_.insert(next.uri).second;
      if (!first_visit) {
        ++count_.excluded;
        continue;
      }
      auto listed = provider_.list(next.uri, cancellable_, [&](const SizeEntry& entry) { return visit(entry, stack); },
                                   next.identity);
      if (!listed) {
        // Cancellation is tested first, so a listing that failed because of it is not counted as
        // unreadable. An error is returned just for the starting folder when no entry was seen;
        // any other failed listing adds one to unreadable and the walk goes on.
        if (g_cancellable_is_cancelled(cancellable_)) count_.outcome = ScanOutcome::Cancelled;
        else if (next.uri == location && count_.items_scanned == 0) return std::unexpected(SizeScanError::of(listed.error()));
        else ++count_.unreadable;
      }
      report_if_due();
    }
    // Still Running here means the stack ran empty without a stop. One skipped link among ten
    // files is enough to give Excluded instead of Complete, with files at 10.
    if (count_.outcome == ScanOutcome::Running)
      count_.outcome = count_.excluded > 0 || count_.unreadable > 0 ? ScanOutcome::Excluded : ScanOutcome::Complete;
    // Set before the last report, so the final snapshot carries both the end time and the settled
    // outcome.
    count_.finished_at = std::chrono::system_clock::now();
    report();
    return count_;
  }

 private:
  // Called by the provider for each entry of the folder being listed. Stop ends that listing, and
  // the outcome set beforehand ends the outer loop as well.
  VisitStep visit(const SizeEntry& entry, std::vector<Pending>& stack) {
    if (g_cancellable_is_cancelled(cancellable_)) {
      count_.outcome = ScanOutcome::Cancelled;
      return VisitStep::Stop;
    }
    if (count_.items_scanned >= limits_.max_items || clock_() - start_ >= limits_.max_duration) {
      count_.outcome = ScanOutcome::ScanLimit;
      return VisitStep::Stop;
    }
    // Counted before the kind is looked at, so links, excluded folders and unreadable entries use
    // up the item limit too.
    ++count_.items_scanned;
    switch (entry.kind) {
      case SizeEntryKind::Folder:
        if (is_excluded_folder(entry, root_filesystem_)) {
          ++count_.excluded;
        } else {
          ++count_.folders;
          // Queued, not listed here: the provider is still inside the parent's listing, and the
          // stack keeps nesting depth off the call stack.
          stack.push_back({entry.uri, entry.file_id});
        }
        break;
      case SizeEntryKind::File:
        if (!entry.size) {
          ++count_.excluded;
          break;
        }
        // Only files with several names can be met twice; remembering every file would cost
        // memory for nothing.
        if (entry.file_id && entry.links > 1 && !hard_links_.insert(*entry.file_id).second) break;
        // A 10-byte file with two names in the tree adds 10 once; its second name leaves the
        // switch above and raises items_scanned but not files.
        count_.size = saturating_add(count_.size, *entry.size);
        // One file without an allocated size empties size_on_disk for good, since the first half
        // of the test then fails for later files. A partial sum would pass for the whole.
        if (count_.size_on_disk && entry.allocated_size)
          count_.size_on_disk = saturating_add(*count_.size_on_disk, *entry.allocated_size);
        else
          count_.size_on_disk.reset();
        ++count_.files;
        break;
      case SizeEntryKind::Link:
      case SizeEntryKind::Special: ++count_.excluded; break;
      case SizeEntryKind::Unreadable: ++count_.unreadable; break;
    }
    report_if_due();
    return VisitStep::Continue;
  }

  void report_if_due() {
    if (clock_() - last_report_ >= kReportEvery) report();
  }
  // Restarts the interval whether or not a sink is set, and passes the live count by reference, so
  // a sink that needs it after returning must copy it.
  void report() {
    last_report_ = clock_();
    const auto elapsed = last_report_ - start_;
    // The clock is supplied by the caller, so an elapsed time below zero is held at zero.
    count_.elapsed = elapsed.count() > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)
                                         : std::chrono::nanoseconds(0);
    if (progress_) progress_(count_);
  }

  SizeProvider& provider_;
  const MonotonicClock& clock_;
  const SizeCountLimits& limits_;
  GCancellable* cancellable_;
  const SizeCountSink& progress_;
  std::optional<std::string> root_filesystem_;
  std::chrono::steady_clock::time_point start_, last_report_;
  SizeCount count_;
  std::unordered_set<FileId, FileIdHash> hard_links_, visited_ids_;
  std::unordered_set<std::string> visited_uris_;
};

}  // namespace

// Checks run from cheap to costly: address form, whole server, then a stat of the root. The root's
// filesystem id goes to the counter for judging sub-folders, and its file id marks the root as
// visited.
SizeCountResult count_sizes(SizeProvider& provider, const MonotonicClock& clock, const SizeCountLimits& limits,
                            const std::string& location, GCancellable* cancellable, const SizeCountSink& progress) {
  auto normal = normalise_location(location);
  if (!normal) return std::unexpected(SizeScanError{SizeScanError::Kind::InvalidLocation, {}, normal.error()});
  if (is_smb_server_address(*normal)) return std::unexpected(SizeScanError{SizeScanError::Kind::WholeSmbServer, {}, {}});
  auto root = provider.stat(*normal, cancellable);
  if (!root) return std::unexpected(SizeScanError::of(root.error()));
  if (root->kind != SizeEntryKind::Folder)
    return std::unexpected(SizeScanError{SizeScanError::Kind::NotADirectory, {}, {}});
  Counter counter(provider, clock, limits, cancellable, progress, root->filesystem_id);
  return counter.run(*normal, root->file_id);
}

// Normalises here because the provider is chosen from the normalised address; count_sizes does it
// again since it also accepts addresses directly.
SizeCountResult run_size_count(const std::string& location, GCancellable* cancellable,
                               const SizeCountSink& progress) {
  auto normal = normalise_location(location);
  if (!normal) return std::unexpected(SizeScanError{SizeScanError::Kind::InvalidLocation, {}, normal.error()});
  auto provider = size_provider_for(*normal);
  if (!provider) return std::unexpected(provider.error());
  const MonotonicClock clock = [] { return std::chrono::steady_clock::now(); };
  return count_sizes(**provider, clock, SizeCountLimits{}, *normal, cancellable, progress);
}

std::optional<std::string> check_size_scan_request(const std::string& address) {
  if (is_smb_server_address(address)) return SizeScanError{SizeScanError::Kind::WholeSmbServer, {}, {}}.message();
  return std::nullopt;
}

SizeMeasurement size_measurement_of(const SizeCount& count) {
  SizeMeasurement out;
  out.logical_bytes = count.size;
  out.outcome = count.outcome;
  out.files = count.files;
  if (count.finished_at) {
    const auto since = count.finished_at->time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    // Splits the time into whole seconds and the rest: 12.5 s after the epoch becomes 12 seconds
    // and 500,000,000 nanoseconds.
    out.taken_at = ScanTime{seconds.count(), static_cast<std::uint32_t>(
                                                 std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds)
                                                     .count())};
  }
  return out;
}

void run_size_count_async(std::string address, GCancellable* cancellable, std::function<void(SizeCount)> progress,
                          std::function<void(SizeCountResult)> done) {
  // Owned by the task as its data and freed with it. The worker writes result, and the completion
  // callback reads it once the worker is finished.
  struct Work {
    std::string address;
    Ref<GCancellable> cancellable;
    std::shared_ptr<std::function<void(SizeCount)>> progress;
    std::function<void(SizeCountResult)> done;
    GMainContext* context;
    std::optional<SizeCountResult> result;
  };
  // The sink is in a shared_ptr because snapshots posted to the context may still be waiting when
  // the task, and this struct with it, is gone.
  auto* work = new Work{std::move(address), share(cancellable),
                        std::make_shared<std::function<void(SizeCount)>>(std::move(progress)), std::move(done),
                        g_main_context_ref_thread_default(), std::nullopt};
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* w = static_cast<Work*>(g_task_get_task_data(G_TASK(result)));
    if (w->result) w->done(std::move(*w->result));
  }, nullptr);
  g_task_set_task_data(task, work, +[](gpointer data) {
    auto* w = static_cast<Work*>(data);
    g_main_context_unref(w->context);
    delete w;
  });
  tw::task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* w = static_cast<Work*>(data);
    // Snapshots go back to the caller's context at the idle priority; the final one arrives
    // with the result.
    auto report = w->progress;
    GMainContext* context = w->context;
    w->result = run_size_count(w->address, w->cancellable.get(), [report, context](const SizeCount& count) {
      // The final report has a settled outcome and is filtered out here; it reaches the caller
      // through done.
      if (*report && count.outcome == ScanOutcome::Running)
        post_to_context(context, [report, count] { (*report)(count); }, G_PRIORITY_DEFAULT_IDLE);
    });
  });
  // Drops the creator's reference; the running task holds its own until the callback has been
  // called.
  g_object_unref(task);
}

}  // namespace tw
