#include "tw-app/main/plain_handover.hpp"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "tw-app/application/running_instance.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"
#include "tw-core/archive/object_path.hpp"
#include "tw-core/update/executable_stamp.hpp"

namespace tw {

namespace {

// Where GApplication's remote side takes the running instance's printing.
constexpr const char* kCommandLinePath = "/org/gtk/Application/CommandLine";
constexpr const char* kCommandLineInterface =
    "<node><interface name='org.gtk.private.CommandLine'>"
    "<method name='Print'><arg type='s' name='message' direction='in'/></method>"
    "<method name='PrintError'><arg type='s' name='message' direction='in'/></method>"
    "</interface></node>";

// What the running instance publishes for the same file.
std::optional<std::string> own_stamp() {
  struct stat st {};
  if (::stat("/proc/self/exe", &st) != 0) return std::nullopt;
  return stamp_of_status(st);
}

GVariant* call(GDBusConnection* bus, const char* to, const char* path, const char* interface, const char* method,
               GVariant* parameters, const GVariantType* reply, int timeout_ms) {
  return g_dbus_connection_call_sync(bus, to, path, interface, method, parameters, reply,
                                     G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, nullptr);
}

std::optional<std::string> running_owner(GDBusConnection* bus) {
  GVariant* reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                         g_variant_new("(s)", kApplicationId), G_VARIANT_TYPE("(s)"), 3000);
  if (reply == nullptr) return std::nullopt;
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string name = owner;
  g_variant_unref(reply);
  return name;
}

// The stamp in the owner's "runtime-info" state.
std::optional<std::string> running_stamp(GDBusConnection* bus, const std::string& owner, const std::string& path) {
  GVariant* reply = call(bus, owner.c_str(), path.c_str(), "org.gtk.Actions", "Describe",
                         g_variant_new("(s)", "runtime-info"), G_VARIANT_TYPE("((bgav))"), 3000);
  if (reply == nullptr) return std::nullopt;
  std::optional<std::string> stamp;
  GVariant* states = nullptr;
  g_variant_get(reply, "((bg@av))", nullptr, nullptr, &states);
  if (g_variant_n_children(states) > 0) {
    GVariant* boxed = g_variant_get_child_value(states, 0);
    GVariant* state = g_variant_get_variant(boxed);
    if (g_variant_is_of_type(state, G_VARIANT_TYPE_STRING))
      stamp = runtime_info_executable(g_variant_get_string(state, nullptr));
    g_variant_unref(state);
    g_variant_unref(boxed);
  }
  g_variant_unref(states);
  g_variant_unref(reply);
  return stamp;
}

void print_for_instance(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const char* message = nullptr;
  g_variant_get(parameters, "(&s)", &message);
  std::FILE* stream = g_str_equal(method, "PrintError") ? stderr : stdout;
  std::fputs(message, stream);
  std::fflush(stream);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The platform data GtkApplication's remote side sends: the folder, no options, and the
// activation token the desktop gave this start.
GVariant* platform_data() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  gchar* cwd = g_get_current_dir();
  g_variant_builder_add(&builder, "{sv}", "cwd", g_variant_new_bytestring(cwd));
  g_free(cwd);
  g_variant_builder_add(&builder, "{sv}", "options", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  if (token == nullptr) token = std::getenv("DESKTOP_STARTUP_ID");
  if (token != nullptr && g_utf8_validate(token, -1, nullptr)) {
    g_variant_builder_add(&builder, "{sv}", "activation-token", g_variant_new_string(token));
    g_variant_builder_add(&builder, "{sv}", "desktop-startup-id", g_variant_new_string(token));
  }
  return g_variant_builder_end(&builder);
}

std::optional<int> send_command_line(GDBusConnection* bus, const std::string& owner, const std::string& path,
                                     const char* started_as) {
  // The running instance prints through the object below while it handles the start, so the
  // reply is awaited with this context dispatching both.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kCommandLineInterface, nullptr);
  static const GDBusInterfaceVTable vtable{print_for_instance, nullptr, nullptr, {}};
  const guint exported =
      g_dbus_connection_register_object(bus, kCommandLinePath, node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  if (exported == 0) {
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return std::nullopt;
  }
  // As GApplication passes it: the one argument, the name the program was started by.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("aay"));
  g_variant_builder_add(&arguments, "@ay", g_variant_new_bytestring(started_as));
  struct Wait {
    bool done = false;
    GVariant* reply = nullptr;
  } wait;
  g_dbus_connection_call(
      bus, owner.c_str(), path.c_str(), "org.gtk.Application", "CommandLine",
      g_variant_new("(o@aay@a{sv})", kCommandLinePath, g_variant_builder_end(&arguments), platform_data()),
      G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        w->done = true;
      },
      &wait);
  while (!wait.done) g_main_context_iteration(context, TRUE);
  // Printing that came before the reply is shown before the program ends.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_dbus_connection_unregister_object(bus, exported);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (wait.reply == nullptr) return std::nullopt;
  gint32 status = 0;
  g_variant_get(wait.reply, "(i)", &status);
  g_variant_unref(wait.reply);
  return status & 0xFF;
}

// A bus named by the session or at its usual place: looking further (an X11 autolaunch) is
// left to the application, which tries once.
bool session_bus_known() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::optional<int> hand_over_plain_start(int argc, char** argv) {
  // Arguments, the administrator's refusal and scripted scenes are the application's.
  if (argc != 1 || argv[0] == nullptr || geteuid() == 0 || std::getenv("TIDEWELL_SNAPSHOT") != nullptr)
    return std::nullopt;
  const std::optional<std::string> own = own_stamp();
  if (!own || !session_bus_known()) return std::nullopt;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return std::nullopt;
  std::optional<int> status;
  const std::string path = application_object_path(kApplicationId);
  if (const std::optional<std::string> owner = running_owner(bus))
    if (running_stamp(bus, *owner, path) == own) {
      // This start ends here: its trace line comes now, as the application's would.
      startup_mark_main();
      status = send_command_line(bus, *owner, path, argv[0]);
    }
  // Kept: the application, when it takes the start, goes on with this connection (the bus
  // holds its connection only while someone does).
  return status;
}

}  // namespace tw
