// A Show in folder call from another connection, as another program makes it, answered by this
// process's main loop.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "tw-app/snapshot/render_png.hpp"

namespace tw::testing {

// The call's error message, "" when it succeeded; false when it never finished. The start-up
// id is the one the calling program's launch gave it.
inline bool call_show_in_folder(GDBusConnection* peer, const char* method, const std::vector<std::string>& addresses,
                                std::string& error_message, const char* startup_id = "") {
  std::vector<const char*> items;
  for (const std::string& address : addresses) items.push_back(address.c_str());
  items.push_back(nullptr);
  struct Call {
    bool done = false;
    std::string error;
  };
  auto* call = new Call;
  g_dbus_connection_call(
      peer, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", method,
      g_variant_new("(^ass)", items.data(), startup_id), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Call*>(data);
        GError* error = nullptr;
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error))
          g_variant_unref(reply);
        if (error != nullptr) c->error = error->message;
        g_clear_error(&error);
        c->done = true;
      },
      call);
  if (!wait_until([call] { return call->done; })) return false;  // the call still holds `call`
  error_message = call->error;
  delete call;
  return true;
}

}  // namespace tw::testing
