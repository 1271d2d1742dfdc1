// Runs of small files of one folder, copied by a few worker threads while the transfer thread
// prepares the next entries. Workers only copy regular files; everything that needs a
// question, a folder or a link stays on the transfer thread.
#include <algorithm>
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

class WorkerPool {
 public:
  WorkerPool(unsigned count, TransferRun& run, GCancellable* cancellable)
      : run_(run), cancellable_(cancellable) {
    for (unsigned i = 0; i < count; ++i)
      threads_.emplace_back([this, held = HeldWrites::current()] {
        const HeldWrites writes(held);
        work();
      });
  }
  ~WorkerPool() { finish(); }

  void submit(Job job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
      ++outstanding_;
    }
    wake_.notify_one();
  }
  // Waits for every job sent so far and hands back their results.
  std::vector<Job> drain() {
    std::unique_lock lock(mutex_);
    done_wake_.wait(lock, [&] { return outstanding_ == 0; });
    return std::exchange(results_, {});
  }
  void finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
  }

 private:
  void work() {
    for (;;) {
      Job job{{}, GioNode(nullptr), GioNode(nullptr), 0, {}, false, {}, false};
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // A fault inside one copy fails that file only; the worker goes on with the next job.
      try {
        run_job(job);
      } catch (...) {
        job.changed = false;
        job.failure = NodeError::failed(translate_worker_fault());
      }
      {
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(job));
        --outstanding_;
      }
      done_wake_.notify_all();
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
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_wake_;
  std::deque<Job> queue_;
  std::vector<Job> results_;
  std::size_t outstanding_ = 0;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

// Reports and records finished jobs; failures and changed entries go back through the
// sequential road, in listing order.
NodeResult<void> settle_results(CopyContext& context, std::vector<Job> results,
                                const GioNode& destination, int depth) {
  std::ranges::sort(results, {}, &Job::position);
  TransferRun& run = *context.run;
  for (Job& job : results) {
    if (job.changed) {
      if (auto copied = copy_entry(context, job.source, destination, depth); !copied) return copied;
      continue;
    }
    if (job.failure) {
      if (job.failure->kind == NodeError::Kind::Cancelled || context.stop)
        return std::unexpected(*job.failure);
      NodeError failure = context.scrubber
                                   ? scrub_operation_error(*context.scrubber, *job.failure)
                                   : *job.failure;
      context.path.push_back(job.source.item_name());
      auto handled = retry_or_skip(context, job.source, destination, depth, job.partial_name,
                                   std::move(failure));
      context.path.pop_back();
      if (!handled) return handled;
      continue;
    }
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
  return {};
}

NodeResult<void> run_parallel_batch(CopyContext& context, unsigned workers,
                                    std::vector<std::pair<GioNode, ItemState>>& batch,
                                    std::size_t first_position, bool recheck,
                                    const GioNode& destination, int depth) {
  WorkerPool pool(workers, *context.run, context.cancellable);
  NodeResult<void> result;
  std::size_t position = first_position;
  for (auto& [source, state] : batch) {
    ++position;
    wait_while_paused(*context.run);
    if (auto checked = check_entry(context, source, depth); !checked) {
      result = checked;
      break;
    }
    if (recheck) {
      auto fresh = source.query_state(context.cancellable);
      if (!is_small(fresh)) {
        if (auto settled = settle_results(context, pool.drain(), destination, depth); !settled) {
          result = settled;
          break;
        }
        if (auto copied = copy_entry(context, source, destination, depth); !copied) {
          result = copied;
          break;
        }
        continue;
      }
      state = *fresh;
    }
    std::optional<std::string> partial_name;
    auto child = prepare_destination_child(context, source, state.kind, destination, partial_name);
    if (!child) {
      NodeError failure = context.scrubber
                                   ? scrub_operation_error(*context.scrubber, child.error())
                                   : child.error();
      if (context.stop || g_cancellable_is_cancelled(context.cancellable)) {
        result = std::unexpected(failure);
        break;
      }
      if (auto settled = settle_results(context, pool.drain(), destination, depth); !settled) {
        result = settled;
        break;
      }
      context.path.push_back(source.item_name());
      auto handled = retry_or_skip(context, source, destination, depth, partial_name, failure);
      context.path.pop_back();
      if (!handled) {
        result = handled;
        break;
      }
      continue;
    }
    if (!*child) continue;
    pool.submit(Job{state, source, **child, position, partial_name.value_or(""), false, {}, false});
  }
  if (!result) {
    (void)pool.drain();
    return result;
  }
  return settle_results(context, pool.drain(), destination, depth);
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
