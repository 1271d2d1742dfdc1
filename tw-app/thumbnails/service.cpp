/*
 * Finds out over D-Bus what the thumbnailer offers, queues single items with it and turns its
 * signals into one answer per item. get() runs the probe as a chain of callbacks (bus,
 * GetSupported, GetFlavors) and stores the outcome in a thread-local cell. queue() then yields a
 * QueuedHandle, which registers a waiter in the service's waiters_ map under the handle number.
 * on_signal(), on_owner() or the handle's own timer settles it. The Queue reply and the "Finished"
 * signal can arrive in either order, so both sides keep early results for the other.
 */
#include "tw-app/thumbnails/service.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "tw-core/base/session_bus.hpp"

namespace tw {

namespace {

// GVariants are not GObjects: their own counted handle.
using VariantRef = std::shared_ptr<GVariant>;
// Takes over a reference the caller already owns and adds none. The null check is needed because a
// shared_ptr built from a null pointer with a deleter still runs that deleter.
VariantRef own(GVariant* v) { return VariantRef(v, [](GVariant* p) { if (p != nullptr) g_variant_unref(p); }); }

constexpr int kCallTimeoutMs = 10'000;
constexpr std::size_t kEarlyFinishedLimit = 64;
// How long one wait() may last. It is a single value for the process, not per thread like the
// cell.
guint wait_limit_ms = 60'000;

struct Unknown {};
// A failed probe is remembered, so later get() calls answer null at once and do not ask the bus
// again.
struct Unavailable {};
using ServiceCell = std::variant<Unknown, Unavailable, std::shared_ptr<ThumbnailerService>>;

// Starts as Unknown, the variant's first alternative.
ServiceCell& cell() {
  static thread_local ServiceCell value;
  return value;
}

// "&s" lends a pointer into the array and emplace_back copies the text, so the result may outlive
// the variant.
std::vector<std::string> list_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const char* s = nullptr;
  while (g_variant_iter_next(&iter, "&s", &s)) out.emplace_back(s);
  return out;
}

using Reply = std::move_only_function<void(VariantRef)>;

// Runs `done` with the reply, or with an empty ref when the call failed, timed out or was
// cancelled, or when the reply has another type than `reply_type`. A null `reply_type` accepts any
// reply. A floating `parameters` is consumed by the call.
void call(GDBusConnection* connection, const char* method, GVariant* parameters, const GVariantType* reply_type,
          GCancellable* cancellable, Reply done) {
  g_dbus_connection_call(connection, kThumbnailerBusName, kThumbnailerPath, kThumbnailerInterface, method, parameters,
                         nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable,
                         [](GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::pair<Reply, const GVariantType*>> d(static_cast<std::pair<Reply, const GVariantType*>*>(data));
    VariantRef reply = own(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    if (reply && d->second != nullptr && !g_variant_is_of_type(reply.get(), d->second)) reply = {};
    d->first(std::move(reply));
  }, new std::pair<Reply, const GVariantType*>(std::move(done), reply_type));
}

// The first service stored stays: a later probe, failed or not, cannot replace it. A success does
// replace Unavailable.
void store(std::shared_ptr<ThumbnailerService> service) {
  ServiceCell& c = cell();
  if (std::holds_alternative<std::shared_ptr<ThumbnailerService>>(c)) return;  // another probe won
  if (service)
    c = std::move(service);
  else
    c = Unavailable{};
}

}  // namespace

const char* thumbnailer_flavor(ThumbnailSizeClass size_class) { return size_class_folder(size_class); }

// No state marks a probe under way, so calls made while the cell is Unknown each start their own,
// and store() settles which service is kept. Once the outcome is known, `done` runs before get()
// returns.
void ThumbnailerService::get(std::move_only_function<void(std::shared_ptr<ThumbnailerService>)> done) {
  ServiceCell& c = cell();
  if (auto* service = std::get_if<std::shared_ptr<ThumbnailerService>>(&c)) return done(*service);
  if (std::holds_alternative<Unavailable>(c)) return done(nullptr);
  using Done = std::move_only_function<void(std::shared_ptr<ThumbnailerService>)>;
  // std::function needs a copyable target and `done` is move-only, so it sits behind a shared
  // pointer.
  auto finish = std::make_shared<Done>(std::move(done));
  auto answer = [finish](std::shared_ptr<ThumbnailerService> service) {
    store(std::move(service));
    ServiceCell& now = cell();
    // Answers from the cell and not from this probe's own result, so that callers of overlapping
    // probes share the service that was stored first.
    auto* stored = std::get_if<std::shared_ptr<ThumbnailerService>>(&now);
    (*finish)(stored ? *stored : nullptr);
  };
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  g_bus_get(G_BUS_TYPE_SESSION, cancel.get(), [](GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void(std::shared_ptr<ThumbnailerService>)>> answer(
        static_cast<std::function<void(std::shared_ptr<ThumbnailerService>)>*>(data));
    Ref<GDBusConnection> connection = adopt(keep_session_bus(g_bus_get_finish(result, nullptr)));
    if (!connection) return (*answer)(nullptr);
    GDBusConnection* raw = connection.get();
    auto a = std::shared_ptr<std::function<void(std::shared_ptr<ThumbnailerService>)>>(std::move(answer));
    call(raw, "GetSupported", nullptr, G_VARIANT_TYPE("(asas)"), nullptr, [connection, a](VariantRef supported) {
      if (!supported) return (*a)(nullptr);
      VariantRef schemes = own(g_variant_get_child_value(supported.get(), 0));
      VariantRef types = own(g_variant_get_child_value(supported.get(), 1));
      std::set<std::pair<std::string, std::string>> pairs;
      auto s = list_of(schemes.get()), t = list_of(types.get());
      // The two arrays run in parallel: schemes {file, file} and types {image/png, image/jpeg}
      // give (file, image/png) and (file, image/jpeg). Surplus entries of the longer one are
      // ignored.
      for (std::size_t i = 0; i < std::min(s.size(), t.size()); ++i) pairs.emplace(s[i], t[i]);
      call(connection.get(), "GetFlavors", nullptr, G_VARIANT_TYPE("(as)"), nullptr,
           [connection, a, pairs = std::move(pairs)](VariantRef flavors) mutable {
        // Assumed only when GetFlavors fails. A successful but empty list replaces these names,
        // and then no flavor is supported.
        std::set<std::string> names{"normal", "large"};
        if (flavors) {
          VariantRef list = own(g_variant_get_child_value(flavors.get(), 0));
          auto listed = list_of(list.get());
          names = std::set<std::string>(listed.begin(), listed.end());
        }
        auto service = std::make_shared<ThumbnailerService>(connection, std::move(pairs), std::move(names));
        // Must follow make_shared: in the constructor weak_from_this() would still be empty and
        // the callbacks would never find the service.
        service->subscribe();
        (*a)(std::move(service));
      });
    });
  }, new std::function<void(std::shared_ptr<ThumbnailerService>)>(std::move(answer)));
}

void ThumbnailerService::reset() { cell() = Unknown{}; }

ThumbnailerService::ThumbnailerService(Ref<GDBusConnection> connection,
                                       std::set<std::pair<std::string, std::string>> supported,
                                       std::set<std::string> flavors)
    : connection_(std::move(connection)), supported_(std::move(supported)), flavors_(std::move(flavors)) {}

// Call once per service, since owner_watch_ holds a single id. Each callback owns a weak pointer,
// freed by its destroy function, so the subscriptions do not keep the service alive.
void ThumbnailerService::subscribe() {
  for (const char* member : {"Ready", "Finished"}) {
    auto* weak = new std::weak_ptr<ThumbnailerService>(weak_from_this());
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        connection_.get(), kThumbnailerBusName, kThumbnailerInterface, member, kThumbnailerPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant* parameters,
           gpointer data) {
          if (auto service = static_cast<std::weak_ptr<ThumbnailerService>*>(data)->lock())
            service->on_signal(signal, parameters);
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<ThumbnailerService>*>(data); }));
  }
  // The watch also reports the current state soon after it starts, which gives on_owner() its
  // first owner, or null when nobody holds the name.
  owner_watch_ = g_bus_watch_name_on_connection(
      connection_.get(), kThumbnailerBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* owner, gpointer data) {
        if (auto service = static_cast<std::weak_ptr<ThumbnailerService>*>(data)->lock()) service->on_owner(owner);
      },
      [](GDBusConnection*, const char*, gpointer data) {
        if (auto service = static_cast<std::weak_ptr<ThumbnailerService>*>(data)->lock()) service->on_owner(nullptr);
      },
      new std::weak_ptr<ThumbnailerService>(weak_from_this()),
      [](gpointer data) { delete static_cast<std::weak_ptr<ThumbnailerService>*>(data); });
}

// Each QueuedHandle holds the service, so this runs only after the last of them is gone.
ThumbnailerService::~ThumbnailerService() {
  for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(connection_.get(), id);
  if (owner_watch_ != 0) g_bus_unwatch_name(owner_watch_);
}

// Work queued at one owner of the name is lost when it goes or another takes over.
void ThumbnailerService::on_owner(const char* owner) {
  std::optional<std::string> now;
  if (owner != nullptr) now = owner;
  // A first owner is no change: none to ":1.5" fails nobody, ":1.5" to ":1.9" fails the waiters,
  // and so does a null owner.
  const bool changed = owner_.has_value() && owner_ != now;
  if (now || changed) owner_ = now;
  if (changed || !now) fail_waiters();
}

void ThumbnailerService::fail_waiters() {
  // The map is emptied before any waiter runs, because a waiter calls user code that may queue or
  // drop handles and so alter waiters_.
  auto waiters = std::move(waiters_);
  waiters_.clear();
  ready_handles_.clear();
  for (auto& [handle, waiter] : waiters) waiter(std::nullopt);
}

// Signals whose first argument is not a uint32 handle are ignored.
void ThumbnailerService::on_signal(const char* member, GVariant* parameters) {
  if (parameters == nullptr || !g_variant_is_container(parameters) || g_variant_n_children(parameters) < 1) return;
  VariantRef first = own(g_variant_get_child_value(parameters, 0));
  if (!g_variant_is_of_type(first.get(), G_VARIANT_TYPE_UINT32)) return;
  const std::uint32_t handle = g_variant_get_uint32(first.get());
  const std::string_view name = member;
  if (name == "Ready") {
    ready_handles_.insert(handle);
  } else if (name == "Finished") {
    // "Finished" alone does not tell success; a "Ready" for the same handle must have come first.
    // Ready 7 then Finished 7 gives true, Finished 7 alone gives false.
    const bool made = ready_handles_.erase(handle) > 0;
    if (auto it = waiters_.find(handle); it != waiters_.end()) {
      // Moved out and erased first, so the closure stays alive while it runs and the callback may
      // change the map.
      auto waiter = std::move(it->second);
      waiters_.erase(it);
      waiter(made);
    } else {
      // Entries nobody claims would pile up, so at 64 the whole map is dropped and the new entry
      // starts it again at one.
      if (early_finished_.size() >= kEarlyFinishedLimit) early_finished_.clear();
      early_finished_[handle] = made;
    }
  }
}

// Both parts must match exactly; a content type is not matched through its parent types. A URI
// without a scheme is unsupported.
bool ThumbnailerService::supports(const std::string& uri, const std::string& content_type) const {
  const char* scheme = g_uri_peek_scheme(uri.c_str());
  if (scheme == nullptr) return false;
  return supported_.contains({scheme, content_type});
}

bool ThumbnailerService::supports_flavor(ThumbnailSizeClass size_class) const {
  return !flavors_.empty() && flavors_.contains(thumbnailer_flavor(size_class));
}

void ThumbnailerService::queue(const std::string& uri, const std::string& content_type, ThumbnailSizeClass size_class,
                               GCancellable* cancellable,
                               std::move_only_function<void(std::unique_ptr<QueuedHandle>)> done) {
  const char* uris[] = {uri.c_str(), nullptr};
  const char* types[] = {content_type.c_str(), nullptr};
  // g_variant_new copies the strings, so the two local arrays need not outlive this function.
  GVariant* parameters = g_variant_new("(^as^asssu)", uris, types, thumbnailer_flavor(size_class), "foreground", 0u);
  auto self = shared_from_this();
  Ref<GCancellable> cancel = share(cancellable);
  // The caller's cancellable is not passed on: a cancelled call would hide the handle number, and
  // the queued work could not be dequeued. It is checked once the reply is in.
  call(connection_.get(), "Queue", parameters, G_VARIANT_TYPE("(u)"), nullptr,
       [self, cancel, done = std::move(done)](VariantRef reply) mutable {
    if (!reply) return done(nullptr);
    std::uint32_t handle = 0;
    g_variant_get(reply.get(), "(u)", &handle);
    auto queued = std::make_unique<QueuedHandle>(self, handle);
    // Abandoned while the call ran: the handle goes at once.
    if (cancel && g_cancellable_is_cancelled(cancel.get())) return;
    done(std::move(queued));
  });
}

QueuedHandle::QueuedHandle(std::shared_ptr<ThumbnailerService> service, std::uint32_t handle)
    : service_(std::move(service)), handle_(handle) {
  // "Finished" overtook the Queue reply: take its result and register no waiter.
  if (auto it = service_->early_finished_.find(handle); it != service_->early_finished_.end()) {
    early_ = it->second;
    service_->early_finished_.erase(it);
    return;
  }
  // The channel is registered at once, so a "Finished" that comes before the wait is kept for
  // it. It replaces an earlier waiter of the same handle, whose work is lost.
  if (auto it = service_->waiters_.find(handle_); it != service_->waiters_.end()) {
    auto old = std::move(it->second);
    service_->waiters_.erase(it);
    old(std::nullopt);
  }
  // The waiter captures `this`, so the object must stay at its address and remove the waiter
  // before it dies.
  service_->waiters_[handle_] = [this](std::optional<bool> made) {
    if (limit_ != 0) g_source_remove(std::exchange(limit_, 0));
    lost_ = !made;
    if (done_) {
      settled_ = true;
      // The callback may destroy this handle, so it is moved to a local, the state is set first
      // and no member is touched afterwards.
      auto done = std::move(done_);
      done(made.value_or(false));
    } else {
      early_ = made.value_or(false);
    }
  };
}

// An answer that is already there is delivered inside this call, without a timer. Call it once per
// handle: done_ and limit_ hold one callback and one timer.
void QueuedHandle::wait(std::move_only_function<void(bool)> done) {
  if (early_) {
    settled_ = true;
    return done(*early_);
  }
  done_ = std::move(done);
  limit_ = g_timeout_add_full(G_PRIORITY_DEFAULT, wait_limit_ms, [](gpointer data) -> gboolean {
    auto* self = static_cast<QueuedHandle*>(data);
    // The source ends with this callback, so its id is cleared before give_up(), whose `done` may
    // destroy the handle.
    self->limit_ = 0;
    self->give_up();
    return G_SOURCE_REMOVE;
  }, this, nullptr);
}

void QueuedHandle::set_wait_limit_ms(guint ms) { wait_limit_ms = ms; }

// Dequeues the handle and answers not made.
void QueuedHandle::give_up() {
  // Without its waiter, a late "Finished" can no longer reach this handle. The flags are set
  // before `done` runs, so that it can read lost().
  service_->waiters_.erase(handle_);
  call(service_->connection_.get(), "Dequeue", g_variant_new("(u)", handle_), nullptr, nullptr, [](VariantRef) {});
  settled_ = true;
  lost_ = true;
  if (auto done = std::move(done_)) done(false);
}

QueuedHandle::~QueuedHandle() {
  if (limit_ != 0) g_source_remove(limit_);
  // early_ counts as soon as it holds a value, even false. A handle whose waiter was replaced
  // before the wait has one, so it leaves here and does not erase the new waiter under the same
  // number.
  if (settled_ || early_) return;
  service_->waiters_.erase(handle_);
  call(service_->connection_.get(), "Dequeue", g_variant_new("(u)", handle_), nullptr, nullptr, [](VariantRef) {});
}

}  // namespace tw
