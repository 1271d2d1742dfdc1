// Runs of small files of one folder, copied by a few worker threads while the transfer thread
// prepares the next entries. Workers only copy regular files; everything that needs a
// question, a folder or a link stays on the transfer thread.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/tree_copy.hpp"

namespace tw {

namespace {

constexpr std::uint64_t kSmallFile = 1048576;
constexpr std::size_t kMinimumRun = 8;

struct Job {
  ItemState state;
  GioNode source;
  GioNode destination;
  std::size_t position = 0;
  std::string partial_name;
  bool changed = false;
  std::optional<NodeError> failure;
  bool attributes_lost = false;
};

bool is_small(const NodeResult<ItemState>& state) {
  return state && state->kind == ItemKind::File && state->size <= kSmallFile;
}

// The workers of one batch: a shared work queue they take jobs from, and a result queue only
// the transfer thread reads. The transfer thread keeps its own count of jobs not yet answered.
class WorkerPool {
 public:
  WorkerPool(unsigned count, TransferRun& run, GCancellable* cancellable)
      : run_(run), cancellable_(cancellable) {
    for (unsigned i = 0; i < count; ++i) {
      {
        std::lock_guard lock(results_mutex_);
        ++senders_;
      }
      threads_.emplace_back([this, held = HeldWrites::current()] {
        const HeldWrites writes(held);
        work();
        {
          std::lock_guard lock(results_mutex_);
          --senders_;
        }
        results_wake_.notify_all();
      });
    }
  }
  ~WorkerPool() { finish(); }

  // False when no worker is left to take it.
  bool submit(Job job) {
    {
      std::lock_guard lock(results_mutex_);
      if (senders_ == 0) return false;
    }
    {
      std::lock_guard lock(jobs_mutex_);
      jobs_.push_back(std::move(job));
    }
    jobs_wake_.notify_one();
    return true;
  }
  // A result already waiting, without blocking.
  std::optional<Job> try_take() {
    std::lock_guard lock(results_mutex_);
    if (results_.empty()) return std::nullopt;
    Job job = std::move(results_.front());
    results_.pop_front();
    return job;
  }
  // The next result; none when every worker is gone and nothing is waiting.
  std::optional<Job> take() {
    std::unique_lock lock(results_mutex_);
    results_wake_.wait(lock, [&] { return !results_.empty() || senders_ == 0; });
    if (results_.empty()) return std::nullopt;
    Job job = std::move(results_.front());
    results_.pop_front();
    return job;
  }
  // Jobs not begun are dropped; running ones finish before this returns.
  void finish() {
    done_ = true;
    {
      std::lock_guard lock(jobs_mutex_);
      closed_ = true;
    }
    jobs_wake_.notify_all();
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
    threads_.clear();
  }

 private:
  void work() {
    for (;;) {
      Job job{{}, GioNode(nullptr), GioNode(nullptr), 0, {}, false, {}, false};
      {
        std::unique_lock lock(jobs_mutex_);
        jobs_wake_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (done_) continue;
      // A fault inside one copy fails that file only; the worker goes on with the next job.
      try {
        run_job(job);
      } catch (...) {
        job.changed = false;
        job.failure = NodeError::failed(translate_worker_fault());
      }
      {
        std::lock_guard lock(results_mutex_);
        results_.push_back(std::move(job));
      }
      results_wake_.notify_one();
    }
  }

  void run_job(Job& job) {
    wait_while_paused(run_);
    if (g_cancellable_is_cancelled(cancellable_)) {
      job.failure = NodeError::cancelled();
      return;
    }
    const CopyOptions& options = run_.options;
    if (options.verify == CopyVerify::Off && options.speed_limit_mib == 0) {
      // The fresh state comes from the copy's own open source.
      auto copied = job.source.copy_seen_file(job.destination, cancellable_, &job.attributes_lost);
      if (!copied)
        job.failure = copied.error();
      else if (!*copied)
        job.changed = true;
      else
        job.state = **copied;
      return;
    }
    auto fresh = job.source.query_state(cancellable_);
    if (!fresh) {
      job.failure = fresh.error();
      return;
    }
    if (fresh->kind != ItemKind::File) {
      job.changed = true;
      return;
    }
    job.state = *fresh;
    CopyNotes notes;
    auto copied = stream_copy_file(job.source, job.state, job.destination, options, cancellable_,
                                   [this](const ByteProgress&) { wait_while_paused(run_); }, &notes);
    job.attributes_lost = notes.attributes_lost;
    if (!copied) job.failure = copied.error();
  }

  TransferRun& run_;
  GCancellable* cancellable_;
  std::atomic<bool> done_ = false;
  std::mutex jobs_mutex_;
  std::condition_variable jobs_wake_;
  std::deque<Job> jobs_;
  bool closed_ = false;
  std::mutex results_mutex_;
  std::condition_variable results_wake_;
  std::deque<Job> results_;
  unsigned senders_ = 0;
  std::vector<std::thread> threads_;
};

// The transfer thread's side of one batch.
struct BatchState {
  WorkerPool& pool;
  std::size_t outstanding = 0;
  // Results that failed or whose source changed, handled in listing order when draining.
  std::vector<Job> deferred;
};

// None when nothing is outstanding.
NodeResult<std::optional<Job>> next_worker_result(BatchState& batch) {
  if (batch.outstanding == 0) return std::optional<Job>();
  auto job = batch.pool.take();
  if (!job) return std::unexpected(NodeError::failed(translate_worker_fault()));
  --batch.outstanding;
  return job;
}

// A finished file is reported and recorded at once; the others wait for the drain.
void accept_worker_result(CopyContext& context, Job job, std::vector<Job>& deferred) {
  if (job.failure || job.changed) {
    deferred.push_back(std::move(job));
    return;
  }
  TransferRun& run = *context.run;
  wait_while_paused(run);
  if (!g_cancellable_is_cancelled(context.cancellable)) {
    const std::string name = job.source.item_name();
    emit_progress(run, progress_detail_text(name, {CopyPhase::Copying, 0, 0}, true,
                                            run.options.speed_limit_mib));
    emit_progress(run, progress_detail_text(name, {CopyPhase::Copying, job.state.size, job.state.size},
                                            false, run.options.speed_limit_mib));
  }
  if (job.attributes_lost) {
    std::string shown;
    for (const std::string& part : context.path) shown += part + "/";
    context.lost_attributes.push_back(shown + job.source.item_name());
  }
  if (context.copied_items) context.copied_items->push_back({job.source, job.state});
}

// Waits for every job sent, then takes the failed and changed ones through the sequential road
// in listing order.
NodeResult<void> drain_workers(CopyContext& context, BatchState& batch, const GioNode& destination,
                               int depth) {
  for (;;) {
    auto next = next_worker_result(batch);
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    accept_worker_result(context, std::move(**next), batch.deferred);
  }
  std::vector<Job> deferred = std::exchange(batch.deferred, {});
  std::ranges::sort(deferred, {}, &Job::position);
  for (Job& job : deferred) {
    if (job.changed) {
      if (auto copied = copy_entry(context, job.source, destination, depth); !copied) return copied;
      continue;
    }
    NodeError failure = context.scrubber ? scrub_operation_error(*context.scrubber, *job.failure)
                                         : *job.failure;
    context.path.push_back(job.source.item_name());
    auto handled = retry_or_skip(context, job.source, destination, depth, job.partial_name,
                                 std::move(failure));
    context.path.pop_back();
    if (!handled) return handled;
  }
  return {};
}

// Takes the results already in; a failed one drains the workers so that it is asked before the
// next entry, and at `limit` outstanding jobs it waits for one.
NodeResult<void> collect_ready_results(CopyContext& context, BatchState& batch, std::size_t limit,
                                       const GioNode& destination, int depth) {
  for (;;) {
    while (auto job = batch.pool.try_take()) {
      --batch.outstanding;
      accept_worker_result(context, std::move(*job), batch.deferred);
    }
    if (!batch.deferred.empty()) return drain_workers(context, batch, destination, depth);
    if (batch.outstanding < limit) return {};
    auto next = next_worker_result(batch);
    if (!next) return std::unexpected(next.error());
    if (*next) accept_worker_result(context, std::move(**next), batch.deferred);
  }
}

NodeResult<void> run_parallel_batch(CopyContext& context, unsigned workers,
                                    std::vector<std::pair<GioNode, ItemState>>& batch,
                                    std::size_t first_position, bool recheck,
                                    const GioNode& destination, int depth) {
  WorkerPool pool(workers, *context.run, context.cancellable);
  BatchState state{pool};
  const std::size_t limit = 2 * static_cast<std::size_t>(workers);
  NodeResult<void> result = [&]() -> NodeResult<void> {
    std::size_t position = first_position;
    for (auto& [source, listed] : batch) {
      ++position;
      wait_while_paused(*context.run);
      if (auto checked = check_entry(context, source, depth); !checked) return checked;
      if (auto collected = collect_ready_results(context, state, limit, destination, depth);
          !collected)
        return collected;
      if (recheck) {
        auto fresh = source.query_state(context.cancellable);
        if (!is_small(fresh)) {
          if (auto drained = drain_workers(context, state, destination, depth); !drained)
            return drained;
          if (auto copied = copy_entry(context, source, destination, depth); !copied) return copied;
          continue;
        }
        listed = *fresh;
      }
      std::optional<std::string> partial_name;
      auto child = prepare_destination_child(context, source, listed.kind, destination, partial_name);
      if (!child) {
        NodeError failure = context.scrubber
                                     ? scrub_operation_error(*context.scrubber, child.error())
                                     : child.error();
        if (context.stop || g_cancellable_is_cancelled(context.cancellable))
          return std::unexpected(failure);
        if (auto drained = drain_workers(context, state, destination, depth); !drained)
          return drained;
        context.path.push_back(source.item_name());
        auto handled = retry_or_skip(context, source, destination, depth, partial_name, failure);
        context.path.pop_back();
        if (!handled) return handled;
        continue;
      }
      if (!*child) continue;
      // With no worker left the file would silently stay uncopied: the batch fails instead.
      if (!pool.submit(Job{listed, source, **child, position, partial_name.value_or(""), false, {},
                           false}))
        return std::unexpected(NodeError::failed(translate_worker_fault()));
      ++state.outstanding;
    }
    return drain_workers(context, state, destination, depth);
  }();
  // On an early end, what is still outstanding is neither collected nor asked about.
  pool.finish();
  return result;
}

}  // namespace

NodeResult<void> copy_children_parallel(CopyContext& context, const std::vector<GioNode>& children,
                                        const GioNode& destination, int depth) {
  std::vector<NodeResult<ItemState>> states;
  states.reserve(children.size());
  std::size_t small = 0;
  for (const GioNode& child : children) {
    if (g_cancellable_is_cancelled(context.cancellable))
      return std::unexpected(NodeError::cancelled());
    states.push_back(child.query_state(context.cancellable));
    if (is_small(states.back())) ++small;
  }
  if (small < kMinimumRun) {
    for (const GioNode& child : children)
      if (auto copied = copy_entry(context, child, destination, depth + 1); !copied) return copied;
    return {};
  }
  bool copied_in_between = false;
  for (std::size_t i = 0; i < children.size();) {
    if (!is_small(states[i])) {
      if (auto copied = copy_entry(context, children[i], destination, depth + 1); !copied)
        return copied;
      copied_in_between = true;
      ++i;
      continue;
    }
    std::vector<std::pair<GioNode, ItemState>> batch;
    const std::size_t first = i;
    while (i < children.size() && is_small(states[i])) {
      batch.emplace_back(children[i], *states[i]);
      ++i;
    }
    const unsigned workers =
        static_cast<unsigned>(std::min<std::size_t>(batch.size(), context.workers));
    if (auto done = run_parallel_batch(context, workers, batch, first, copied_in_between,
                                       destination, depth + 1);
        !done)
      return done;
  }
  return {};
}

}  // namespace tw
