// The desktop's session manager asking to end the session: a stand-in on the test bus takes the
// program's registration, sends the end-of-session query and reads its answer.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "tw-app/tests/support/have_xdotool.hpp"
#include "program.hpp"

namespace {

// A fake org.gnome.SessionManager runs in the test process and shares the bus with the real
// program, which is started as a child. The program's RegisterClient call leaves its bus name in
// Manager, the test sends QueryEndSession to that name, and EndSessionResponse fills in the
// answer. The fake must own its name before the program starts, and it is taken down after the
// program has exited. The test then looks in the session.json under the user's config folder for
// what the program saved. The settings file is shared with other tests, so it is patched for the
// run and put back at the end.
constexpr const char* kManagerXml = R"(<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="UnregisterClient"><arg type="o" direction="in"/></method>
    <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// The client side of the protocol: the manager hosts this object and signals on it, and the
// program calls back on it with its answer.
constexpr const char* kClientXml = R"(<node>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse"><arg type="b" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="QueryEndSession"><arg type="u"/></signal>
  </interface>
</node>)";

constexpr const char* kClientPath = "/org/gnome/SessionManager/Client1";

// State shared between the D-Bus handler and the test body. Its address is given to both
// registered objects as user data, so it must stay put and outlive them, from start() until
// stop().
struct Manager {
  std::string registered_app;
  std::string client_sender;  // the unique name that registered
  // Empty until the program answers, which keeps "no answer yet" apart from an answer of no.
  std::optional<bool> response;
  guint owner = 0;
  guint manager_object = 0;
  guint client_object = 0;
  GDBusNodeInfo* manager_info = nullptr;
  GDBusNodeInfo* client_info = nullptr;

  void start(GDBusConnection* bus) {
    manager_info = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
    client_info = g_dbus_node_info_new_for_xml(kClientXml, nullptr);
    // One table serves both objects: the handler tells calls apart by method name alone. GDBus
    // runs it in the main context of the thread that registered the objects, so the fields change
    // only while that context is being iterated.
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const char* sender, const char*, const char*, const char* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<Manager*>(data);
          const std::string name = method;
          if (name == "RegisterClient") {
            const char* app = nullptr;
            const char* startup = nullptr;
            // "&s" borrows the strings from the parameters, which go with the invocation, so they
            // are copied into the struct before the handler returns.
            g_variant_get(parameters, "(&s&s)", &app, &startup);
            self->registered_app = app;
            // The signal is later addressed to this unique name, so it reaches the very connection
            // that registered.
            self->client_sender = sender;
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kClientPath));
          } else if (name == "EndSessionResponse") {
            gboolean ok = FALSE;
            const char* reason = nullptr;
            g_variant_get(parameters, "(b&s)", &ok, &reason);
            self->response = ok != FALSE;
            // A null value replies with an empty tuple, which fits because the method has no out
            // arguments. Without a reply the caller would wait until its timeout.
            g_dbus_method_invocation_return_value(invocation, nullptr);
          } else if (name == "IsInhibited") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
          } else if (name == "Inhibit") {
            // Every inhibitor gets the same cookie, 1, since nothing here keeps track of them.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
          } else {
            // UnregisterClient and Uninhibit end here; neither returns anything, so an empty reply
            // is enough.
            g_dbus_method_invocation_return_value(invocation, nullptr);
          }
        },
        nullptr, nullptr, {}};
    manager_object = g_dbus_connection_register_object(bus, "/org/gnome/SessionManager", manager_info->interfaces[0],
                                                       &vtable, this, nullptr, nullptr);
    client_object =
        g_dbus_connection_register_object(bus, kClientPath, client_info->interfaces[0], &vtable, this, nullptr, nullptr);
    // The name is claimed last, so a program that sees it on the bus finds both objects already in
    // place.
    owner = g_bus_own_name_on_connection(bus, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                         nullptr, nullptr, nullptr);
  }

  void stop(GDBusConnection* bus) {
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(bus, manager_object);
    g_dbus_connection_unregister_object(bus, client_object);
    // The parsed descriptions are released only after the objects built from them are
    // unregistered.
    g_dbus_node_info_unref(manager_info);
    g_dbus_node_info_unref(client_info);
  }
};

// Gives the first session.json below the config folder that holds valid JSON. Parsing runs without
// exceptions, so an empty or broken file is passed over, and a missing folder ends the loop at
// once and gives nullopt.
std::optional<nlohmann::json> saved_session() {
  std::error_code ec;
  const auto config = std::filesystem::path(g_get_user_config_dir());
  for (auto it = std::filesystem::recursive_directory_iterator(config, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() != "session.json") continue;
    std::ifstream in(it->path());
    std::stringstream text;
    text << in.rdbuf();
    auto value = nlohmann::json::parse(text.str(), nullptr, false);
    if (!value.is_discarded()) return value;
  }
  return std::nullopt;
}

void remove_saved_sessions() {
  std::error_code ec;
  const auto config = std::filesystem::path(g_get_user_config_dir());
  // Paths are gathered first and removed afterwards, so the tree does not change under the
  // iterator walking it.
  std::vector<std::filesystem::path> found;
  for (auto it = std::filesystem::recursive_directory_iterator(config, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == "session.json") found.push_back(it->path());
  for (const auto& path : found) std::filesystem::remove(path, ec);
}

TEST(SessionManager, TheEndOfSessionQuerySavesTheOpenWindowsAndAnswersYes) {
  GDBusConnection* bus = twtest::bus();
  Manager manager;
  manager.start(bus);
  ASSERT_TRUE(twtest::wait_for_owner("org.gnome.SessionManager"));
  // Any session file found at the end must then come from this run.
  remove_saved_sessions();
  // Only a user who keeps the session gets one saved; the other tests' settings come back after.
  const auto settings = std::filesystem::path(g_get_user_config_dir()) / "orvalend" / "settings.json";
  std::filesystem::create_directories(settings.parent_path());
  std::optional<std::string> earlier;
  // Used as it is when the settings file is missing or does not hold a JSON object; otherwise the
  // existing settings are kept and only one preference changes.
  nlohmann::json patched = {{"version", 2}};
  if (std::ifstream in(settings); in) {
    std::stringstream text;
    text << in.rdbuf();
    // The exact text is kept, not the parsed value, so the file can be restored byte for byte.
    earlier = text.str();
    if (auto value = nlohmann::json::parse(*earlier, nullptr, false); value.is_object()) patched = value;
  }
  // Indexing creates "preferences" when it is absent.
  patched["preferences"]["restoreSession"] = true;
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // the program starts.
  std::ofstream(settings, std::ios::trunc) << patched.dump();
  std::filesystem::permissions(settings, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The distinctive folder name is what the test looks for later, in the window title and in the
  // saved session.
  const auto folder = std::filesystem::path(g_get_tmp_dir()) / "tw-session-end";
  std::filesystem::create_directories(folder);
  twtest::Running primary({folder.string()});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
  // Without the registered name there would be no address to send the query to.
  ASSERT_TRUE(twtest::wait_until([&] { return !manager.client_sender.empty(); }, 15000));
  EXPECT_EQ(manager.registered_app, "io.orvalend.Development");
  // The folder is asked about before the window shows it: wait for the window's title.
  if (tw::testing::have_xdotool()) {
    // The search exits with status 0 once a window title contains the folder's name.
    const std::string search = "xdotool search --name " + folder.filename().string();
    ASSERT_TRUE(twtest::wait_until([&] {
      int status = -1;
      return g_spawn_command_line_sync(search.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
    }, 15000));
  }

  // Sent to the one registered client, from the object path that RegisterClient handed out.
  g_dbus_connection_emit_signal(bus, manager.client_sender.c_str(), kClientPath,
                                "org.gnome.SessionManager.ClientPrivate", "QueryEndSession", g_variant_new("(u)", 0u),
                                nullptr);
  ASSERT_TRUE(twtest::wait_until([&] { return manager.response.has_value(); }, 15000));
  EXPECT_TRUE(*manager.response);

  // The answer comes after the save: the open window and its folder are in the session file.
  auto session = saved_session();
  ASSERT_TRUE(session.has_value());
  // The whole document is searched as text, so the check does not depend on which key holds the
  // folder.
  EXPECT_NE(session->dump().find(folder.filename().string()), std::string::npos) << session->dump();
  // Started with a folder and no window running, the program shows it in the window's one tab.
  ASSERT_TRUE(session->contains("tabs") && (*session)["tabs"].is_array()) << session->dump();
  EXPECT_EQ((*session)["tabs"].size(), 1u) << session->dump();

  auto quit = twtest::run({"--quit"});
  EXPECT_EQ(quit.exit_code, 0) << quit.err;
  EXPECT_EQ(primary.wait(), 0);
  manager.stop(bus);
  // With no earlier file, the one written here is deleted, so the next test finds the folder as it
  // was.
  if (earlier) std::ofstream(settings, std::ios::trunc) << *earlier;
  else std::filesystem::remove(settings);
  remove_saved_sessions();
}

}  // namespace
