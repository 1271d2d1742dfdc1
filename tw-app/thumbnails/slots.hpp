// Thumbnail work slots: a pool bounds how many blocking thumbnail jobs run at once and lets
// urgent requests overtake the others. A job holds a slot's guard while its work runs, also on
// a worker thread; dropping the guard gives the slot back. Acquisition runs on the pool's
// thread (the main thread).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>

namespace tw {

class ThumbnailSlots;

// One slot out of its pool while it lives. Movable, and may be dropped on any thread.
class SlotGuard {
 public:
  SlotGuard() = default;
  SlotGuard(SlotGuard&&) noexcept = default;
  SlotGuard& operator=(SlotGuard&& other) noexcept;
  ~SlotGuard() { reset(); }
  void reset();
  explicit operator bool() const { return bool(pool_); }
  struct Pool;

 private:
  friend class ThumbnailSlots;
  explicit SlotGuard(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
  std::shared_ptr<Pool> pool_;
};

// A slot of the views' own pool; free again when the last copy is dropped.
using ThumbnailSlot = std::shared_ptr<void>;

struct ThumbnailRequest;

class ThumbnailSlots {
 public:
  static std::shared_ptr<ThumbnailSlots> create(unsigned capacity);
  // The pools of this thread, made on first use.
  static std::shared_ptr<ThumbnailSlots> remote();   // 2
  static std::shared_ptr<ThumbnailSlots> local();    // 3 with 4 processors or more, else 2
  static std::shared_ptr<ThumbnailSlots> stored();   // 4
  static std::shared_ptr<ThumbnailSlots> office();   // 1
  static std::shared_ptr<ThumbnailSlots> cached_reads();  // 4
  static std::shared_ptr<ThumbnailSlots> views();       // 2: the item views' pictures
  static std::shared_ptr<ThumbnailSlots> view_scans();  // 2: the item views' folder scans and picture sizes
  static std::shared_ptr<ThumbnailSlots> custom_icons();  // 4: the custom folder icons
  [[nodiscard]] static unsigned local_capacity(std::optional<unsigned> processors);
  // The pool a request's production draws from: the dedicated one (`remote`) for a request with
  // the dedicated-pool flag, so that slow network items never hold a local slot; else `local`.
  [[nodiscard]] static std::shared_ptr<ThumbnailSlots> pool_for(const ThumbnailRequest& request);

  // Calls `granted` once a slot is free: at once when one is free and nobody waits. `is_urgent`
  // (none: always) is asked again on every pass while the request waits. Cancelling abandons
  // the acquisition: `granted` is never called and no slot is taken.
  void acquire(std::function<bool()> is_urgent, GCancellable* cancellable,
               std::move_only_function<void(SlotGuard)> granted);

  [[nodiscard]] unsigned capacity() const;
  [[nodiscard]] unsigned available() const;
  [[nodiscard]] unsigned urgent_waiting() const;
  [[nodiscard]] unsigned normal_waiting() const;

  // A slot of this pool through the shared handle its callers keep.
  void acquire_shared(std::function<bool()> wanted, GCancellable* cancellable, std::function<void(ThumbnailSlot)> granted);
  // The views' pool through the shared handle its callers keep.
  static void acquire(std::function<bool()> wanted, GCancellable* cancellable,
                      std::function<void(ThumbnailSlot)> granted);
  // The same from the views' other pool, so that folder scans never hold up their pictures.
  static void acquire_scan(std::function<bool()> wanted, GCancellable* cancellable,
                           std::function<void(ThumbnailSlot)> granted);
  // Slots out of every pool of this thread.
  [[nodiscard]] static unsigned busy();
  // The slots of the cached-read pool, which the views' thumbnail reads draw from.
  [[nodiscard]] static unsigned limit();

  explicit ThumbnailSlots(unsigned capacity);
  ~ThumbnailSlots();

 private:
  struct Acquisition;
  static void pass(std::shared_ptr<Acquisition> acquisition);
  std::shared_ptr<SlotGuard::Pool> pool_;
};

}  // namespace tw
