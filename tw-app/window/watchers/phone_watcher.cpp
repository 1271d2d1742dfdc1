/*
 * Keeps a table of the bus connections that own the phone-link names, and ties signal
 * subscriptions to those owners. The watcher hangs on the context as object data and is deleted
 * with it. Its constructor only registers the name watches; their callbacks fill the table later,
 * from the main loop. A subscription tried right after the watcher is made therefore finds no
 * owner yet.
 */
#include "tw-app/window/watchers/phone_watcher.hpp"

#include "tw-core/base/session_bus.hpp"

namespace tw {

namespace {

constexpr const char* kWatcherKey = "tw-phone-watcher";

// The data of one name watch. It shares the owners table, so a callback never depends on the
// watcher object itself still existing.
struct Slot {
  std::shared_ptr<PhoneServices> services;
  std::size_t index;
};

}  // namespace

PhoneWatcher::PhoneWatcher() : services_(std::make_shared<PhoneServices>()) {
  GDBusConnection* bus = session_bus();
  // The watch ids stay 0, which the destructor skips.
  if (bus == nullptr) return;  // no phone links without a session bus
  for (std::size_t index = 0; index < kPhoneServices.size(); ++index) {
    watch_ids_[index] = g_bus_watch_name_on_connection(
        bus, kPhoneServices[index], G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
          auto* slot = static_cast<Slot*>(data);
          slot->services->owners[slot->index] = owner;
        },
        +[](GDBusConnection*, const gchar*, gpointer data) {
          // GLib also calls this at the start when nobody owns the name; resetting an empty entry
          // changes nothing.
          auto* slot = static_cast<Slot*>(data);
          slot->services->owners[slot->index].reset();
        },
        new Slot{services_, index}, +[](gpointer data) { delete static_cast<Slot*>(data); });
  }
}

PhoneWatcher::~PhoneWatcher() {
  for (guint id : watch_ids_)
    if (id != 0) g_bus_unwatch_name(id);
}

PhoneWatcher& PhoneWatcher::ensure(TwAppContext* context) {
  if (PhoneWatcher* watcher = of(context)) return *watcher;
  auto* watcher = new PhoneWatcher;
  g_object_set_data_full(G_OBJECT(context), kWatcherKey, watcher,
                         +[](gpointer data) { delete static_cast<PhoneWatcher*>(data); });
  return *watcher;
}

PhoneWatcher* PhoneWatcher::of(TwAppContext* context) {
  return static_cast<PhoneWatcher*>(g_object_get_data(G_OBJECT(context), kWatcherKey));
}

std::optional<guint> PhoneWatcher::subscribe(std::size_t index, GDBusConnection* bus, const char* interface,
                                             const char* member, GDBusSignalCallback callback, gpointer data,
                                             GDestroyNotify free_data) const {
  // An index past the table throws. Without an owner nothing is subscribed, free_data is not run
  // and `data` stays with the caller. A restarted service gets a new unique name, which an earlier
  // subscription does not match.
  const auto& owner = services_->owners.at(index);
  if (!owner) return std::nullopt;
  // The owner's unique name, not the well-known name: no other program can send as it.
  return g_dbus_connection_signal_subscribe(bus, owner->c_str(), interface, member, nullptr, nullptr,
                                            G_DBUS_SIGNAL_FLAGS_NONE, callback, data, free_data);
}

}  // namespace tw
