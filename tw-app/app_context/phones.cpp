/*
 * Follows two phone services on the session bus and keeps a list of their phones, which is
 * replaced as a whole when a new listing answers. A service that appears gets a signal
 * subscription; its signals, its arrival and its departure all lead to schedule_refresh, which
 * gathers them into one delayed refresh. The refresh asks the subscribed services for their phones
 * and stores the answer if nothing newer has happened. Callbacks hold weak pointers, so none of
 * them keeps the watch alive or touches it after its end.
 */
#include "tw-app/app_context/phones.hpp"

#include <gio/gio.h>

#include <algorithm>

namespace tw {
namespace {

// What the bus callbacks hold: the watch, if it still exists.
using WeakWatch = std::weak_ptr<PhoneWatch>;

// Anything but the first service's bus name counts as the second, which is enough because start
// watches just these two names.
PhoneService service_of(const gchar* name) {
  return phone_bus_name(PhoneService::KdeConnect) == name ? PhoneService::KdeConnect : PhoneService::GsConnect;
}

}  // namespace

std::shared_ptr<PhoneWatch> PhoneWatch::start() {
  std::shared_ptr<PhoneWatch> watch(new PhoneWatch);
  // Must be set before a bus callback runs: schedule_refresh and refresh make their weak pointers
  // from it. Being weak, it does not make the watch own itself.
  watch->self_ = watch;
  int at = 0;
  for (PhoneService service : {PhoneService::KdeConnect, PhoneService::GsConnect}) {
    const std::string name(phone_bus_name(service));
    // No flags: watching never starts the service.
    watch->watches_[at++] = g_bus_watch_name(G_BUS_TYPE_SESSION, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                             &PhoneWatch::appeared, &PhoneWatch::vanished, new WeakWatch(watch),
                                             +[](gpointer data) { delete static_cast<WeakWatch*>(data); });
  }
  return watch;
}

// Undoes what start, appeared and schedule_refresh set up. Zero ids are skipped, as they mean no
// watch or no pending timer.
PhoneWatch::~PhoneWatch() {
  for (guint id : watches_)
    if (id != 0) g_bus_unwatch_name(id);
  for (Subscription& s : subscriptions_) {
    g_dbus_connection_signal_unsubscribe(s.bus, s.id);
    g_object_unref(s.bus);
  }
  if (refresh_source_ != 0) g_source_remove(refresh_source_);
}

void PhoneWatch::appeared(GDBusConnection* bus, const gchar* name, const gchar* owner, gpointer data) {
  std::shared_ptr<PhoneWatch> watch = static_cast<WeakWatch*>(data)->lock();
  if (!watch) return;
  const PhoneService service = service_of(name);
  // A service that changes owner would otherwise leave a subscription to the old owner beside the
  // new one, and refresh would list the service twice.
  watch->drop_subscription(service);
  // Any signal of the service may change its phones; its content is not read. Only its
  // current owner is heard: another program sending the same signal is not.
  const guint id = g_dbus_connection_signal_subscribe(
      bus, owner, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
        if (std::shared_ptr<PhoneWatch> w = static_cast<WeakWatch*>(data)->lock()) w->schedule_refresh();
      },
      new WeakWatch(watch), +[](gpointer data) { delete static_cast<WeakWatch*>(data); });
  watch->subscriptions_.push_back(Subscription{G_DBUS_CONNECTION(g_object_ref(bus)), service, id});
  watch->schedule_refresh();
}

void PhoneWatch::vanished(GDBusConnection*, const gchar* name, gpointer data) {
  std::shared_ptr<PhoneWatch> watch = static_cast<WeakWatch*>(data)->lock();
  if (!watch) return;
  const PhoneService service = service_of(name);
  watch->drop_subscription(service);
  std::erase_if(watch->phones_, [&](const PhoneDevice& p) { return p.service == service; });
  // Outdates a listing that is still under way, so its late answer cannot bring back the phones
  // just removed. The refresh itself comes only after the delay.
  ++watch->generation_;
  watch->schedule_refresh();
}

void PhoneWatch::drop_subscription(PhoneService service) {
  std::erase_if(subscriptions_, [&](Subscription& s) {
    if (s.service != service) return false;
    g_dbus_connection_signal_unsubscribe(s.bus, s.id);
    g_object_unref(s.bus);
    return true;
  });
}

// The first request starts the timer and later ones join it without extending it. Signals at 0,
// 100 and 240 ms give one refresh at about 250 ms; a signal at 300 ms starts a new timer.
void PhoneWatch::schedule_refresh() {
  if (refresh_source_ != 0) return;
  refresh_source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPhoneRefreshDelay,
      +[](gpointer data) -> gboolean {
        if (std::shared_ptr<PhoneWatch> w = static_cast<WeakWatch*>(data)->lock()) {
          // Cleared first, because this source ends with the callback. A stale id would block
          // later refreshes and make the destructor remove a source that no longer exists.
          w->refresh_source_ = 0;
          w->refresh();
        }
        return G_SOURCE_REMOVE;
      },
      new WeakWatch(self_), +[](gpointer data) { delete static_cast<WeakWatch*>(data); });
}

void PhoneWatch::refresh() {
  // If listing 5 starts while listing 4 is running, the answer to 4 finds generation_ at 5 and is
  // dropped. Until an answer is accepted, the former list stays visible.
  const std::uint64_t generation = ++generation_;
  ++listings_;
  std::vector<PhoneBus> services;
  for (const Subscription& s : subscriptions_) services.emplace_back(s.service, s.bus);
  // An older listing's answer, or one for a watch that has gone, is dropped.
  list_phones(std::move(services), [weak = self_, generation](std::vector<PhoneDevice> phones) {
    std::shared_ptr<PhoneWatch> w = weak.lock();
    if (w && w->generation_ == generation) w->phones_ = std::move(phones);
  });
}

PhoneWatch& phone_watch_of(GObject* owner) {
  constexpr const char* kKey = "tw-phone-watch";
  auto* held = static_cast<std::shared_ptr<PhoneWatch>*>(g_object_get_data(owner, kKey));
  if (held == nullptr) {
    // The object owns a heap-allocated shared pointer, freed by the destroy function when the
    // object's data is cleared. Later calls find it under the key and return the same watch.
    held = new std::shared_ptr<PhoneWatch>(PhoneWatch::start());
    g_object_set_data_full(owner, kKey, held,
                           +[](gpointer data) { delete static_cast<std::shared_ptr<PhoneWatch>*>(data); });
  }
  return **held;
}

std::vector<std::pair<std::string, std::string>> phone_menu_entries(const std::vector<PhoneDevice>& phones) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const PhoneDevice& phone : phones) out.emplace_back(phone.name, phone_id(phone));
  return out;
}

}  // namespace tw
