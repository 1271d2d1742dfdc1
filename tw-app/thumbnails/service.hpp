// The client of the desktop's thumbnailer service (org.freedesktop.thumbnails.Thumbnailer1 on
// the session bus): probed once per thread, one item queued at a time per request, its
// "Ready" and "Finished" signals matched to the waiting request, abandoned work dequeued.
// Main thread only.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "tw-core/base/gobject.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"

namespace tw {

inline constexpr const char* kThumbnailerBusName = "org.freedesktop.thumbnails.Thumbnailer1";
inline constexpr const char* kThumbnailerPath = "/org/freedesktop/thumbnails/Thumbnailer1";
inline constexpr const char* kThumbnailerInterface = "org.freedesktop.thumbnails.Thumbnailer1";

class ThumbnailerService;

// One queued request. Dropped before it settled, it dequeues its handle.
class QueuedHandle {
 public:
  QueuedHandle(std::shared_ptr<ThumbnailerService> service, std::uint32_t handle);
  QueuedHandle(const QueuedHandle&) = delete;
  ~QueuedHandle();
  // `done` gets whether the service made the thumbnail; runs once (not after the handle went).
  // A service that does not answer within the wait limit, or that leaves the bus or changes
  // hands meanwhile, answers not made (and the request is dequeued): a hung service never
  // holds a request's work slot.
  void wait(std::move_only_function<void(bool)> done);
  static void set_wait_limit_ms(guint ms);
  [[nodiscard]] std::uint32_t handle() const { return handle_; }
  // The not made came from the service losing the work (hung, gone or replaced), not from its
  // verdict on the item.
  [[nodiscard]] bool lost() const { return lost_; }

 private:
  std::shared_ptr<ThumbnailerService> service_;
  std::uint32_t handle_;
  void give_up();
  bool settled_ = false;
  bool lost_ = false;
  std::optional<bool> early_;  // the answer, when it came before the wait
  std::move_only_function<void(bool)> done_;
  guint limit_ = 0;
};

class ThumbnailerService : public std::enable_shared_from_this<ThumbnailerService> {
 public:
  // Answers from this thread's cell, probing the bus the first time.
  static void get(std::move_only_function<void(std::shared_ptr<ThumbnailerService>)> done);
  // Forgets the probe's outcome (tests only).
  static void reset();

  [[nodiscard]] bool supports(const std::string& uri, const std::string& content_type) const;
  [[nodiscard]] bool supports_flavor(ThumbnailSizeClass size_class) const;
  // None when the call fails.
  void queue(const std::string& uri, const std::string& content_type, ThumbnailSizeClass size_class,
             GCancellable* cancellable, std::move_only_function<void(std::unique_ptr<QueuedHandle>)> done);

  ThumbnailerService(Ref<GDBusConnection> connection, std::set<std::pair<std::string, std::string>> supported,
                     std::set<std::string> flavors);
  ~ThumbnailerService();
  void subscribe();

  [[nodiscard]] std::size_t early_finished_count() const { return early_finished_.size(); }
  [[nodiscard]] const std::set<std::string>& flavors() const { return flavors_; }

 private:
  friend class QueuedHandle;
  void on_signal(const char* member, GVariant* parameters);
  void on_owner(const char* owner);
  void fail_waiters();

  Ref<GDBusConnection> connection_;
  std::set<std::pair<std::string, std::string>> supported_;
  std::set<std::string> flavors_;
  std::vector<guint> subscriptions_;
  guint owner_watch_ = 0;
  std::optional<std::string> owner_;
  std::set<std::uint32_t> ready_handles_;
  // Each waiter gets the made flag, or nothing when the work was lost.
  std::map<std::uint32_t, std::move_only_function<void(std::optional<bool>)>> waiters_;
  std::map<std::uint32_t, bool> early_finished_;
};

[[nodiscard]] const char* thumbnailer_flavor(ThumbnailSizeClass size_class);

}  // namespace tw
