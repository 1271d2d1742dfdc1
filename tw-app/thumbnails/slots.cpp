/*
 * Hands out a limited number of tokens per pool, each wrapped in a SlotGuard that returns it when
 * dropped. acquire() makes an Acquisition and pass() decides its way: a token at once, a place in
 * the pool's first-in, first-out queue, or a 20 ms sleep before another pass. A returned token
 * posts pump() to the pool's context, which serves the queue. Only the token count is guarded by
 * the mutex; the queue and the waiting counters belong to the thread of that context.
 */
#include "tw-app/thumbnails/slots.hpp"

#include "tw-app/thumbnails/thumbnails.hpp"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"

namespace tw {

// The token channel. Guards return tokens from any thread; waiters are woken on the owner's
// context, the longest waiting first.
struct SlotGuard::Pool {
  struct Waiter {
    // Lets abandon() find its entry in the queue.
    std::uint64_t id;
    std::move_only_function<void(SlotGuard)> granted;
  };
  std::mutex lock;
  unsigned tokens = 0;
  std::deque<Waiter> waiters;  // main thread only
  std::uint64_t next_id = 0;
  unsigned capacity = 0;
  unsigned urgent_waiting = 0;
  unsigned normal_waiting = 0;
  GMainContext* context = nullptr;

  ~Pool() {
    if (context != nullptr) g_main_context_unref(context);
  }
  bool take() {
    std::lock_guard hold(lock);
    if (tokens == 0) return false;
    --tokens;
    return true;
  }
  // `self` travels with the posted call and keeps the pool alive until pump() has run. The lock is
  // released before the post, because pump() takes it again through take().
  void give_back(std::shared_ptr<Pool> self) {
    {
      std::lock_guard hold(lock);
      ++tokens;
    }
    post_to_context(context, [self = std::move(self)] { pump(self); });
  }
  static void pump(const std::shared_ptr<Pool>& self) {
    // The queue is checked first, so no token is taken without a waiter to receive it. The entry
    // is popped before its callback runs, as the callback may acquire again and change the queue.
    while (!self->waiters.empty() && self->take()) {
      Waiter waiter = std::move(self->waiters.front());
      self->waiters.pop_front();
      waiter.granted(SlotGuard(self));
    }
  }
};

// The slot already held is given back before the new one moves in; a plain member move would lose
// that token. Without the self check, reset() would drop the slot being kept.
SlotGuard& SlotGuard::operator=(SlotGuard&& other) noexcept {
  if (this != &other) {
    reset();
    pool_ = std::move(other.pool_);
  }
  return *this;
}

void SlotGuard::reset() {
  // pool_ is emptied first, so a second reset() or the destructor returns nothing twice.
  if (auto pool = std::move(pool_)) pool->give_back(pool);
}

namespace {

// Weak entries, so the list keeps no pool alive. The constructor adds them and busy() prunes the
// expired ones.
thread_local std::vector<std::weak_ptr<SlotGuard::Pool>> thread_pools;

// The capacity counts only on the call that creates the pool.
std::shared_ptr<ThumbnailSlots> named(std::shared_ptr<ThumbnailSlots>& cell, unsigned capacity) {
  if (!cell) cell = ThumbnailSlots::create(capacity);
  return cell;
}

// The affinity mask comes first because it counts the processors this process may run on, which
// can be fewer than those online.
std::optional<unsigned> available_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return unsigned(online);
  return std::nullopt;
}

}  // namespace

// One request on its way to a slot. The sleep timer or the queue entry keeps it alive, while the
// cancel handler has only a weak pointer. Once `over` is set, pass() and abandon() do nothing.
struct ThumbnailSlots::Acquisition {
  std::shared_ptr<SlotGuard::Pool> pool;
  std::function<bool()> is_urgent;
  Ref<GCancellable> cancellable;
  std::move_only_function<void(SlotGuard)> granted;
  gulong cancel_handler = 0;
  guint sleep = 0;
  std::optional<std::uint64_t> waiting;  // its place in the token queue
  bool urgent = false;
  bool over = false;

  // Runs before `granted` is called, so a cancel made from that callback no longer reaches this
  // request.
  void finish() {
    over = true;
    if (cancel_handler != 0) g_cancellable_disconnect(cancellable.get(), std::exchange(cancel_handler, 0));
  }
  // Uses the urgency recorded when the request joined the queue, so the counter that was raised is
  // the one lowered, even if is_urgent() would now answer otherwise.
  unsigned& counter() { return urgent ? pool->urgent_waiting : pool->normal_waiting; }
  // Dropped: a waiting one lowers its counter again and uses no token; a sleeping one stops.
  void abandon() {
    if (over) return;
    if (sleep != 0) g_source_remove(std::exchange(sleep, 0));
    if (waiting) {
      // Erasing the entry drops the queue's reference to this object; the caller's own shared
      // pointer keeps it alive to the end of the function.
      auto it = std::ranges::find(pool->waiters, *waiting, &SlotGuard::Pool::Waiter::id);
      if (it != pool->waiters.end()) pool->waiters.erase(it);
      if (counter() > 0) --counter();
      waiting.reset();
    }
    granted = nullptr;
    finish();
  }
};

ThumbnailSlots::ThumbnailSlots(unsigned capacity) : pool_(std::make_shared<SlotGuard::Pool>()) {
  pool_->tokens = capacity;
  pool_->capacity = capacity;
  // The creating thread's default context is where pump() and the cancel and sleep callbacks run.
  pool_->context = g_main_context_ref_thread_default();
  thread_pools.push_back(pool_);
}

ThumbnailSlots::~ThumbnailSlots() = default;

std::shared_ptr<ThumbnailSlots> ThumbnailSlots::create(unsigned capacity) {
  return std::make_shared<ThumbnailSlots>(capacity);
}

unsigned ThumbnailSlots::local_capacity(std::optional<unsigned> processors) {
  return processors && *processors >= 4 ? 3 : 2;
}

std::shared_ptr<ThumbnailSlots> ThumbnailSlots::remote() {
  static thread_local std::shared_ptr<ThumbnailSlots> cell;
  return named(cell, 2);
}
std::shared_ptr<ThumbnailSlots> ThumbnailSlots::local() {
  static thread_local std::shared_ptr<ThumbnailSlots> cell;
  return named(cell, local_capacity(available_processors()));
}
std::shared_ptr<ThumbnailSlots> ThumbnailSlots::pool_for(const ThumbnailRequest& request) {
  return request.dedicated_pool ? remote() : local();
}
std::shared_ptr<ThumbnailSlots> ThumbnailSlots::stored() {
  static thread_local std::shared_ptr<ThumbnailSlots> cell;
  return named(cell, 4);
}
std::shared_ptr<ThumbnailSlots> ThumbnailSlots::office() {
  static thread_local std::shared_ptr<ThumbnailSlots> cell;
  return named(cell, 1);
}
std::shared_ptr<ThumbnailSlots> ThumbnailSlots::cached_reads() {
  static thread_local std::shared_ptr<ThumbnailSlots> cell;
  return named(cell, 4);
}
std::shared_ptr<ThumbnailSlots> ThumbnailSlots::views() {
  static thread_local std::shared_ptr<ThumbnailSlots> cell;
  return named(cell, 2);
}
std::shared_ptr<ThumbnailSlots> ThumbnailSlots::view_scans() {
  static thread_local std::shared_ptr<ThumbnailSlots> cell;
  return named(cell, 2);
}
std::shared_ptr<ThumbnailSlots> ThumbnailSlots::custom_icons() {
  static thread_local std::shared_ptr<ThumbnailSlots> cell;
  return named(cell, 4);
}

unsigned ThumbnailSlots::capacity() const { return pool_->capacity; }
unsigned ThumbnailSlots::available() const {
  // Guards on other threads may be returning tokens; the waiting counters below need no lock
  // because they change only on the pool's thread.
  std::lock_guard hold(pool_->lock);
  return pool_->tokens;
}
unsigned ThumbnailSlots::urgent_waiting() const { return pool_->urgent_waiting; }
unsigned ThumbnailSlots::normal_waiting() const { return pool_->normal_waiting; }

void ThumbnailSlots::acquire(std::function<bool()> is_urgent, GCancellable* cancellable,
                             std::move_only_function<void(SlotGuard)> granted) {
  // `granted` is dropped uncalled here too, as for a later cancel.
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) return;
  auto a = std::make_shared<Acquisition>();
  a->pool = pool_;
  a->is_urgent = std::move(is_urgent);
  a->cancellable = share(cancellable);
  a->granted = std::move(granted);
  if (cancellable != nullptr) {
    // The cancel may come from any thread: the acquisition is abandoned on the pool's.
    auto* weak = new std::weak_ptr<Acquisition>(a);
    a->cancel_handler = g_cancellable_connect(
        cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
          auto weak = *static_cast<std::weak_ptr<Acquisition>*>(data);
          auto a = weak.lock();
          if (!a) return;
          // Posted even when the cancel comes from the pool's own thread: abandon() disconnects
          // the handler, and g_cancellable_disconnect() called inside the handler would deadlock.
          post_to_context(a->pool->context, [weak] {
            if (auto a = weak.lock()) a->abandon();
          });
        }),
        weak, +[](gpointer data) { delete static_cast<std::weak_ptr<Acquisition>*>(data); });
  }
  pass(std::move(a));
}

// One pass of the admission loop.
void ThumbnailSlots::pass(std::shared_ptr<Acquisition> a) {
  if (a->over) return;
  SlotGuard::Pool& pool = *a->pool;
  const bool urgent = !a->is_urgent || a->is_urgent();
  // A normal request joins the queue only while no urgent one waits there and fewer than 2 *
  // capacity normal ones do. With capacity 2, four may wait and the fifth sleeps. Queued requests
  // are not overtaken, so this bounds how many normal ones an urgent request has to wait behind.
  if (!urgent && !(pool.urgent_waiting == 0 && pool.normal_waiting < 2 * pool.capacity)) {
    // Turned away: look again in 20 ms, so that urgent requests arriving meanwhile go first.
    auto* held = new std::shared_ptr<Acquisition>(a);
    GSource* source = g_timeout_source_new(20);
    g_source_set_callback(source, +[](gpointer data) -> gboolean {
      auto& a = *static_cast<std::shared_ptr<Acquisition>*>(data);
      // Cleared before pass(), which may store the id of a new timer.
      a->sleep = 0;
      pass(a);
      return G_SOURCE_REMOVE;
    }, held, +[](gpointer data) { delete static_cast<std::shared_ptr<Acquisition>*>(data); });
    a->sleep = g_source_attach(source, pool.context);
    g_source_unref(source);
    return;
  }
  // The queue must be empty, else a newcomer could take a token that was just returned for a
  // waiter before pump() has run.
  if (pool.waiters.empty() && pool.take()) {
    auto granted = std::move(a->granted);
    a->finish();
    granted(SlotGuard(a->pool));
    return;
  }
  a->urgent = urgent;
  ++a->counter();
  const std::uint64_t id = pool.next_id++;
  a->waiting = id;
  // The entry holds the acquisition and that holds the pool, so the pool outlives its
  // ThumbnailSlots while requests wait. Being granted or abandoned breaks this cycle.
  pool.waiters.push_back({id, [a](SlotGuard guard) mutable {
                            if (a->counter() > 0) --a->counter();
                            a->waiting.reset();
                            auto granted = std::move(a->granted);
                            a->finish();
                            granted(std::move(guard));
                          }});
}

void ThumbnailSlots::acquire_shared(std::function<bool()> wanted, GCancellable* cancellable,
                                    std::function<void(ThumbnailSlot)> granted) {
  // `wanted` serves as the urgency test: false does not refuse the request, it only makes it a
  // normal one.
  acquire(std::move(wanted), cancellable, [granted = std::move(granted)](SlotGuard guard) {
    // The deleter destroys the guard with the last copy of the handle, and that returns the token.
    granted(ThumbnailSlot(new SlotGuard(std::move(guard)), [](void* g) { delete static_cast<SlotGuard*>(g); }));
  });
}

void ThumbnailSlots::acquire(std::function<bool()> wanted, GCancellable* cancellable,
                             std::function<void(ThumbnailSlot)> granted) {
  views()->acquire_shared(std::move(wanted), cancellable, std::move(granted));
}

void ThumbnailSlots::acquire_scan(std::function<bool()> wanted, GCancellable* cancellable,
                                  std::function<void(ThumbnailSlot)> granted) {
  view_scans()->acquire_shared(std::move(wanted), cancellable, std::move(granted));
}

unsigned ThumbnailSlots::busy() {
  unsigned out = 0;
  std::erase_if(thread_pools, [](const auto& weak) { return weak.expired(); });
  for (const auto& weak : thread_pools)
    if (auto pool = weak.lock()) {
      std::lock_guard hold(pool->lock);
      // A pool of 4 with 1 token left adds 3. A returned token counts as free at once, even before
      // pump() hands it on.
      out += pool->capacity - pool->tokens;
    }
  return out;
}

unsigned ThumbnailSlots::limit() { return cached_reads()->capacity(); }

}  // namespace tw
