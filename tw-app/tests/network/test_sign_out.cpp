// Signing out of an SMB server against scripted mounts: refusals change nothing, the server's
// mounts under any port go last first and the first failure stops the rest, other schemes stay,
// a hung unmount or keyring meets its limit, and the host is free again whatever the outcome.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "tw-core/network/sign_out.hpp"
#include "tw-app/tests/support/scripted_drives/scripted_drives_env.hpp"
#include "tw-core/network/volumes.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
// Set in main before the tests run; the drive script and the log both live in this directory.
fs::path scripts;

// Read afresh on each call, so later lines are seen. A log that does not exist yet reads as empty
// text.
std::string log_text() {
  std::ifstream in(scripts / "drives.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A keyring that counts its removals; a held one answers only once let go.
class CountingStore final : public SecretStore {
 public:
  // Finds nothing, as an empty keyring would, so these tests concern removals only.
  std::expected<std::optional<std::string>, KeyringError> lookup(const SecretAttributes&) override {
    return std::optional<std::string>{};
  }
  std::expected<std::vector<std::pair<SecretAttributes, std::string>>, KeyringError> lookup_all(
      const SecretAttributes&, const AcceptItem&) override {
    return std::vector<std::pair<SecretAttributes, std::string>>{};
  }
  std::expected<void, KeyringError> save(SaveRequest) override { return {}; }
  std::expected<bool, KeyringError> delete_items(const SecretAttributes& attributes, const AcceptItem&) override {
    std::unique_lock lock(mutex_);
    // Counted before the wait, so a removal that is being held back already shows in count().
    ++removals;
    servers.push_back(attributes.contains("server") ? attributes.at("server") : "");
    // Blocks the calling thread until release(). The test releases only after sign_out has
    // returned, so the removal must run off the main loop's thread for the time limit to be
    // noticed.
    released_.wait(lock, [&] { return !held; });
    return true;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held = false;
    }
    released_.notify_all();
  }
  // Locked because removals may be counting on another thread.
  int count() {
    std::lock_guard lock(mutex_);
    return removals;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held = false;
  int removals = 0;
  std::vector<std::string> servers;
};

class SignOut : public ::testing::Test {
 protected:
  // Each test gets a new store, session and registry, so counts start at zero. The scripted drives
  // and their log are shared by all tests. The store must stay declared before the session, whose
  // initialiser uses it.
  std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>();
  std::shared_ptr<SessionCredentials> session =
      std::make_shared<SessionCredentials>(std::make_shared<CredentialService>(store));
  std::shared_ptr<SignOutRegistry> registry = std::make_shared<SignOutRegistry>();

  std::vector<Ref<GMount>> mounts() {
    auto monitor = adopt(g_volume_monitor_get());
    return mounts_of(monitor.get());
  }

  // Runs a whole sign-out and turns the main loop until its outcome arrives. On the way it checks
  // that the host is held while loads stop and free by the time the outcome is delivered.
  SignOutOutcome sign_out(const std::string& address, SignOutLimits limits = {}, bool keep_saved = false) {
    std::optional<SignOutOutcome> outcome;
    std::vector<std::string> stopped;
    run_sign_out({address, mounts(), keep_saved, false, session, registry},
                 {[&](const std::string& host) {
                    stopped.push_back(host);
                    EXPECT_TRUE(is_signing_out(*registry, address)) << "held while the loads stop";
                  },
                  [] { return adopt(g_mount_operation_new()); },
                  [&](SignOutOutcome o) {
                    EXPECT_FALSE(is_signing_out(*registry, address)) << "released before the outcome";
                    outcome = std::move(o);
                  }},
                 limits);
    const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!outcome && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(outcome.has_value()) << address;
    EXPECT_FALSE(is_signing_out(*registry, address)) << address;
    // Gives callers a value to inspect even when nothing arrived; the expectation above has
    // already failed by then.
    return outcome.value_or(std::unexpected(MountError(MountError::Kind::Cancelled)));
  }
};

// g_mount_get_name returns a new string, which GLibPtr frees once the copy is made.
std::vector<std::string> names_of(const std::vector<Ref<GMount>>& mounts) {
  std::vector<std::string> names;
  for (const auto& m : mounts) {
    GLibPtr<char> name{g_mount_get_name(m.get())};
    names.emplace_back(name.get());
  }
  return names;
}

TEST_F(SignOut, RefusalsChangeNothing) {
  using K = MountError::Kind;
  struct Case {
    const char* address;
    bool busy;
    K kind;
  };
  // The first address would do but for the busy flag; the other two fail on their scheme alone.
  for (const Case& c : {Case{"smb://nas/a", true, K::SignOutBlocked}, Case{"sftp://nas/", false, K::SignOutNeedsSmb},
                        Case{"file:///tmp", false, K::SignOutNeedsSmb}}) {
    auto begun = begin_sign_out(*session, registry, c.address, false, c.busy);
    ASSERT_FALSE(begun) << c.address;
    EXPECT_EQ(begun.error().kind(), c.kind) << c.address;
  }
  // One sign-out per host, whatever the port; other hosts go their own way.
  {
    // The returned guard holds the host for as long as it lives, hence the inner block: leaving it
    // is what frees nas again.
    auto first = begin_sign_out(*session, registry, "smb://nas/share", false, false);
    ASSERT_TRUE(first);
    // The host is compared without regard to case, port or share, but the scheme counts, as the
    // sftp address on the next line shows.
    EXPECT_TRUE(is_signing_out(*registry, "smb://NAS:4450/other"));
    EXPECT_FALSE(is_signing_out(*registry, "sftp://nas/"));
    auto second = begin_sign_out(*session, registry, "smb://nas:4450/other", false, false);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind(), K::SignOutRunning);
    EXPECT_TRUE(begin_sign_out(*session, registry, "smb://box/x", false, false));
  }
  EXPECT_FALSE(is_signing_out(*registry, "smb://nas/share")) << "the guard lets the host go";
  EXPECT_EQ(store->count(), 0);
  // The log is not emptied between tests, so this holds only while the tests that unmount come
  // after this one.
  EXPECT_EQ(log_text().find("unmount"), std::string::npos);
}

TEST_F(SignOut, UnmountsLastFirstAndStopsAtTheFirstFailure) {
  EXPECT_EQ(names_of(server_mounts(mounts(), "nas")), (std::vector<std::string>{"A", "B", "C"}))
      << "every port of the host, never its sftp mount";
  auto outcome = sign_out("smb://nas/a");
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind(), MountError::Kind::Gio);
  const std::string log = log_text();
  // From A, B, C the order is C first, then B, which is scripted to refuse. A is never reached,
  // although its own address was the one given.
  EXPECT_NE(log.find("unmount c\nunmount-refused b\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("unmount a"), std::string::npos) << "the rest are not tried";
  EXPECT_EQ(log.find("unmount s"), std::string::npos);
  EXPECT_EQ(store->count(), 0) << "no credential step after a failed unmount";
}

TEST_F(SignOut, ASignedOutServerLosesItsMountsAndSavedSignIns) {
  auto outcome = sign_out("smb://box/d");
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(*outcome, "box");
  EXPECT_NE(log_text().find("unmount d\n"), std::string::npos);
  EXPECT_EQ(log_text().find("unmount e"), std::string::npos) << "the sftp mount of the host stays";
  // Both removals go through the same store, one call each.
  EXPECT_EQ(store->count(), 2) << "the program's items, then the desktop's";
  // A server without mounts still has its credentials removed.
  auto bare = sign_out("smb://empty/x", {}, true);
  ASSERT_TRUE(bare) << bare.error().message();
  // The store lives for the whole test: two removals from before plus one now make three.
  EXPECT_EQ(store->count(), 3) << "only the session items when the saved ones are kept";
}

TEST_F(SignOut, HungMountsAndKeyringsMeetTheirLimits) {
  // Both limits are 50 milliseconds, so that the hanging cases end quickly.
  SignOutLimits short_limits{std::chrono::milliseconds(50), std::chrono::milliseconds(50)};
  // A mount that cannot be unmounted, and one whose unmount never answers.
  for (const char* address : {"smb://stuck/x", "smb://hung/x"}) {
    auto outcome = sign_out(address, short_limits);
    ASSERT_FALSE(outcome) << address;
    EXPECT_EQ(outcome.error().kind(), MountError::Kind::ServerMountsBusy) << address;
  }
  // Shows that the hung unmount was really started and then given up, not refused beforehand.
  EXPECT_NE(log_text().find("unmount-hung h"), std::string::npos);
  store->hold();
  // This server has no mounts, so the held keyring is the only thing that can run out of time.
  auto outcome = sign_out("smb://empty/x", short_limits);
  // Let go before the assertions, since a failing ASSERT leaves the test at once and would keep
  // the removal blocked.
  store->release();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind(), MountError::Kind::CredentialsNotRemoved);
  EXPECT_EQ(outcome.error().message(),
            "Disconnected, but saved credentials could not be removed. The system keyring did not answer in time.");
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Must come before anything touches GIO's volume monitor, so that the tests see the scripted
  // drives.
  tw::scripts = tw::use_scripted_drives("tw-sign-out-XXXXXX");
  std::ofstream ini(tw::scripts / "drives.ini");
  const auto share = [&](const char* group, const char* name, const char* root, const char* extra) {
    // Writes one section per mount; the extra lines script how it misbehaves.
    ini << "[" << group << "]\nname=" << name << "\nkind=internal\nroot=" << root << "\nmounted=true\n" << extra;
  };
  share("a", "A", "smb://nas/a", "");
  // Upper case and another port on purpose: this must still count as nas.
  share("b", "B", "smb://NAS:4450/b", "refuse=unmount\n");
  share("c", "C", "smb://nas/c", "");
  share("s", "S", "sftp://nas/", "");
  share("d", "D", "smb://box/d", "");
  share("e", "E", "sftp://box/", "");
  share("x", "X", "smb://stuck/x", "can-unmount=false\n");
  share("h", "H", "smb://hung/x", "hang=unmount\n");
  // Closed here so that the text is flushed to disk before a test reads the drives.
  ini.close();
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  // The error code overload does not throw on a failed removal, so the test result is still
  // returned.
  std::filesystem::remove_all(tw::scripts, ec);
  return result;
}
