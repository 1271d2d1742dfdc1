/*
 * Finds the process that owns the application id on the session bus, compares the identity it
 * publishes with this program's, and then leaves it running, asks it to quit or reports on it. A
 * lookup yields the owner's unique bus name, and the later calls go to that name, so identity and
 * quit request concern one process even if the id changes hands. start_handover first compares
 * executable stamps, which is cheap, and otherwise leaves the decision to
 * hand_over_to_running_instance, which may go on to quit_running_instance. The runtime-info action
 * is the answering side: its JSON state is what the probes read.
 */
#include "tw-app/application/running_instance.hpp"

#include "tw-core/update/diagnosis.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "tw-app/update/launch_guard.hpp"
#include "tw-core/archive/object_path.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-core/base/session_bus.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/file_manager_owner.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace tw {

namespace {

// Bounds one call, not a whole wait: the polling loops look at their deadline between calls, so a
// silent peer can stretch them by up to this much per call.
constexpr int kCallTimeoutMs = 3000;

// The text of a Describe reply's state: a string, object path or signature first element.
std::optional<std::string> variant_inner_string(GVariant* reply) {
  // A failed call arrives here as null. The type has to be checked before the children are taken,
  // since the code below relies on the third member being an array of variants.
  if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE("((bgav))"))) return std::nullopt;
  GVariant* description = g_variant_get_child_value(reply, 0);
  GVariant* states = g_variant_get_child_value(description, 2);
  std::optional<std::string> text;
  // The array is empty for an action without state; otherwise its one element is the state, boxed
  // in a variant.
  if (g_variant_n_children(states) > 0) {
    GVariant* boxed = g_variant_get_child_value(states, 0);
    GVariant* state = g_variant_get_variant(boxed);
    // g_variant_get_string accepts just these three types.
    if (g_variant_is_of_type(state, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(state, G_VARIANT_TYPE_OBJECT_PATH) ||
        g_variant_is_of_type(state, G_VARIANT_TYPE_SIGNATURE)) {
      text = g_variant_get_string(state, nullptr);
    }
    // Each child taken above is a reference of its own. The text was copied into the std::string,
    // so it outlives them.
    g_variant_unref(state);
    g_variant_unref(boxed);
  }
  g_variant_unref(states);
  g_variant_unref(description);
  return text;
}

// Errors are dropped on purpose of the return type: an owner that left, timed out or has no such
// action gives nullopt, which callers treat as an unknown build. NO_AUTO_START keeps a mere
// question from launching a process.
std::optional<std::string> runtime_info_text(const InstanceProbeContext& context, const std::string& owner) {
  GVariant* reply = g_dbus_connection_call_sync(context.connection.get(), owner.c_str(), context.object_path.c_str(),
                                                "org.gtk.Actions", "Describe", g_variant_new("(s)", "runtime-info"),
                                                nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
                                                nullptr);
  auto text = variant_inner_string(reply);
  if (reply != nullptr) g_variant_unref(reply);
  return text;
}

// All three must match exactly. A build still empty on one side only, such as "" against a
// finished digest, counts as different.
bool same_build(const RuntimeIdentity& a, const RuntimeIdentity& b) {
  return a.version == b.version && a.build == b.build && a.protocol == b.protocol;
}

}  // namespace

// The message is copied into the result before the error is freed, so the caller must not touch
// the error afterwards. Null is accepted and gives a generic text.
HandoverError HandoverError::bus(GError* error) {
  HandoverError result{Kind::Bus, error != nullptr ? error->message : "D-Bus failure"};
  if (error != nullptr) g_error_free(error);
  return result;
}

std::string HandoverError::message() const {
  switch (kind) {
    case Kind::Declined:
      return translate(
          "A different or older Tidewell process is running. Finish file operations and run "
          "tidewell --restart.");
    case Kind::StillRunning:
      return translate(
          "Tidewell is still running. Finish or cancel active file operations, then run tidewell "
          "--restart again. No process was killed.");
    case Kind::Replaced:
      return translate(
          "Another Tidewell process started during restart. No process was killed. Retry after "
          "closing it.");
    case Kind::Bus:
      return bus_error;
  }
  return bus_error;
}

std::expected<InstanceProbeContext, HandoverError> InstanceProbeContext::connect(const std::string& app_id) {
  GError* error = nullptr;
  GDBusConnection* connection = keep_session_bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  // On failure the error goes to HandoverError::bus, which frees it.
  if (connection == nullptr) return std::unexpected(HandoverError::bus(error));
  InstanceProbeContext context;
  context.app_id = app_id;
  context.object_path = application_object_path(app_id);
  context.connection = adopt(connection);
  return context;
}

// On Linux /proc/self/exe refers to the file this process was started from, even when an update
// has since put another file at the same path. A failure to stamp becomes nullopt, and the reason
// is dropped.
std::optional<std::string> running_executable_stamp() {
  auto stamp = executable_stamp("/proc/self/exe");
  if (!stamp) return std::nullopt;
  return std::move(*stamp);
}

RuntimeIdentity own_runtime_identity() {
  const Version version = builtin_version();
  auto identity = RuntimeIdentity::current(version);
  return identity ? *identity : RuntimeIdentity::without_build(version);
}

// Three outcomes have to be kept apart: a unique name, an empty optional when nobody owns the id,
// and an error when the bus could not tell.
std::expected<std::optional<std::string>, HandoverError> running_instance_owner(const InstanceProbeContext& context) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      context.connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetNameOwner", g_variant_new("(s)", context.app_id.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kCallTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    // The bus reports a free name as an error, so this one remote error is turned into a normal
    // answer. A timeout or lost connection stays an error and is not mistaken for "nothing is
    // running".
    GLibPtr<char> remote{error ? g_dbus_error_get_remote_error(error) : nullptr};
    if (remote && std::string_view(remote.get()) == "org.freedesktop.DBus.Error.NameHasNoOwner") {
      g_error_free(error);
      return std::optional<std::string>{};
    }
    return std::unexpected(HandoverError::bus(error));
  }
  std::optional<std::string> owner;
  if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) {
    const char* name = nullptr;
    // "&s" borrows the text from the reply, so it is copied into owner before the reply is
    // released.
    g_variant_get(reply, "(&s)", &name);
    owner = name;
  }
  g_variant_unref(reply);
  return owner;
}

std::optional<RuntimeIdentity> describe_running_instance(const InstanceProbeContext& context,
                                                         const std::string& owner) {
  auto text = runtime_info_text(context, owner);
  if (!text) return std::nullopt;
  return RuntimeIdentity::from_json(*text);
}

// Reads the same action state as describe_running_instance, but takes only the executable stamp,
// which register_runtime_info_action publishes from the start, before any build is known.
std::optional<std::string> running_instance_executable(const InstanceProbeContext& context,
                                                       const std::string& owner) {
  auto text = runtime_info_text(context, owner);
  if (!text) return std::nullopt;
  return runtime_info_executable(*text);
}

std::expected<InstanceProbe, HandoverError> probe_running_instance(const InstanceProbeContext& context,
                                                                   const RuntimeIdentity& own) {
  auto owner = running_instance_owner(context);
  if (!owner) return std::unexpected(owner.error());
  // Failing to find the owner is an error, while failing to describe it just leaves running empty:
  // an owner with no readable identity is still an owner to deal with.
  InstanceProbe probe{own, *owner, std::nullopt};
  if (probe.owner) probe.running = describe_running_instance(context, *probe.owner);
  return probe;
}

// Success means that no instance runs, that the same build runs, or that the old one has left. In
// the last case the returned probe still names the departed owner, as it was taken before the
// quit.
std::expected<InstanceProbe, HandoverError> hand_over_to_running_instance(const InstanceProbeContext& context,
                                                                          const RuntimeIdentity& own, bool force,
                                                                          const RestartQuestion& question) {
  // Set before the first probe, so that probe's own time counts too. With the default 1500 ms
  // limit and 80 ms interval there are at most 19 further probes, fewer when calls are slow.
  const auto deadline = std::chrono::steady_clock::now() + context.settle_limit;
  auto probe = probe_running_instance(context, own);
  if (!probe) return probe;
  // A running instance publishes its build once its worker has hashed the executable.
  while (probe->running && probe->running->build.empty() && std::chrono::steady_clock::now() < deadline) {
    // Only an identity with an empty build is waited for. An owner that publishes none, or that
    // leaves meanwhile, ends the loop at once.
    std::this_thread::sleep_for(context.poll_interval);
    probe = probe_running_instance(context, own);
    if (!probe) return probe;
  }
  if (!probe->owner) return probe;
  // With force neither the comparison nor the question happens, so even an identical build is
  // asked to quit.
  if (!force) {
    if (probe->running && same_build(*probe->running, own)) return probe;
    // An empty question counts as a refusal; start_handover relies on this for service starts.
    if (!question || !question(*probe)) return std::unexpected(HandoverError{HandoverError::Kind::Declined, {}});
  }
  if (auto quit = quit_running_instance(context, *probe->owner); !quit) return std::unexpected(quit.error());
  return probe;
}

std::expected<void, HandoverError> start_handover(const InstanceProbeContext& context, bool restart, bool service,
                                                  const RestartQuestion& question) {
  auto owner = running_instance_owner(context);
  if (!owner) return std::unexpected(owner.error());
  // Nobody to hand over to, so the executable is not hashed at all on this path.
  if (!*owner) return {};
  if (!restart) {
    // The same file runs: no digest to take or wait for.
    auto running = running_instance_executable(context, **owner);
    auto own = running_executable_stamp();
    // Both stamps must exist. If either is missing, the slower comparison of builds decides
    // instead.
    if (running && own && *running == *own) return {};
  }
  // own_runtime_identity is called only here, after the shortcut has failed.
  auto handed = hand_over_to_running_instance(context, own_runtime_identity(), restart,
                                              service ? RestartQuestion{} : question);
  if (!handed) return std::unexpected(handed.error());
  return {};
}

std::expected<void, HandoverError> request_instance_quit(const InstanceProbeContext& context,
                                                         const std::string& owner) {
  GError* error = nullptr;
  GVariantBuilder params;
  // "quit" takes no parameter, so both the parameter array and the platform data are sent empty.
  // g_variant_new consumes the two builders, which therefore need no clearing.
  g_variant_builder_init(&params, G_VARIANT_TYPE("av"));
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
  GVariant* reply = g_dbus_connection_call_sync(
      context.connection.get(), owner.c_str(), context.object_path.c_str(), "org.gtk.Actions", "Activate",
      g_variant_new("(sava{sv})", "quit", &params, &platform), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kCallTimeoutMs, nullptr, &error);
  if (reply == nullptr) return std::unexpected(HandoverError::bus(error));
  // A reply shows only that the call was answered, not that the process has left;
  // quit_running_instance watches the name for that.
  g_variant_unref(reply);
  return {};
}

std::expected<void, HandoverError> quit_running_instance(const InstanceProbeContext& context,
                                                         const std::string& owner) {
  if (auto asked = request_instance_quit(context, owner); !asked) {
    // The instance may have gone while answering; only an owner that stays makes it a failure.
    auto now_owner = running_instance_owner(context);
    if (!now_owner) return std::unexpected(now_owner.error());
    // If the owner is gone or has changed, the failed call no longer matters, and the loop below
    // sorts the case into success or Replaced.
    if (*now_owner == owner) return std::unexpected(asked.error());
  }
  // Starts after the request, so the time spent on that call does not shorten the wait.
  const auto deadline = std::chrono::steady_clock::now() + context.quit_limit;
  while (true) {
    auto now_owner = running_instance_owner(context);
    if (!now_owner) return std::unexpected(now_owner.error());
    if (!*now_owner) return {};
    // Unique names are not reused while the bus lives, so a change from ":1.42" to ":1.57" means
    // another connection has taken the id. Waiting on would then be for the wrong process.
    if (**now_owner != owner) return std::unexpected(HandoverError{HandoverError::Kind::Replaced, {}});
    // Checked after the ownership tests, so an instance that leaves during the last sleep still
    // counts as gone.
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(HandoverError{HandoverError::Kind::StillRunning, {}});
    }
    std::this_thread::sleep_for(context.poll_interval);
  }
}

bool ask_restart_running_instance(const InstanceProbe& probe) {
  if (!gtk_init_check()) return false;
  const std::string running = probe.running ? probe.running->version : translate("an older release");
  const std::string installed = builtin_version().text();
  // The text is passed through "%s" so that a percent sign in a translation is not read as a
  // format directive.
  GtkAlertDialog* dialog = gtk_alert_dialog_new("%s", translate("Restart Tidewell to finish updating").c_str());
  // The running_version slot receives the installed version, and running receives that of the
  // other process. Translations have to keep both names.
  const std::string detail = translate_format(
      "The installed version is {running_version}; the existing background process is {running}. A restart closes "
      "existing windows. File operations must finish first; they will not be force-stopped.",
      {{"running_version", installed}, {"running", running}});
  gtk_alert_dialog_set_detail(dialog, detail.c_str());
  const std::string not_now = translate("Not now");
  const std::string restart = translate("Restart Tidewell");
  const char* buttons[] = {not_now.c_str(), restart.c_str(), nullptr};
  gtk_alert_dialog_set_buttons(dialog, buttons);
  // The indexes follow the buttons array: 0 is "Not now" and 1 is the restart, so dismissing the
  // dialog refuses.
  gtk_alert_dialog_set_cancel_button(dialog, 0);
  gtk_alert_dialog_set_default_button(dialog, 1);
  gtk_alert_dialog_set_modal(dialog, TRUE);
  // Lives on this stack frame while the callback writes to it, so the function must not return
  // before done is set.
  struct Wait {
    bool done = false;
    int choice = -1;
  } wait;
  GMainContext* context = g_main_context_default();
  // The dialog's result is delivered to the thread-default context. Pushing the default one makes
  // it the context the loop below turns; the pop has to match.
  g_main_context_push_thread_default(context);
  gtk_alert_dialog_choose(
      dialog, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        w->choice = gtk_alert_dialog_choose_finish(GTK_ALERT_DIALOG(source), result, nullptr);
        w->done = true;
      },
      &wait);
  while (!wait.done) g_main_context_iteration(context, TRUE);
  g_main_context_pop_thread_default(context);
  g_object_unref(dialog);
  // Both 0 and the initial -1 mean no; just the explicit restart button agrees.
  return wait.choice == 1;
}

void register_runtime_info_action(GApplication* application) {
  const Version version = builtin_version();
  std::optional<std::string> stamp = running_executable_stamp();
  // The stamp is already in the first state, so start_handover in another process can recognise
  // the same file before hashing ends. This must precede the move of stamp below.
  const std::string initial = RuntimeIdentity::without_build(version).to_json(stamp);
  GSimpleAction* action = g_simple_action_new_stateful("runtime-info", nullptr, g_variant_new_string(initial.c_str()));
  // The state is for other instances to read; nobody may change it over the bus.
  g_signal_connect(action, "change-state", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer) {}), nullptr);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
  publish_runtime_identity(version, std::move(stamp), action);
  // The action map holds its own reference, so the action lives on after this one is dropped.
  g_object_unref(action);
}

namespace {

// Blocking, for the command line: who owns FileManager1, asked on the command's own connection
// in a nested turn of the default main context. Each bus question waits at most a second.
FileManagerOwner file_manager_owner_for_diagnosis(GDBusConnection* connection) {
  std::optional<FileManagerOwner> answer;
  // The callback writes to a local by reference, so the loop below must run until it has answered.
  // An answer given straight away skips the loop.
  lookup_file_manager_owner(connection, false, [&answer](FileManagerOwner found) { answer = std::move(found); });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  return std::move(*answer);
}

std::optional<std::uint32_t> bus_peer_process(GDBusConnection* connection, const std::string& name) {
  // The expected reply type makes a reply of another shape fail as null, so the unpacking below
  // can rely on "(u)".
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return pid != 0 ? std::optional<std::uint32_t>(pid) : std::nullopt;
}

}  // namespace

// A null context skips every bus question; the report then holds just this program's identity and
// the integration settings.
std::string diagnosis_report(const InstanceProbeContext* context) {
  const RuntimeIdentity own = own_runtime_identity();
  std::optional<std::string> owner;
  std::optional<RuntimeIdentity> running;
  ShowInFolderReport show;
  if (context != nullptr) {
    // A failed probe is not reported as an error: owner and running simply stay empty.
    if (auto probe = probe_running_instance(*context, own); probe && probe->owner) {
      owner = *probe->owner;
      running = probe->running;
    }
    // The program serves FileManager1 on a connection of its own: its owner is the program when
    // both names belong to one process.
    FileManagerOwner served = file_manager_owner_for_diagnosis(context->connection.get());
    if (served.owner) {
      show.owner = *served.owner;
      if (owner) {
        const auto ours = bus_peer_process(context->connection.get(), *owner);
        // The test of ours matters because two empty optionals compare equal: without it, two
        // failed process lookups would pass for one shared process.
        show.owned_by_tidewell = *owner == *served.owner ||
                                 (ours && ours == bus_peer_process(context->connection.get(), *served.owner));
      }
      // Falls back from the program's own name to the process name, and to the unique bus name
      // when that is empty.
      show.owner_label = show.owned_by_tidewell        ? "Tidewell"
                         : !served.process_name.empty() ? served.process_name
                                                         : *served.owner;
    }
  }
  const std::filesystem::path settings = app_config_dir();
  const bool sandboxed = running_in_flatpak();
  // Taken from the installed registration, not from the bus, so it can be true while nobody owns
  // FileManager1.
  show.enabled = reveal_is_installed(RevealRegistration::for_session(settings, sandboxed));
  AssociationReport associations =
      association_report(collect_integration_status(settings / kPreviousDefaultsFile, sandboxed));
  return write_integration_report(
      build_integration_report(own, std::move(owner), std::move(running), std::move(associations), show));
}

}  // namespace tw
