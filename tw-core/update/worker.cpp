/*
 * Runs a check and then an installation for the update service. check() reads the latest release
 * and keeps it; install() accepts just that release, so a check must succeed first. The helper
 * does the installing, and when it cannot reach the release the installer is downloaded here and
 * handed to it as a file. The installed version has its own lock, apart from the task lock.
 */
#include "tw-core/update/worker.hpp"

namespace tw {

namespace {

using Kind = UpdateError::Kind;

std::unexpected<UpdateError> failed(Kind kind) { return std::unexpected(UpdateError::of(kind)); }

}  // namespace

// installation_ is built before helper_, which reads it; members are built in the order the class
// declares them, so keep that order there.
UpdateWorker::UpdateWorker(Setup setup)
    : current_(setup.current),
      installation_(detect_installation(setup.executable, setup.root)),
      helper_(install_helper_path(installation_, setup.root)),
      fetcher_("Tidewell/" + setup.current.text(), std::move(setup.sources)),
      download_folder_(std::move(setup.download_folder)),
      runner_(setup.runner ? std::move(setup.runner) : std::make_unique<SystemPackageRunner>()) {}

// Takes its own short lock, so asking does not wait for a running installation.
std::optional<Version> UpdateWorker::installed_version() const {
  std::lock_guard lock(installed_lock_);
  return installed_;
}

std::expected<CheckOutcome, UpdateError> UpdateWorker::check(GCancellable* cancellable) {
  std::unique_lock task(task_lock_, std::try_to_lock);
  if (!task.owns_lock()) return failed(Kind::TaskRunning);
  // Dropped before fetching, so a failure below cannot leave an older release ready to install.
  checked_.reset();
  auto feed = fetch_latest_release(fetcher_, cancellable);
  if (!feed) return std::unexpected(feed.error());
  auto release = parse_release(*feed, current_, fetcher_.sources());
  if (!release) return std::unexpected(release.error());
  CheckOutcome outcome{release->notes,  release->page_address,
                       current_,        release->version,
                       release->newer,  installation_ == Installation::DebianPackage,
                       installed_version().has_value()};
  // Moved last: the outcome above has already copied what it needs.
  checked_ = std::move(*release);
  return outcome;
}

std::expected<void, UpdateError> UpdateWorker::install(const Version& version, bool not_confirmed,
                                                       const ProgressSink& progress, GCancellable* cancellable) {
  if (not_confirmed) return failed(Kind::NotConfirmed);
  std::unique_lock task(task_lock_, std::try_to_lock);
  if (!task.owns_lock()) return failed(Kind::TaskRunning);
  // Read under the task lock; the version must equal the checked one, so a release that a later
  // check replaced is refused.
  if (!checked_ || !checked_->newer || checked_->version != version) return failed(Kind::NotChecked);
  if (installation_ != Installation::DebianPackage) return std::unexpected(UpdateError::install_unavailable(installation_));
  if (progress) progress(InstallDownloading{version});
  // Only the privileged helper installs: it fetches, or copies, and checks the installer where
  // the session cannot change it before apt-get reads it. Without it there is no in-app
  // installation.
  if (!helper_) return std::unexpected(UpdateError::install_unavailable(Installation::DebianPackageWithoutTools));
  auto installed = install_through_helper(*runner_, *helper_, version, progress, cancellable);
  if (!installed && installed.error().kind == Kind::Unreachable) {
    // The helper could not reach the release (the session's network settings are not the
    // administrator's): download and check it here, and let the helper install its own copy.
    auto saved = download_installer(fetcher_, *checked_, download_folder_, cancellable);
    if (!saved) return std::unexpected(saved.error());
    // Inspects the saved package before handing it over: its fields must match the requested
    // version.
    auto fields = runner_->run(PackageInspect{(*saved)->file()});
    if (!fields) return std::unexpected(fields.error());
    if (auto checked = check_package_fields(*fields, version); !checked) return checked;
    installed = install_file_through_helper(*runner_, *helper_, version,
                                            HelperFile{(*saved)->file(), checked_->size, checked_->digest}, progress,
                                            cancellable);
  }
  if (!installed) return installed;
  {
    // Unlocked again before the progress call, so a callback that asks for installed_version()
    // does not block on this lock.
    std::lock_guard lock(installed_lock_);
    installed_ = version;
  }
  if (progress) progress(InstallInstalled{});
  return {};
}

}  // namespace tw
