// The update object driven through its service: checks against a host that cannot be reached,
// installations the worker refuses, and the refusals the rest of the program asks about.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tw-app/update/dialog.hpp"
#include "tw-app/update/updates.hpp"

namespace tw {
namespace {

// Runs the default main context until the condition holds. The condition is tried before the first
// iteration, so one that is already true returns without dispatching anything; callers that wait
// for a state to end must therefore be sure it has begun.
bool wait_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// A worker whose hosts never resolve (".invalid" is reserved), for this very executable.
Ref<TwUpdates> offline_updates() {
  // The caller keeps the returned Ref for the whole test, because the Updates reference it works
  // with is reached through that object.
  Ref<TwUpdates> updates = Updates::create();
  // Version and executable are passed on as given; only the sources and the directories are
  // replaced. A check thus takes the real path through the worker and fails at the name lookup.
  Updates::of(updates.get()).set_worker_setup([](const Version& version, const std::filesystem::path& executable) {
    UpdateSources sources{"https://api.update.invalid/repos/o/t/releases/latest",
                          {"https://code.update.invalid/o/t", "https://code.update.invalid/p/t"},
                          {"code.update.invalid", "api.update.invalid", "a.update.invalid", "b.update.invalid"}};
    return UpdateWorker::Setup{version, executable, "/", sources, "/nonexistent/updates"};
  });
  return updates;
}

TEST(Updates, AFailedCheckIsAStatusWithItsSentence) {
  Ref<TwUpdates> owner = offline_updates();
  Updates& updates = Updates::of(owner.get());
  std::vector<UpdateStatusKind> seen;
  // Records the kind at each change, so the test can compare the whole sequence and not just the
  // final status. The vector is declared first and so outlives the connection whose callback
  // writes to it.
  Connection listening = updates.on_state_changed([&] { seen.push_back(updates.status().kind); });
  // No value means that no service state is known yet, which differs from Idle: a failed check
  // below is enough to turn it into Idle.
  EXPECT_FALSE(updates.service_state().has_value());
  updates.restart(false);  // nothing checked yet: nothing happens
  EXPECT_TRUE(seen.empty());
  updates.check();
  // This works only because check() sets Checking before it returns. Otherwise the wait would end
  // at once on the old status, and the comparison of the sequence below would fail.
  ASSERT_TRUE(wait_until([&] { return updates.status().kind != UpdateStatusKind::Checking; }));
  EXPECT_EQ(seen, (std::vector<UpdateStatusKind>{UpdateStatusKind::Checking, UpdateStatusKind::CheckFailed}));
  EXPECT_EQ(updates.status().message,
            "Couldn't check for updates. Could not reach GitHub. Check your connection and try again.");
  EXPECT_EQ(updates.service_state(), ServiceState::Idle);
  EXPECT_FALSE(updates.writes_blocked_reason().has_value());
  // Installing needs an offer; restarting needs an installed update.
  updates.install(false);
  // Still the two changes of the check: an install without an offer is dropped without touching
  // the status.
  EXPECT_EQ(seen.size(), 2U);
  // The same call did nothing before the first check. Now it is answered within the call, with a
  // status that carries the reason.
  updates.restart(false);
  EXPECT_EQ(updates.status().kind, UpdateStatusKind::RestartFailed);
  EXPECT_EQ(updates.status().message, "No installed update is waiting for restart.");
}

TEST(Updates, InstallationsRefuseWhileRunningAndEndByTheProgramOnDisk) {
  Ref<TwUpdates> owner = offline_updates();
  Updates& updates = Updates::of(owner.get());
  UpdateStatus offer;
  offer.kind = UpdateStatusKind::Available;
  offer.current = Version{2, 1, 3};
  offer.latest = Version{2, 1, 4};
  // The offer is put in by hand, as the offline worker can never find one. It changes the status
  // only; the worker still knows of no release, which decides how the second install ends.
  updates.set_status(offer);

  // File operations still run: refused, nothing starts.
  updates.install(true);
  ASSERT_TRUE(wait_until([&] { return updates.status().kind == UpdateStatusKind::InstallIncomplete; }));
  EXPECT_EQ(updates.status().message,
            "Wait for file operations, folder loading and tab moves to finish, then try again.");
  EXPECT_FALSE(updates.status().files_changed);
  EXPECT_EQ(updates.service_state(), ServiceState::Idle);

  // The worker refuses (this build is no installed package, and nothing was checked), and the
  // program on disk is still the running one: nothing stays refused.
  updates.set_status(offer);
  // The status switches to InstallRunning within the call, while the service state follows through
  // the main loop. Hence the separate wait for Running before the blocked reasons are read.
  updates.install(false);
  EXPECT_EQ(updates.status().kind, UpdateStatusKind::InstallRunning);
  ASSERT_TRUE(wait_until([&] { return updates.service_state() == ServiceState::Running; }));
  EXPECT_EQ(updates.writes_blocked_reason(),
            "An application update is running. Wait for it to finish before using files.");
  EXPECT_EQ(updates.windows_blocked_reason(),
            "Finish the application update and restart before opening another window.");
  // Both reasons hold only while the service runs. Once the refusal arrives they must be gone
  // again, or files and new windows would stay blocked after an install that changed nothing.
  ASSERT_TRUE(wait_until([&] { return updates.status().kind != UpdateStatusKind::InstallRunning; }));
  EXPECT_EQ(updates.status().kind, UpdateStatusKind::InstallIncomplete);
  EXPECT_EQ(updates.status().message, "Check for updates again before installing.");
  EXPECT_FALSE(updates.status().files_changed);
  EXPECT_EQ(updates.service_state(), ServiceState::Idle);
  EXPECT_FALSE(updates.writes_blocked_reason().has_value());
  EXPECT_FALSE(updates.windows_blocked_reason().has_value());
}

TEST(Updates, ADifferentProgramOnDiskNeedsARestart) {
  // The identity that the cases are measured against. Each of the first three differs from it in
  // exactly one field, so a comparison that left out a field would fail on one of them.
  const RuntimeIdentity running{"2.1.3", 1, std::string(64, 'a')};
  EXPECT_EQ(service_state_after_install(running, running), ServiceState::Idle);
  const std::expected<RuntimeIdentity, IoError> cases[] = {
      RuntimeIdentity{"2.1.4", 1, running.build},
      RuntimeIdentity{"2.1.3", 1, std::string(64, 'b')},
      RuntimeIdentity{"2.1.3", 2, running.build},
      std::unexpected(IoError::of_kind(IoErrorKind::NotFound)),
  };
  // The last case is an error instead of an identity: when the installed program cannot be read,
  // it counts as a different one and a restart is required.
  for (const auto& installed : cases) EXPECT_EQ(service_state_after_install(installed, running), ServiceState::RestartRequired);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(Updates, TheAutomaticCheckRunsAtMostOnceADay) {
  // A fixed time in seconds, passed in so that the limits can be hit exactly without a clock.
  const std::uint64_t now = 1'000'000'000;
  struct Case {
    bool checks;
    std::optional<std::uint64_t> checked_at;
    bool due;
  };
  // A day is 86400 seconds: 86399 after the last check is too early, 86400 is due. A last check
  // 5000 seconds in the future is due as well, so a clock that was set back cannot hold checks
  // off. With checks turned off nothing is due, even if there never was one.
  const Case cases[] = {
      {true, std::nullopt, true},  {true, now - 86399, false}, {true, now - 86400, true},
      {true, now + 5000, true},    {false, std::nullopt, false}, {true, now, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(automatic_check_due(c.checks, c.checked_at, now), c.due)
        << c.checks << " " << c.checked_at.value_or(0);
  }
}

TEST(Updates, OnlyAnAutomaticCheckFromIdleMayOfferTheNotice) {
  Ref<TwUpdates> owner = offline_updates();
  Updates& updates = Updates::of(owner.get());
  // The argument is the release whose notice was dismissed; it is kept and compared with later
  // offers.
  updates.check_automatically(std::string("2.1.4"));
  EXPECT_EQ(updates.status().kind, UpdateStatusKind::Checking);
  ASSERT_TRUE(wait_until([&] { return updates.status().kind != UpdateStatusKind::Checking; }));
  // Not Idle any more: a later automatic check starts nothing.
  int changes = 0;
  // Connected after the first check has ended, so only changes made by the second call count.
  // Looking right after that call is enough, since a check that starts sets Checking before it
  // returns.
  Connection listening = updates.on_state_changed([&] { ++changes; });
  updates.check_automatically(std::nullopt);
  EXPECT_EQ(changes, 0);
  UpdateStatus offer;
  offer.kind = UpdateStatusKind::Available;
  offer.latest = Version{2, 1, 4};
  updates.set_status(offer);
  EXPECT_FALSE(updates.notice_offer().has_value());  // that release's notice was dismissed
  offer.latest = Version{2, 1, 5};
  updates.set_status(offer);
  // The newer release gets its notice although the check itself failed and the offers were set by
  // hand. This shows that 2.1.4 was held back for its version alone, and that the ignored call
  // with nullopt did not clear the dismissed version.
  EXPECT_TRUE(updates.notice_offer().has_value());
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(Updates, EveryStatusHasItsSentence) {
  // Gives each status a latest version, which sentences such as the one for InstallFinished name.
  auto status = [](UpdateStatusKind kind) {
    UpdateStatus s;
    s.kind = kind;
    s.latest = Version{2, 1, 4};
    return s;
  };
  UpdateStatus flatpak = status(UpdateStatusKind::Available);
  flatpak.installation = Installation::Flatpak;
  UpdateStatus debian = status(UpdateStatusKind::Available);
  debian.installation = Installation::DebianPackage;
  UpdateStatus downloading = status(UpdateStatusKind::InstallRunning);
  // The version in the download sentence can come from the progress value, which carries its own;
  // an InstallRunning status without progress reads as preparing.
  downloading.progress = InstallDownloading{Version{2, 1, 4}};
  UpdateStatus approving = status(UpdateStatusKind::InstallRunning);
  approving.progress = InstallInstalling{};
  UpdateStatus refused = status(UpdateStatusKind::InstallIncomplete);
  refused.message = UpdateError::download_refused(404).message();
  // Differs from the refused status in one flag, which swaps only the closing advice: "Check again
  // to retry." becomes the request to restart, while the reason in the middle stays the same.
  UpdateStatus changed = refused;
  changed.files_changed = true;
  UpdateStatus restart = status(UpdateStatusKind::RestartFailed);
  restart.message = "No installed update is waiting for restart.";
  // Idle shares its sentence with Checking. For InstallIncomplete and RestartFailed the message is
  // set between fixed words, so it has to be a full sentence of its own.
  const std::pair<UpdateStatus, std::string> cases[] = {
      {status(UpdateStatusKind::Idle), "Checking for updates…"},
      {status(UpdateStatusKind::Checking), "Checking for updates…"},
      {status(UpdateStatusKind::UpToDate), "Tidewell is up to date."},
      {debian, "An update is available."},
      {flatpak, "An update is available. Automatic installation is unavailable."},
      {status(UpdateStatusKind::InstallRunning), "Preparing update. Approve the administrator prompt to install."},
      {downloading, "Downloading Tidewell 2.1.4…"},
      {approving, "Approve the system administrator prompt to install. Do not close Tidewell…"},
      {status(UpdateStatusKind::InstallFinished), "Tidewell 2.1.4 is installed. Restart to use the update."},
      {refused,
       "Update installation did not complete. GitHub could not provide the installer (HTTP 404). Nothing was "
       "installed. Check again to retry."},
      {changed,
       "Update installation did not complete. GitHub could not provide the installer (HTTP 404). Nothing was "
       "installed. Some application files changed. Restart Tidewell before continuing."},
      {status(UpdateStatusKind::RestartPending), "Restart Tidewell to finish updating."},
      {restart, "Could not restart. No installed update is waiting for restart."},
  };
  for (const auto& [s, text] : cases) EXPECT_EQ(s.text(), text);
  // Called directly, because none of the statuses above carries this progress value.
  EXPECT_EQ(install_progress_text(InstallInstalled{}), "Update installed. Restart Tidewell to use it.");
}

TEST(Updates, TheSettingsRowNamesTheVersionsAndTheStatus) {
  const Version running{2, 1, 3};
  UpdateStatus available;
  available.kind = UpdateStatusKind::Available;
  available.current = running;
  available.latest = Version{2, 1, 4};
  UpdateStatus up_to_date;
  up_to_date.kind = UpdateStatusKind::UpToDate;
  up_to_date.current = running;
  UpdateStatus failed;
  failed.kind = UpdateStatusKind::CheckFailed;
  failed.message = "The update service could not be reached.";
  // The default status and the failed one have no current version set, so the 2.1.3 in their rows
  // comes from the second argument. An available update is told on one line with the new version
  // first; the up-to-date and failed rows put the installed version on a line above the status
  // sentence. The failed row is built from failed.text(), so it checks the layout and leaves the
  // wording to the test above.
  const std::pair<UpdateStatus, std::string> cases[] = {
      {UpdateStatus{}, "Installed: 2.1.3. Look for a newer Tidewell release."},
      {available, "Tidewell 2.1.4 is available. Installed: 2.1.3."},
      {up_to_date, "Installed: 2.1.3\nTidewell is up to date."},
      {failed, "Installed: 2.1.3\n" + failed.text()},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(update_row_status_text(status, running), text);
}

}  // namespace
}  // namespace tw
