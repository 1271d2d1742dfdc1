// What the bus tests of the integration share: a private connection to the session bus and a
// bounded run of the main context.
#pragma once

#include <gio/gio.h>

#include "tw-core/base/gobject.hpp"

namespace tw::test {

// A connection of its own, so the test can stand for another program on the bus.
inline Ref<GDBusConnection> new_session_connection() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return adopt(connection);
}

template <typename F>
bool spin_until(F done, int ms = 5000) {
  const gint64 until = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  return done();
}

}  // namespace tw::test
