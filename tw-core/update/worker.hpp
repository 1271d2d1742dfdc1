// The worker side of the update service: one per process, used from worker threads. A check
// or an installation holds the task lock for its whole run; a second one fails at once.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tw-core/update/download.hpp"
#include "tw-core/update/installation.hpp"
#include "tw-core/update/package_run.hpp"
#include "tw-core/update/release.hpp"

namespace tw {

struct CheckOutcome {
  std::string notes;
  std::string page_address;
  Version current;
  Version latest;
  bool newer = false;
  bool can_install = false;
  bool installed_pending_restart = false;
};

class UpdateWorker {
 public:
  struct Setup {
    Version current;
    std::filesystem::path executable;  // the running program, for its installation kind
    std::filesystem::path root = "/";
    UpdateSources sources = UpdateSources::built_in();
    std::filesystem::path download_folder = update_download_folder();
    std::unique_ptr<PackageRunner> runner{};  // the system's tools when none
  };
  explicit UpdateWorker(Setup setup);

  // Blocks: the feed, then the release choice; a failed check leaves nothing to install.
  [[nodiscard]] std::expected<CheckOutcome, UpdateError> check(GCancellable* cancellable);
  // Blocks: only the newer release of the last check, confirmed, where installing is possible.
  [[nodiscard]] std::expected<void, UpdateError> install(const Version& version, bool not_confirmed,
                                                         const ProgressSink& progress, GCancellable* cancellable);

  [[nodiscard]] Installation installation() const { return installation_; }
  [[nodiscard]] std::optional<Version> installed_version() const;

 private:
  Version current_;
  Installation installation_;
  std::optional<std::filesystem::path> helper_;
  HttpFetcher fetcher_;
  std::filesystem::path download_folder_;
  std::unique_ptr<PackageRunner> runner_;
  std::mutex task_lock_;
  std::optional<Release> checked_;  // under the task lock
  mutable std::mutex installed_lock_;
  std::optional<Version> installed_;
};

}  // namespace tw
