#include "tw-app/application/running_instance.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <format>
#include <nlohmann/json.hpp>
#include <thread>

#include "tw-core/archive/object_path.hpp"
#include "tw-core/base/session_bus.hpp"
#include "tw-core/i18n/catalogue.hpp"

#ifndef TW_VERSION
#define TW_VERSION "2.1.3"
#endif

namespace tw {

namespace {

constexpr const char* kProtocol = "1";

RunningInstanceError other_error(GError* error) {
  RunningInstanceError result{RunningInstanceError::Kind::Other, error ? error->message : "D-Bus failure"};
  if (error) g_error_free(error);
  return result;
}

// A digest of the executable's file identity (device, inode, size, change time): cheap at
// every start, and different for every build installed over the old one.
std::string executable_digest() {
  GStatBuf st;
  if (g_stat("/proc/self/exe", &st) != 0) return "unknown";
  std::string key = std::format("{}:{}:{}:{}.{}", static_cast<unsigned long long>(st.st_dev),
                                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                                static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), static_cast<gssize>(key.size()));
  std::string result(digest);
  g_free(digest);
  return result;
}

}  // namespace

std::string RunningInstanceError::message() const {
  switch (kind) {
    case Kind::DifferentBuildRunning:
      return translate(
          "A different or older Tidewell process is running. Finish file operations and run "
          "tidewell --restart.");
    case Kind::StillRunning:
      return translate(
          "Tidewell is still running. Finish or cancel active file operations, then run tidewell "
          "--restart again. No process was killed.");
    case Kind::StartedDuringRestart:
      return translate(
          "Another Tidewell process started during restart. No process was killed. Retry after "
          "closing it.");
    case Kind::Other:
      return other;
  }
  return other;
}

const BuildIdentity& build_identity() {
  static const BuildIdentity identity{
      std::format("tidewell {} exe:{} protocol:{}", TW_VERSION, executable_digest(), kProtocol),
#ifdef TW_BUILD_TEXT
      TW_BUILD_TEXT,
#else
      "",
#endif
  };
  return identity;
}

std::expected<RunningInstance, RunningInstanceError> RunningInstance::connect(
    const std::string& application_id) {
  GError* error = nullptr;
  GDBusConnection* connection = keep_session_bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (connection == nullptr) return std::unexpected(other_error(error));
  RunningInstance instance;
  instance.connection_ = adopt(connection);
  instance.application_id_ = application_id;
  return instance;
}

std::expected<std::optional<std::string>, RunningInstanceError> RunningInstance::name_owner() const {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetNameOwner", g_variant_new("(s)", application_id_.c_str()), G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
  if (reply == nullptr) {
    GLibPtr<char> remote{error ? g_dbus_error_get_remote_error(error) : nullptr};
    if (remote && std::string_view(remote.get()) == "org.freedesktop.DBus.Error.NameHasNoOwner") {
      g_error_free(error);
      return std::optional<std::string>{};
    }
    return std::unexpected(other_error(error));
  }
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string result(owner);
  g_variant_unref(reply);
  return std::optional<std::string>{result};
}

std::expected<std::string, RunningInstanceError> RunningInstance::runtime_info(
    const std::string& owner) const {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_.get(), owner.c_str(), application_object_path(application_id_).c_str(), "org.gtk.Actions", "Describe",
      g_variant_new("(s)", "runtime-info"), G_VARIANT_TYPE("((bgav))"), G_DBUS_CALL_FLAGS_NONE,
      static_cast<int>(identity_wait.count()), nullptr, &error);
  if (reply == nullptr) return std::unexpected(other_error(error));
  gboolean enabled = FALSE;
  const char* signature = nullptr;
  GVariantIter* state = nullptr;
  g_variant_get(reply, "((b&gav))", &enabled, &signature, &state);
  std::string text;
  GVariant* value = nullptr;
  if (g_variant_iter_next(state, "v", &value)) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
  }
  g_variant_iter_free(state);
  g_variant_unref(reply);
  return text;
}

std::expected<QuitOutcome, RunningInstanceError> RunningInstance::quit_and_wait(
    const std::string& owner) const {
  GError* error = nullptr;
  GVariantBuilder params;
  g_variant_builder_init(&params, G_VARIANT_TYPE("av"));
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
  GVariant* reply = g_dbus_connection_call_sync(
      connection_.get(), owner.c_str(), application_object_path(application_id_).c_str(), "org.gtk.Actions", "Activate",
      g_variant_new("(sava{sv})", "quit", &params, &platform), nullptr, G_DBUS_CALL_FLAGS_NONE,
      3000, nullptr, &error);
  if (reply == nullptr) return std::unexpected(other_error(error));
  g_variant_unref(reply);
  auto deadline = std::chrono::steady_clock::now() + quit_wait;
  while (true) {
    auto now_owner = name_owner();
    if (!now_owner) return std::unexpected(now_owner.error());
    if (!now_owner->has_value()) return QuitOutcome::Gone;
    if (**now_owner != owner) return QuitOutcome::StartedDuringRestart;
    if (std::chrono::steady_clock::now() >= deadline) return QuitOutcome::StillRunning;
    std::this_thread::sleep_for(poll_interval);
  }
}

std::expected<void, RunningInstanceError> RunningInstance::restart_guard(
    const std::string& own_identity, bool restart, bool not_service) const {
  auto owner = name_owner();
  if (!owner) return std::unexpected(owner.error());
  if (!owner->has_value()) return {};
  if (!restart) {
    auto running = runtime_info(**owner);
    if (running && *running == own_identity) return {};
    // A D-Bus activated service start is never refused: the bus waits for an answer.
    if (!not_service) return {};
    return std::unexpected(RunningInstanceError{RunningInstanceError::Kind::DifferentBuildRunning, {}});
  }
  auto outcome = quit_and_wait(**owner);
  if (!outcome) return std::unexpected(outcome.error());
  switch (*outcome) {
    case QuitOutcome::Gone:
      return {};
    case QuitOutcome::StillRunning:
      return std::unexpected(RunningInstanceError{RunningInstanceError::Kind::StillRunning, {}});
    case QuitOutcome::StartedDuringRestart:
      return std::unexpected(
          RunningInstanceError{RunningInstanceError::Kind::StartedDuringRestart, {}});
  }
  return {};
}

std::string diagnosis_report(const RunningInstance* instance) {
  nlohmann::ordered_json report;
  const BuildIdentity& own = build_identity();
  report["installed"] = own.identity;
  report["running"] = nullptr;
  report["legacyProcess"] = false;
  report["matches"] = false;
  report["owner"] = nullptr;
  if (instance != nullptr) {
    if (auto owner = instance->name_owner(); owner && owner->has_value()) {
      report["owner"] = **owner;
      if (auto running = instance->runtime_info(**owner)) {
        report["running"] = *running;
        report["matches"] = *running == own.identity;
      } else {
        report["legacyProcess"] = true;
      }
    }
  }
  report["associations"] = nlohmann::ordered_json::object();
  report["showInFolder"] = nullptr;
  return report.dump();
}

void add_runtime_info_action(GApplication* application) {
  GSimpleAction* action = g_simple_action_new_stateful(
      "runtime-info", nullptr, g_variant_new_string(build_identity().identity.c_str()));
  // The state is read by other instances only; nobody may change it.
  g_simple_action_set_enabled(action, TRUE);
  g_signal_connect(action, "change-state", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer) {}),
                   nullptr);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
  g_object_unref(action);
}

}  // namespace tw
