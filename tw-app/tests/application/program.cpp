#include "program.hpp"

#include "tw-app/tests/support/answered_profile.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

namespace twtest {

std::string program() {
  const char* path = std::getenv("TW_PROGRAM");
  return path != nullptr ? path : "tidewell";
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  return true;
}

namespace {

class AnsweredProfile : public ::testing::Environment {
 public:
  void SetUp() override { tw::test::answer_default_prompt(); }
};
[[maybe_unused]] auto* const kAnsweredProfile = ::testing::AddGlobalTestEnvironment(new AnsweredProfile);

GSubprocessLauncher* launcher_for(const std::map<std::string, std::string>& env, const std::string& cwd) {
  GSubprocessLauncher* launcher =
      g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
  for (const auto& [key, value] : env) {
    if (value == "<unset>") g_subprocess_launcher_unsetenv(launcher, key.c_str());
    else g_subprocess_launcher_setenv(launcher, key.c_str(), value.c_str(), TRUE);
  }
  if (!cwd.empty()) g_subprocess_launcher_set_cwd(launcher, cwd.c_str());
  return launcher;
}

std::vector<const char*> argv_of(const std::vector<std::string>& args) {
  static std::string prog;
  prog = program();
  std::vector<const char*> argv{prog.c_str()};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return argv;
}
}  // namespace

RunResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int timeout_ms,
              const std::string& cwd) {
  GSubprocessLauncher* launcher = launcher_for(env, cwd);
  auto argv = argv_of(args);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  RunResult result;
  if (process == nullptr) {
    result.err = error->message;
    g_error_free(error);
    return result;
  }
  struct State {
    bool done = false;
    GBytes* out = nullptr;
    GBytes* err = nullptr;
  } state;
  g_subprocess_communicate_async(
      process, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        auto* s = static_cast<State*>(data);
        g_subprocess_communicate_finish(G_SUBPROCESS(source), res, &s->out, &s->err, nullptr);
        s->done = true;
      },
      &state);
  if (!wait_until([&] { return state.done; }, timeout_ms)) {
    g_subprocess_force_exit(process);
    wait_until([&] { return state.done; }, 5000);
  }
  g_subprocess_wait(process, nullptr, nullptr);
  if (g_subprocess_get_if_exited(process)) result.exit_code = g_subprocess_get_exit_status(process);
  else result.signalled = true;
  auto text = [](GBytes* bytes) {
    if (bytes == nullptr) return std::string();
    gsize n = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
    std::string s(data != nullptr ? data : "", n);
    g_bytes_unref(bytes);
    return s;
  };
  result.out = text(state.out);
  result.err = text(state.err);
  g_object_unref(process);
  return result;
}

Running::Running(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::string& stderr_path) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(GSubprocessFlags(
      G_SUBPROCESS_FLAGS_STDOUT_SILENCE | (stderr_path.empty() ? G_SUBPROCESS_FLAGS_STDERR_SILENCE : 0)));
  if (!stderr_path.empty()) g_subprocess_launcher_set_stderr_file_path(launcher, stderr_path.c_str());
  for (const auto& [key, value] : env) {
    if (value == "<unset>") g_subprocess_launcher_unsetenv(launcher, key.c_str());
    else g_subprocess_launcher_setenv(launcher, key.c_str(), value.c_str(), TRUE);
  }
  auto argv = argv_of(args);
  process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), nullptr);
  g_object_unref(launcher);
}

Running::~Running() {
  if (process_ == nullptr) return;
  if (!done_) {
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
  }
  g_object_unref(process_);
}

int Running::wait(int timeout_ms) {
  if (process_ == nullptr) return -1;
  bool finished = false;
  g_subprocess_wait_async(
      process_, nullptr, +[](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &finished);
  if (!wait_until([&] { return finished; }, timeout_ms)) return -1;
  done_ = true;
  if (!g_subprocess_get_if_exited(process_)) return -1;
  return g_subprocess_get_exit_status(process_);
}

GDBusConnection* bus() {
  static GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return connection;
}

std::optional<std::string> name_owner(const std::string& name) {
  GVariant* reply = g_dbus_connection_call_sync(bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name.c_str()),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string result(owner);
  g_variant_unref(reply);
  return result;
}

std::vector<ShownNode> shown_nodes(const Running& program) {
  const std::string script = std::string(std::getenv("TW_SOURCE_ROOT")) + "/tw-app/tests/application/atspi_shown.py";
  const char* pid = g_subprocess_get_identifier(program.process());
  if (pid == nullptr) return {};
  RunResult read;
  {
    // The reader runs beside the program: only its own output matters here.
    GSubprocessLauncher* launcher = launcher_for({}, {});
    const char* argv[] = {"python3", script.c_str(), pid, nullptr};
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
    g_object_unref(launcher);
    if (process == nullptr) return {};
    GBytes* out = nullptr;
    bool done = false;
    g_subprocess_communicate_async(
        process, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
          auto* state = static_cast<std::pair<bool*, GBytes**>*>(data);
          g_subprocess_communicate_finish(G_SUBPROCESS(source), res, state->second, nullptr, nullptr);
          *state->first = true;
          delete state;
        },
        new std::pair<bool*, GBytes**>(&done, &out));
    if (!wait_until([&] { return done; }, 60000)) {
      g_subprocess_force_exit(process);
      wait_until([&] { return done; }, 5000);
    }
    if (out != nullptr) {
      gsize n = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(out, &n));
      read.out.assign(data != nullptr ? data : "", n);
      g_bytes_unref(out);
    }
    g_object_unref(process);
  }
  std::vector<ShownNode> nodes;
  std::istringstream lines(read.out);
  for (std::string line; std::getline(lines, line);) {
    ShownNode node;
    std::istringstream fields(line);
    std::getline(fields, node.window, '\t');
    std::getline(fields, node.role, '\t');
    std::getline(fields, node.name, '\t');
    std::string focused;
    std::getline(fields, focused, '\t');
    node.focused = focused == "focused";
    std::getline(fields, node.within);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

bool shows(const std::vector<ShownNode>& nodes, const std::string& window, const std::string& role,
           const std::string& name) {
  for (const ShownNode& node : nodes)
    if (node.window.find(window) != std::string::npos && (role.empty() || node.role == role) && node.name == name)
      return true;
  return false;
}

bool wait_for_owner(const std::string& name, int timeout_ms) {
  return wait_until([&] { return name_owner(name).has_value(); }, timeout_ms);
}

int exported_windows() {
  GVariant* reply = g_dbus_connection_call_sync(
      bus(), "io.orvalend.Development", "/io/orvalend/Development/window", "org.freedesktop.DBus.Introspectable",
      "Introspect", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  if (reply == nullptr) return -1;
  const char* xml = nullptr;
  g_variant_get(reply, "(&s)", &xml);
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
  int count = 0;
  if (info != nullptr) {
    for (GDBusNodeInfo** node = info->nodes; node != nullptr && *node != nullptr; ++node) ++count;
    g_dbus_node_info_unref(info);
  }
  g_variant_unref(reply);
  return count;
}

std::string tmp_path(const std::string& name) { return std::string(g_get_tmp_dir()) + "/" + name; }

}  // namespace twtest
