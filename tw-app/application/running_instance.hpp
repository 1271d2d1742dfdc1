// Talking to the running primary instance over the session bus before GTK starts: who owns
// the application id, which build it is, and asking it to quit.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "tw-core/base/gobject.hpp"

namespace tw {

inline constexpr const char* kApplicationId = "io.orvalend.Development";

struct RunningInstanceError {
  enum class Kind { DifferentBuildRunning, StillRunning, StartedDuringRestart, Other } kind;
  std::string other;  // the lower-level text for Other
  std::string message() const;
};

struct BuildIdentity {
  std::string identity;  // version, executable digest and protocol
  std::string build;     // may be empty
};

// This build's identity; the digest is computed once per process.
const BuildIdentity& build_identity();

enum class QuitOutcome { Gone, StillRunning, StartedDuringRestart };

class RunningInstance {
 public:
  static std::expected<RunningInstance, RunningInstanceError> connect(
      const std::string& application_id = kApplicationId);

  // The unique name owning the id, or nothing when no instance runs.
  std::expected<std::optional<std::string>, RunningInstanceError> name_owner() const;
  // The owner's "runtime-info" action state.
  std::expected<std::string, RunningInstanceError> runtime_info(const std::string& owner) const;
  // Activates the owner's "quit" action and polls until the name is free or the wait is over.
  std::expected<QuitOutcome, RunningInstanceError> quit_and_wait(const std::string& owner) const;

  // Leave to go on, or why not. Asks an older instance to quit when restarting.
  std::expected<void, RunningInstanceError> restart_guard(const std::string& own_identity,
                                                          bool restart, bool not_service) const;

  GDBusConnection* connection() const { return connection_.get(); }

  std::chrono::milliseconds quit_wait{6000};
  std::chrono::milliseconds identity_wait{1500};
  std::chrono::milliseconds poll_interval{80};

 private:
  Ref<GDBusConnection> connection_;
  std::string application_id_;
};

// The JSON text of the diagnosis: identities and the owner, no file names or credentials.
std::string diagnosis_report(const RunningInstance* instance);

// The stateful "runtime-info" action (no parameter) whose state is this build's identity.
void add_runtime_info_action(GApplication* application);

}  // namespace tw
