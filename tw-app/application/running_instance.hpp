// Talking to the running primary instance over the session bus before GTK starts: who owns
// the application id, which build it is, asking the user before replacing another build, and
// asking it to quit; and starting the program again after an update.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/update/identity.hpp"

namespace tw {

inline constexpr const char* kApplicationId = "io.orvalend.Development";

struct HandoverError {
  // Declined: another build runs and was not replaced. StillRunning: it was asked to quit and
  // still owns the name. Replaced: another process took the name meanwhile. Bus: a call failed.
  enum class Kind { Declined, StillRunning, Replaced, Bus } kind;
  std::string bus_error;  // the GError's message, for Bus
  [[nodiscard]] static HandoverError bus(GError* error);  // takes the error
  [[nodiscard]] std::string message() const;
};

struct InstanceProbeContext {
  std::string app_id;
  std::string object_path;
  Ref<GDBusConnection> connection;
  std::chrono::milliseconds quit_limit{6000};
  std::chrono::milliseconds settle_limit{1500};
  std::chrono::milliseconds poll_interval{80};

  [[nodiscard]] static std::expected<InstanceProbeContext, HandoverError> connect(
      const std::string& app_id = kApplicationId);
};

// One look at the bus.
struct InstanceProbe {
  RuntimeIdentity own;
  std::optional<std::string> owner;         // the unique name owning the id
  std::optional<RuntimeIdentity> running;  // what the owner publishes, when it is an identity
};

// The stamp of the running executable: equal ones name the very same file (which carries its
// modules' digests), so no digest need be taken.
[[nodiscard]] std::optional<std::string> running_executable_stamp();
// The program's own identity, with an empty build when the executable could not be hashed.
[[nodiscard]] RuntimeIdentity own_runtime_identity();

[[nodiscard]] std::expected<std::optional<std::string>, HandoverError> running_instance_owner(
    const InstanceProbeContext& context);
[[nodiscard]] std::optional<RuntimeIdentity> describe_running_instance(const InstanceProbeContext& context,
                                                                       const std::string& owner);
[[nodiscard]] std::optional<std::string> running_instance_executable(const InstanceProbeContext& context,
                                                                     const std::string& owner);
[[nodiscard]] std::expected<InstanceProbe, HandoverError> probe_running_instance(const InstanceProbeContext& context,
                                                                                 const RuntimeIdentity& own);

// Answers whether to replace the running instance the probe saw.
using RestartQuestion = std::function<bool(const InstanceProbe&)>;

// Waits up to settle_limit for a complete identity; the same build (version, build and
// protocol) is handed the command line; another one is asked to quit when `force` or when the
// question agrees, else Declined.
[[nodiscard]] std::expected<InstanceProbe, HandoverError> hand_over_to_running_instance(
    const InstanceProbeContext& context, const RuntimeIdentity& own, bool force, const RestartQuestion& question);
// An ordinary, restart or file-manager service start: the very same executable file running
// is handed the command line at once; otherwise the handover decides, asking the question
// unless this is a service start (the bus waits for its answer).
[[nodiscard]] std::expected<void, HandoverError> start_handover(const InstanceProbeContext& context, bool restart,
                                                                bool service, const RestartQuestion& question);
// Activates the owner's "quit" and waits up to quit_limit for it to leave. Nothing is killed.
[[nodiscard]] std::expected<void, HandoverError> quit_running_instance(const InstanceProbeContext& context,
                                                                       const std::string& owner);
[[nodiscard]] std::expected<void, HandoverError> request_instance_quit(const InstanceProbeContext& context,
                                                                       const std::string& owner);
// The restart question as a modal alert; false without a display.
[[nodiscard]] bool ask_restart_running_instance(const InstanceProbe& probe);

// The stateful "runtime-info" action (no parameter): the identity with an empty build at once,
// completed once a worker has hashed the executable.
void register_runtime_info_action(GApplication* application);

// The JSON text of the diagnosis: identities and the owner, no file names or credentials.
[[nodiscard]] std::string diagnosis_report(const InstanceProbeContext* context);

}  // namespace tw
