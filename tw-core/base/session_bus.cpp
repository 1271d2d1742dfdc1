#include "tw-core/base/session_bus.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tw {

GDBusConnection* keep_session_bus(GDBusConnection* connection) {
  if (connection == nullptr) return nullptr;
  // Never destroyed: exit handlers must not drop the last reference either.
  static auto* lock = new std::mutex;
  static auto* kept = new std::vector<GDBusConnection*>;
  std::lock_guard guard(*lock);
  // A bus that closed is replaced by a new shared connection: each is kept.
  if (std::ranges::find(*kept, connection) == kept->end())
    kept->push_back(G_DBUS_CONNECTION(g_object_ref(connection)));
  return connection;
}

GDBusConnection* session_bus(GError** error) {
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error);
  keep_session_bus(connection);
  if (connection != nullptr) g_object_unref(connection);  // the kept reference holds it
  return connection;
}

GDBusConnection* private_session_bus(GError** error) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error);
  if (address == nullptr) return nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error);
  g_free(address);
  return connection;
}

}  // namespace tw
