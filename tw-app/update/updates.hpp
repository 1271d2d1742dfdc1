// The one application update service of the process: its status, the notice the user dismissed
// and the "state-changed" signal (no arguments) emitted on the main thread after every change.
// It starts checks, installations and restarts through its service, made on first need, and
// answers whether an update forbids file changes or new windows right now.
#pragma once

#include <glib-object.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-core/base/gobject.hpp"
#include "tw-core/update/installation.hpp"
#include "tw-app/update/service.hpp"
#include "tw-core/update/version.hpp"

G_BEGIN_DECLS
#define TW_TYPE_UPDATES (tw_updates_get_type())
G_DECLARE_FINAL_TYPE(TwUpdates, tw_updates, TW, UPDATES, GObject)
G_END_DECLS

namespace tw {

enum class UpdateStatusKind : std::uint8_t {
  Idle = 0,
  Checking = 1,
  UpToDate = 2,
  Available = 3,
  CheckFailed = 4,
  InstallRunning = 5,
  InstallFinished = 6,
  InstallIncomplete = 7,
  RestartPending = 8,
  RestartFailed = 9,
};

struct UpdateStatus {
  UpdateStatusKind kind = UpdateStatusKind::Idle;
  Version current;  // UpToDate, Available
  Version latest;   // Available; the version being or having been installed
  Installation installation = Installation::Unpackaged;
  std::optional<InstallProgress> progress;  // InstallRunning, once the run reports a step
  std::string message;        // CheckFailed, InstallIncomplete, RestartFailed
  bool files_changed = false;  // InstallIncomplete

  // An installed update waits for a restart.
  [[nodiscard]] bool restart_state() const;
  // The one-line sentence of the status, as the update dialog and the settings show it.
  [[nodiscard]] std::string text() const;
};

// What a window's update notice may offer.
struct UpdateOffer {
  Version current;
  Version latest;
  Installation installation = Installation::Unpackaged;
};

// The sentence of an installation's step.
[[nodiscard]] std::string install_progress_text(const InstallProgress& progress);

// "Tidewell {latest} is available." or "Restart Tidewell to finish updating.", else none.
[[nodiscard]] std::optional<std::string> update_status_text(const UpdateStatus& status);

// Whether the automatic daily check runs now: checks on, and the last one absent, a day or
// more ago, or (a clock set back) in the future.
[[nodiscard]] bool automatic_check_due(bool update_checks, std::optional<std::uint64_t> checked_at, std::uint64_t now);

class Updates {
 public:
  [[nodiscard]] static Ref<TwUpdates> create();
  static Updates& of(TwUpdates* updates);

  explicit Updates(TwUpdates* owner) : owner_(owner) {}

  [[nodiscard]] UpdateStatus status() const { return status_; }
  // Stores the status and emits "state-changed". Main thread only.
  void set_status(UpdateStatus status);
  // Whether the status comes from the automatic daily check (only then may a notice pop up).
  void set_automatic(bool automatic) { automatic_ = automatic; }
  void set_dismissed_notice(std::optional<std::string> version) { dismissed_notice_ = std::move(version); }
  // Remembers the release whose notice the user closed, then emits "state-changed".
  void dismiss_notice(const Version& latest);
  [[nodiscard]] std::optional<UpdateOffer> notice_offer() const;
  // The user answered the notice: no window offers it again for this status; "state-changed"
  // follows when a notice was on offer.
  void clear_notice_request();

  // Connects a handler to "state-changed"; the connection goes with the returned object.
  [[nodiscard]] Connection on_state_changed(std::function<void()> handler);

  // The automatic check, once it is due and the status is still Idle: the notice the user
  // dismissed comes from the settings, and a newer release may pop up a window notice.
  void check_automatically(std::optional<std::string> dismissed_notice);
  // Starts a check; the status becomes Checking at once.
  void check();
  // From Available only: installs the latest release.
  void install(bool work_in_progress);
  // Restarts into an installed update, or records in RestartFailed why not.
  void restart(bool work_in_progress);
  [[nodiscard]] std::optional<std::string> writes_blocked_reason() const;
  [[nodiscard]] std::optional<std::string> windows_blocked_reason() const;
  // None until a check or an installation made the service.
  [[nodiscard]] std::optional<ServiceState> service_state() const;
  // Puts the service in `state`, making it at once (without the build digest) when there is
  // none: tests stand for an installation that runs or waits for its restart with it.
  void put_service_state(ServiceState state);
  // How the worker is made when the service is first needed (tests point it elsewhere).
  void set_worker_setup(std::function<UpdateWorker::Setup(const Version&, const std::filesystem::path&)> setup) {
    worker_setup_ = std::move(setup);
  }

 private:
  void with_service(std::move_only_function<void(UpdateService&)> then);
  void finish_check(std::expected<CheckOutcome, UpdateError> outcome);

  TwUpdates* owner_;
  std::filesystem::path executable_path_ = current_executable_path();
  std::shared_ptr<UpdateService> service_;
  Ref<GCancellable> install_cancellable_;  // while an installation runs
  std::function<UpdateWorker::Setup(const Version&, const std::filesystem::path&)> worker_setup_;
  UpdateStatus status_;
  std::optional<std::string> dismissed_notice_;
  bool automatic_ = false;
};

}  // namespace tw
