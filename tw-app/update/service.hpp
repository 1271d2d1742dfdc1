// The update service behind `Updates`: the worker that checks and installs, the running
// program's identity, and the one state that says whether an installation runs or waits for a
// restart. Main thread only, except the worker.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "tw-core/update/identity.hpp"
#include "tw-core/update/worker.hpp"

namespace tw {

enum class ServiceState : std::uint8_t { Idle, Running, RestartRequired };

// Idle only when the installed program is the running one in version, build and protocol.
[[nodiscard]] ServiceState service_state_after_install(const std::expected<RuntimeIdentity, IoError>& installed,
                                                       const RuntimeIdentity& running);

struct UpdateService {
  std::shared_ptr<UpdateWorker> worker;
  RuntimeIdentity running;
  std::filesystem::path executable;
  ServiceState state = ServiceState::Idle;
  // Starts the installed program; the restart question of the new one does the rest.
  std::function<std::expected<void, UpdateError>(const std::vector<std::string>&)> restarter;
};

// Starts the updated program (absolute path first) apart from this process, not waited for;
// a failure is Io naming the program.
[[nodiscard]] std::expected<void, UpdateError> spawn_restart(const std::vector<std::string>& argv);

// Runs the worker's check in GLib's worker pool; `done` runs on the thread-default main context.
void run_update_check(std::shared_ptr<UpdateWorker> worker,
                      std::move_only_function<void(std::expected<CheckOutcome, UpdateError>)> done);

// Installs in GLib's worker pool, then fingerprints the program at `executable` (also after a
// failure: the package may have changed before it failed). Progress and the end come back to
// the thread-default main context. Cancelling `cancellable` asks the installation to stop.
void run_update_install(std::shared_ptr<UpdateWorker> worker, Version version, std::filesystem::path executable,
                        GCancellable* cancellable, std::move_only_function<void(InstallProgress)> progress,
                        std::move_only_function<void(std::expected<void, UpdateError>,
                                                     std::expected<RuntimeIdentity, IoError>)>
                            done);

}  // namespace tw
