/*
 * Runs the listings behind the `LoadTask` handles: entries go to a delivery callback or straight
 * into a store, and the end goes to a finish callback where there is one. Plain folders rest on a
 * `ListingTask` that the handle owns. The other loads share a flag that their handle's destructor
 * turns false, and their callbacks test it before touching the task or calling the caller back. An
 * archive address without a trailing slash may take two listings, its parent first.
 */
#include "tw-app/folder_view/loader.hpp"

#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/browse.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/entry/item_facts.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

constexpr std::string_view kRecentLocations = "tw:recent-locations";

// Destroying this handle destroys the listing task it owns.
class FolderLoad final : public LoadTask {
 public:
  explicit FolderLoad(std::unique_ptr<ListingTask> task) : task_(std::move(task)) {}

 private:
  std::unique_ptr<ListingTask> task_;
};

// Work that may still come back after the task is gone checks this flag first.
class AliveLoad : public LoadTask {
 public:
  ~AliveLoad() override { *alive_ = false; }

 protected:
  // Callbacks keep only a weak pointer to the flag. They test its value as well as the lock, since
  // some other holder could keep the flag in memory after the task is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class RecentTreeLoad final : public AliveLoad {
 public:
  RecentTreeLoad(GListStore* store, std::function<void()> appended) {
    g_weak_ref_init(&store_, store);
    std::weak_ptr<bool> alive = alive_;
    list_recent_locations([this, alive, appended = std::move(appended)](std::vector<Entry> entries) {
      // `this` may be gone by now, so the check has to come before `store_` is read.
      if (auto a = alive.lock(); !a || !*a) return;
      // Gives a strong reference, which keeps the store alive while the entries are appended, or
      // null when the store has gone.
      GListStore* store = static_cast<GListStore*>(g_weak_ref_get(&store_));
      if (store == nullptr) return;
      append_entries(store, std::move(entries));
      g_object_unref(store);
      if (appended) appended();
    });
  }
  ~RecentTreeLoad() override { g_weak_ref_clear(&store_); }

 private:
  GWeakRef store_;
};

class ArchiveLoad final : public AliveLoad {
 public:
  ArchiveLoad() : cancellable_(adopt(g_cancellable_new())) {}
  ~ArchiveLoad() override { g_cancellable_cancel(cancellable_.get()); }
  void start(ZipLocation location, BatchDelivery deliver, ArchiveFinish finish);

 private:
  Ref<GCancellable> cancellable_;
};

void ArchiveLoad::start(ZipLocation location, BatchDelivery deliver, ArchiveFinish finish) {
  // All that the asynchronous steps need. They travel with the callback and never refer to the
  // `ArchiveLoad`, which may be destroyed in the meantime.
  struct Steps {
    std::weak_ptr<bool> alive;
    Ref<GCancellable> cancellable;
    std::string archive;
    BatchDelivery deliver;
    ArchiveFinish finish;
    // Says nothing once the handle is gone. `finish` may destroy the task, because the callback
    // that is running owns these steps.
    void end(ListingResult result, std::string notice = {}) {
      if (auto a = alive.lock(); !a || !*a) return;
      g_cancellable_cancel(cancellable.get());
      finish(std::move(result), std::move(notice));
    }
    // With `wanted` set, the listing only serves to find that name in `folder`; without it, the
    // listing is the result.
    void list(std::string folder, std::optional<std::string> wanted) {
      // Empties the object it is called on, so a caller must not use its steps afterwards.
      auto self = std::make_shared<Steps>(std::move(*this));
      list_archive_async(default_archive_access(), self->archive, folder, self->cancellable,
                         [self, folder, wanted](ArchiveBrowseResult listed) mutable {
        if (auto a = self->alive.lock(); !a || !*a) return;
        if (!listed) return self->end(std::unexpected(archive_action_error(listed.error())));
        if (wanted) {
          // The address named a member without a trailing slash: it may be a folder.
          for (const ArchiveEntry& entry : listed->entries) {
            if (entry.name != *wanted) continue;
            // The name exists but is a file, which is told apart from a name that is not there at
            // all.
            if (!entry.folder) return self->end(std::unexpected(ActionError{ActionError::Kind::NotDirectory, *wanted}));
            std::string inner = entry.path;
            // The second listing has no `wanted`, so the lookup goes one round at most.
            return self->list(std::move(inner), std::nullopt);
          }
          return self->end(std::unexpected(ActionError{ActionError::Kind::NotFound, *wanted}));
        }
        // A listing that breaks the conversion shows the archive's damage, not a crash.
        std::vector<Entry> entries;
        std::string notice;
        // Both results are built under the guard and used only when it succeeds, so no half-built
        // batch is delivered.
        if (!run_guarded("an archive's listing", [&] {
              entries = archive_member_entries(self->archive, listed->entries);
              notice = archive_listing_notice(*listed);
            })) {
          ArchiveError damaged;
          damaged.kind = ArchiveError::Kind::TarDamaged;
          return self->end(std::unexpected(ActionError{ActionError::Kind::Other, damaged.message()}));
        }
        // The batch goes out before the end. If `deliver` destroys the task, the check in `end`
        // drops the finish.
        self->deliver(std::move(entries));
        self->end({}, std::move(notice));
      });
    }
  };
  // The archive path is copied, as `location` is still read below.
  Steps steps{alive_, cancellable_, location.archive, std::move(deliver), std::move(finish)};
  if (location.is_folder()) {
    steps.list(location.member, std::nullopt);
    return;
  }
  // For "docs/a" the parent is "docs/" and the name "a"; for "a" the parent is empty. Where
  // `location.parent()` gives a value, its member replaces the parent cut out here.
  std::string member = location.member;
  const std::size_t slash = member.rfind('/');
  std::string name = slash == std::string::npos ? member : member.substr(slash + 1);
  std::string parent = slash == std::string::npos ? std::string() : member.substr(0, slash + 1);
  if (auto up = location.parent()) parent = up->member;
  steps.list(std::move(parent), std::move(name));
}

class ServerSharesLoad final : public AliveLoad {
 public:
  ServerSharesLoad(std::string server, bool shown, ListingTask::Finish finish)
      : server_(std::move(server)), shown_(shown), finish_(std::move(finish)) {}
  void start(std::string address, BatchDelivery deliver) {
    std::weak_ptr<bool> alive = alive_;
    listing_ = ListingTask::start(
        std::move(address),
        [alive, deliver = std::move(deliver)](std::vector<Entry> batch) {
          if (auto a = alive.lock(); !a || !*a) return;
          deliver(std::move(batch));
        },
        [this, alive](ListingResult result) {
          if (auto a = alive.lock(); a && *a) end(std::move(result));
        });
  }
  // Nothing to list through GIO: the shares shown are the result, delivered from the loop.
  void end_soon() {
    std::weak_ptr<bool> alive = alive_;
    // Posted, so `finish` does not run before the caller has been given the handle.
    post_to_context(nullptr, [this, alive] {
      if (auto a = alive.lock(); a && *a) end({});
    });
  }
  // With services shown, a NotFound becomes a success; with none shown, it is passed on.
  // NotMounted and Cancelled reach the caller in both cases.
  void end(ListingResult result) {
    if (!result && shown_ && result.error().kind != ActionError::Kind::NotMounted &&
        result.error().kind != ActionError::Kind::Cancelled) {
      g_debug("The shares of %s could not be listed: %s", server_.c_str(), result.error().message().c_str());
      result = {};
    }
    // Taking the callback out first makes a second end do nothing, and lets the callback destroy
    // this task while it runs.
    if (finish_) std::exchange(finish_, nullptr)(std::move(result));
  }

 private:
  std::string server_;
  bool shown_;
  ListingTask::Finish finish_;
  std::unique_ptr<ListingTask> listing_;
};

}  // namespace

std::unique_ptr<LoadTask> load_folder_listing(std::string address, BatchDelivery deliver,
                                              ListingTask::Finish finish) {
  return std::make_unique<FolderLoad>(ListingTask::start(std::move(address), std::move(deliver), std::move(finish)));
}

std::unique_ptr<LoadTask> load_tree_folder(std::string address, GListStore* child_store,
                                           std::function<void()> appended) {
  if (address == kRecentLocations) return std::make_unique<RecentTreeLoad>(child_store, std::move(appended));
  // On the heap because a `GWeakRef` must not be copied or moved once initialized, while the
  // lambda that uses it may be.
  auto store = std::make_shared<GWeakRef>();
  g_weak_ref_init(store.get(), child_store);
  // Points to nothing but still runs its deleter when the last copy of the lambda goes, which
  // clears the weak reference before its memory is freed.
  auto release = std::shared_ptr<void>(nullptr, [store](void*) { g_weak_ref_clear(store.get()); });
  return load_folder_listing(
      std::move(address),
      [store, release, appended](std::vector<Entry> batch) {
        auto* target = static_cast<GListStore*>(g_weak_ref_get(store.get()));
        // The tree node's store has gone, so the batch is dropped.
        if (target == nullptr) return;
        append_entries(target, std::move(batch));
        g_object_unref(target);
        if (appended) appended();
      },
      [](ListingResult) {});
}

std::unique_ptr<LoadTask> load_archive_folder(ZipLocation location, BatchDelivery deliver, ArchiveFinish finish) {
  auto task = std::make_unique<ArchiveLoad>();
  task->start(std::move(location), std::move(deliver), std::move(finish));
  return task;
}

std::vector<Entry> entries_of_services(std::span<const DiscoveredService> services) {
  std::vector<Entry> out;
  out.reserve(services.size());
  for (const DiscoveredService& service : services)
    out.push_back(Entry::virtual_place(service.address, service_shown_name(service), FolderClass::NetworkLocation,
                                       "network-server"));
  return out;
}

std::unique_ptr<LoadTask> load_server_shares(std::string server, std::vector<DiscoveredService> services,
                                             std::optional<std::string> address, BatchDelivery deliver,
                                             ListingTask::Finish finish) {
  std::vector<Entry> shown = entries_of_services(services);
  // Read before the move below, which takes the entries out of `shown`.
  const bool any = !shown.empty();
  // Runs before this function returns, so callers must be ready for a batch before they have the
  // handle.
  if (any) deliver(std::move(shown));
  auto task = std::make_unique<ServerSharesLoad>(std::move(server), any, std::move(finish));
  if (address) {
    task->start(std::move(*address), std::move(deliver));
  } else {
    task->end_soon();
  }
  return task;
}

}  // namespace tw
