/*
 * Checks for the software centre's desktop entry and sends it a search text over the session bus
 * in two asynchronous steps, first the connection and then the action call. One heap-allocated
 * Call carries the text and the error callback through both steps, and whichever callback ends the
 * chain frees it.
 */
#include "tw-app/search/software_search.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

using ShowError = std::function<void(const std::string&)>;

// Takes over `error` and frees it, also when no callback was given.
void report(const ShowError& show_error, GError* error) {
  if (show_error) show_error(system_error_from_glib(error).text());
  g_error_free(error);
}

}  // namespace

bool software_centre_installed() {
  GDesktopAppInfo* info = g_desktop_app_info_new("org.gnome.Software.desktop");
  if (info == nullptr) return false;
  g_object_unref(info);
  return true;
}

void software_centre_search(std::string text, ShowError show_error) {
  struct Call {
    std::string text;
    ShowError show_error;
  };
  auto* call = new Call{std::move(text), std::move(show_error)};
  GCancellable* cancellable = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SESSION, cancellable, [](GObject*, GAsyncResult* result, gpointer data) {
    // Owns the Call from here, so the early return on a failed connection frees it.
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) return report(call->show_error, error);
    // The freedesktop action call: "search" with the text as its one parameter.
    GVariantBuilder parameter;
    g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
    g_variant_builder_add(&parameter, "v", g_variant_new_string(call->text.c_str()));
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    // g_variant_new ends both builders and the call takes its floating result, so none of them is
    // freed here. The call gives up after 10000 ms; release() passes the Call on to the reply
    // callback.
    g_dbus_connection_call(bus, "org.gnome.Software", "/org/gnome/Software", "org.freedesktop.Application",
                           "ActivateAction", g_variant_new("(sava{sv})", "search", &parameter, &platform), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                           [](GObject* source, GAsyncResult* reply, gpointer data) {
                             std::unique_ptr<Call> call(static_cast<Call*>(data));
                             GError* error = nullptr;
                             GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), reply, &error);
                             if (answer == nullptr) return report(call->show_error, error);
                             g_variant_unref(answer);
                           },
                           call.release());
    g_object_unref(bus);
  }, call);
  g_object_unref(cancellable);
}

}  // namespace tw
