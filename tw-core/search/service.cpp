/*
 * Connects the thread that keeps the search index current with the threads that use it. Two shared
 * objects cross between them: the slot carries the worker or a start failure's text out once, and
 * the settings channel carries new settings in. run_tick opens the index, fills the slot, seeds
 * the pins and then loops over passes, sleeping in the receiver's wait between them. The loop ends
 * once the last sender is gone and the queue is empty. The pin functions change the index's roots
 * and request scans of new ones.
 */
#include "tw-core/search/service.hpp"

#include <glib.h>
#include <pthread.h>

#include <exception>
#include <thread>

namespace tw {

class TickSettingsChannel {
 public:
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<IndexTickSettings> queue;
  std::size_t senders = 0;
};

// The first value stays; a later fill changes nothing. The callbacks are swapped out under the
// lock but run after it is released, so one of them may call peek or wait on this slot without
// deadlocking.
bool IndexWorkerSlot::fill(Value value) {
  std::vector<std::move_only_function<void()>> waiting;
  {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_ = std::move(value);
    waiting.swap(waiting_);
  }
  filled_.notify_all();
  for (auto& then : waiting) then();
  return true;
}

// The check of value_ and the queueing share one lock, so a concurrent fill either finds the
// callback in waiting_ or has already set value_; none is lost in between.
void IndexWorkerSlot::when_filled(std::move_only_function<void()> then) {
  {
    std::lock_guard lock(mutex_);
    if (!value_) {
      waiting_.push_back(std::move(then));
      return;
    }
  }
  then();
}

IndexWorkerSlot::Value IndexWorkerSlot::wait() const {
  std::unique_lock lock(mutex_);
  filled_.wait(lock, [&] { return value_.has_value(); });
  return *value_;
}

std::optional<IndexWorkerSlot::Value> IndexWorkerSlot::peek() const {
  std::lock_guard lock(mutex_);
  return value_;
}

TickSettingsSender::TickSettingsSender(std::shared_ptr<TickSettingsChannel> channel) : channel_(std::move(channel)) {
  std::lock_guard lock(channel_->mutex);
  ++channel_->senders;
}

TickSettingsSender::TickSettingsSender(const TickSettingsSender& other) : TickSettingsSender(other.channel_) {}

TickSettingsSender::~TickSettingsSender() {
  // A move hands the counted place over with the pointer, so a moved-from sender has nothing to
  // subtract.
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->mutex);
    --channel_->senders;
  }
  channel_->ready.notify_all();
}

void TickSettingsSender::send(IndexTickSettings settings) const {
  {
    std::lock_guard lock(channel_->mutex);
    channel_->queue.push_back(settings);
  }
  channel_->ready.notify_all();
}

// Gives one message a call, oldest first, and looks at the queue before the closing, so settings
// sent just before the last sender went still arrive: two queued and no senders give Message,
// Message, Closed. Otherwise settings is left untouched.
TickSettingsReceiver::Wait TickSettingsReceiver::wait(std::chrono::milliseconds limit, IndexTickSettings& settings) {
  std::unique_lock lock(channel_->mutex);
  const bool woke = channel_->ready.wait_for(lock, limit, [&] { return !channel_->queue.empty() || channel_->senders == 0; });
  if (!channel_->queue.empty()) {
    settings = channel_->queue.front();
    channel_->queue.pop_front();
    return Wait::Message;
  }
  return woke ? Wait::Closed : Wait::TimedOut;
}

std::pair<TickSettingsSender, TickSettingsReceiver> tick_settings_channel() {
  auto channel = std::make_shared<TickSettingsChannel>();
  return {TickSettingsSender(channel), TickSettingsReceiver(channel)};
}

IndexResult<std::shared_ptr<IndexWorker>> start_index_worker(SearchIndex index, IndexChangeNotifier notifier) {
  return IndexWorker::spawn(std::move(index), list_index_folder, std::move(notifier), IndexLimits{});
}

IndexResult<void> IndexWorker::add_pin_roots(const std::vector<PinRecord>& pins) {
  for (const PinRecord& pin : pins) {
    auto added = state_->index.add_pinned_root(pin.uri, pin.label);
    if (!added) {
      // A pin the index calls Invalid does not stop the others. Another error ends the loop, and
      // roots added before it stay.
      if (added.error().kind == IndexError::Kind::Invalid) continue;
      return std::unexpected(std::move(added.error()));
    }
    if (!*added) continue;
    if (auto sent = request_root_scan(**added, true); !sent) return std::unexpected(std::move(sent.error()));
  }
  return {};
}

IndexResult<void> IndexWorker::set_pin_indexing(const std::vector<PinRecord>& pins, bool off) {
  const SearchIndex& index = state_->index;
  if (auto stored = index.set_pin_indexing(off); !stored) return stored;
  if (off) {
    auto roots = index.roots();
    if (!roots) return std::unexpected(std::move(roots.error()));
    for (const IndexRoot& root : *roots) {
      if (root.origin != RootOrigin::Pin) continue;
      if (auto cancelled = cancel_root(root.uri); !cancelled) return cancelled;
      if (auto removed = index.remove_pinned_root(root.uri); !removed) return removed;
    }
    return {};
  }
  if (auto added = add_pin_roots(pins); !added) return added;
  // Marks both lists as done, so that seed_index_roots_from_pins skips them at the next start and
  // adds nothing on top of this choice.
  for (const char* marker : {"index-existing-pins", "index-standard-quick-access"})
    if (auto marked = index.mark_migration(marker); !marked) return marked;
  return {};
}

IndexResult<void> seed_index_roots_from_pins(IndexWorker& worker, const std::vector<PinRecord>& pins,
                                             const std::vector<PinRecord>& standard) {
  const SearchIndex& index = worker.state()->index;
  auto off = index.pin_indexing_off();
  if (!off) return std::unexpected(std::move(off.error()));
  for (const auto& [marker, list] : {std::pair{"index-existing-pins", &pins}, std::pair{"index-standard-quick-access", &standard}}) {
    auto applied = index.migration_applied(marker);
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (*applied) continue;
    // While pin indexing is off the list is marked without being added, so turning the option on
    // later does not make this function add it. A failed add returns before the mark, so the next
    // call tries the list again.
    if (!*off)
      if (auto added = worker.add_pin_roots(*list); !added) return added;
    if (auto marked = index.mark_migration(marker); !marked) return marked;
  }
  return {};
}

IndexResult<void> apply_pin_changes(IndexWorker& worker, const std::vector<PinRecord>& added,
                                    const std::vector<std::string>& removed) {
  auto off = worker.state()->index.pin_indexing_off();
  if (!off) return std::unexpected(std::move(off.error()));
  if (!*off)
    if (auto done = worker.add_pin_roots(added); !done) return done;
  for (const std::string& uri : removed)
    if (auto done = worker.remove_pin_root(uri); !done) return done;
  return {};
}

namespace {

constexpr std::chrono::seconds kFrequentRefreshEvery{3600};

void warn(const std::string& text) { g_log("tidewell", G_LOG_LEVEL_WARNING, "%s", text.c_str()); }

void run_tick(IndexTickStart& start, IndexWorkerSlot& slot, TickSettingsReceiver& receiver) {
  auto index = start.folder.empty() ? SearchIndex::open_default() : SearchIndex::open(start.folder);
  auto worker = index ? start_index_worker(std::move(*index), start.notifier)
                      : IndexResult<std::shared_ptr<IndexWorker>>(std::unexpected(std::move(index.error())));
  if (!worker) {
    const std::string message = worker.error().message();
    warn("The search cache could not start: " + message);
    slot.fill(message);
    return;
  }
  // Published before the seeding, so threads blocked in wait need not wait for the pins. Callbacks
  // queued by when_filled run inside this call and delay the seeding until they return.
  slot.fill(*worker);
  if (auto seeded = seed_index_roots_from_pins(**worker, start.pins, start.standard); !seeded)
    warn("Could not index the pinned folders: " + seeded.error().message());
  IndexTickSettings settings = start.settings;
  const auto run_frequent_refresh = [&] {
    if (auto refreshed = (*worker)->refresh_frequent_roots(settings.paused); !refreshed)
      warn("Could not update the frequently opened folders: " + refreshed.error().message());
    return std::chrono::steady_clock::now();
  };
  auto last_frequent = run_frequent_refresh();
  // Keeps a lasting failure from being logged on every pass: failures A, A, B log A once and B
  // once. A pass that succeeds clears it, so A would then be logged again.
  std::optional<std::string> last_failure;
  for (;;) {
    if (std::chrono::steady_clock::now() - last_frequent >= kFrequentRefreshEvery) last_frequent = run_frequent_refresh();
    if (auto pass = (*worker)->run(settings); !pass) {
      std::string message = pass.error().message();
      if (last_failure != message) warn("The search index could not update: " + message);
      last_failure = std::move(message);
    } else {
      last_failure.reset();
    }
    // After a timeout settings still holds the last values, and the next pass uses them again.
    // Each queued message gets a pass of its own.
    if (receiver.wait(std::chrono::seconds(1), settings) == TickSettingsReceiver::Wait::Closed) break;
  }
}

}  // namespace

void run_index_tick_thread(IndexTickStart start, std::shared_ptr<IndexWorkerSlot> slot, TickSettingsReceiver receiver) {
  // Nothing may leave the thread: an escaped exception would end the whole program.
  try {
    run_tick(start, *slot, receiver);
  } catch (const std::exception& e) {
    warn(std::string("The search index stopped: ") + e.what());
    // Releases waiting readers when the exception came before the slot was filled. After that it
    // has no effect, and the worker stays published.
    slot->fill(std::string(e.what()));
  } catch (...) {
    warn("The search index stopped");
    slot->fill(std::string("?"));
  }
}

std::expected<IndexServiceHandle, IndexError> start_index_service(IndexTickStart start) {
  auto [sender, receiver] = tick_settings_channel();
  auto slot = std::make_shared<IndexWorkerSlot>();
  try {
    // The thread is detached, so it must own what it uses: start and receiver are moved in, and
    // slot is shared with the returned handle.
    std::thread([start = std::move(start), slot, receiver = std::move(receiver)]() mutable {
      // "tidewell-index-tick", cut to the kernel's 15 bytes.
      pthread_setname_np(pthread_self(), "tidewell-index-");
      run_index_tick_thread(std::move(start), std::move(slot), std::move(receiver));
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(IndexError::start_failed(IoError::from_errno(e.code().value())));
  }
  return IndexServiceHandle{std::move(sender), std::move(slot)};
}

}  // namespace tw
