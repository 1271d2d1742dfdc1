// The Network page's discovery: which attempts run, what each adds to the page and the cache, and
// the sentence that says why the page stays empty. The browse and the probe are scripted.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/network/discovery.hpp"
#include "tw-core/network/mount_error.hpp"

namespace tw {
namespace {

// Polls without blocking and sleeps 200 microseconds a turn, so it gives up after 20000 turns, at
// least 4 seconds. The last done() call counts a condition that came true on the final turn.
bool wait_until(const std::function<bool()>& done) {
  // Bounded so that a fault ends the test instead of hanging it; no speed is asserted.
  for (int turn = 0; turn < 20000 && !done(); ++turn) g_main_context_iteration(nullptr, FALSE), g_usleep(200);
  return done();
}

NetworkService smb(const std::string& host) { return {"smb://" + host + "/", host, host, host}; }

NetworkBrowse found(std::vector<NetworkService> services) { return NetworkListing{std::move(services), {}}; }
// The shared pointer frees the GError with g_error_free, so copies of one scripted result can
// share it.
NetworkBrowse gio_failure(GIOErrorEnum code) {
  return std::unexpected(DiscoveryError{DiscoveryError::Kind::Gio,
                                        std::shared_ptr<GError>(g_error_new_literal(G_IO_ERROR, code, "failed"), g_error_free)});
}

// What one run did, filled in by the runner's and the sink's callbacks.
struct Outcome {
  int browses = 0;
  std::vector<std::vector<std::string>> added;  // the computers' addresses, per batch
  int merges = 0;
  bool finished = false;
  std::optional<std::string> problem;
};

// Plays one whole discovery. The probe answers at once and the retry delay is zero, so only the
// scripted browses need turns of the main context. With page false the sink has no add callback,
// which is how a background run looks.
Outcome discover(DiscoverySupport support, std::deque<NetworkBrowse> browses, bool page = true) {
  // Shared with the callbacks, so one that fires after a timed-out wait still writes to live
  // memory.
  auto outcome = std::make_shared<Outcome>();
  auto runner = std::make_shared<DiscoveryRunner>();
  runner->retry_delay = std::chrono::milliseconds(0);
  runner->probe = [support](std::function<void(DiscoverySupport)> done) { done(support); };
  auto script = std::make_shared<std::deque<NetworkBrowse>>(std::move(browses));
  // Each call takes the next scripted result. The answer travels through a heap-allocated
  // function, which the idle callback runs once and then deletes.
  runner->browse = [outcome, script](std::function<void(NetworkBrowse)> done) {
    ++outcome->browses;
    // A script that has run out finds nothing and does not fail, so an empty script stands for
    // fruitless attempts.
    NetworkBrowse next = found({});
    if (!script->empty()) {
      next = std::move(script->front());
      script->pop_front();
    }
    // Answered later, as a real browse is.
    g_idle_add_once([](gpointer data) { (*static_cast<std::function<void()>*>(data))(); delete static_cast<std::function<void()>*>(data); },
                    new std::function<void()>([done, next] { done(next); }));
  };
  DiscoverySink sink;
  sink.alive = [] { return true; };
  if (page)
    sink.add = [outcome](std::vector<NetworkComputer> computers) {
      std::vector<std::string> batch;
      for (const auto& c : computers) batch.push_back(c.address);
      outcome->added.push_back(batch);
    };
  sink.merge = [outcome](const std::vector<NetworkComputer>&) { ++outcome->merges; };
  sink.finish = [outcome](std::optional<std::string> problem) {
    outcome->finished = true;
    outcome->problem = std::move(problem);
  };
  run_discovery(runner, std::move(sink));
  EXPECT_TRUE(wait_until([&] { return outcome->finished; }));
  return *outcome;
}

const std::string kNoBackEnd = "Avahi (DNS-SD) is not running and wsdd (WS-Discovery) is not installed.";

TEST(NetworkDiscovery, AttemptsAndTheReasonForAnEmptyPage) {
  // The values are, in order, the GVfs network browser, Avahi and wsdd.
  const DiscoverySupport none{true, false, false};
  const DiscoverySupport avahi{true, true, false};
  // Built through MountError, so the test expects the same wording as for a mount error and does
  // not repeat the text.
  const std::string unsupported = MountError::gio(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "x")).message();
  struct Case {
    const char* what;
    DiscoverySupport support;
    std::deque<NetworkBrowse> browses;
    int browses_made;
    std::vector<std::vector<std::string>> added;
    std::optional<std::string> problem;
  };
  // Without a failure there are three attempts; a failure ends them. In the late computer case the
  // browses give nas, then nas and box, then box: only box is new the second time and nothing the
  // third, so two batches come from three browses. A cancel is not itself a reason, so the missing
  // back ends are named. Once something has been found, no reason is given.
  const std::vector<Case> cases = {
      {"no network browser", {false, true, true}, {}, 0, {}, "The GVfs network browser is not installed."},
      {"nothing found, no back end", none, {}, 3, {}, kNoBackEnd},
      {"nothing found, Avahi running", avahi, {}, 3, {}, std::nullopt},
      {"nothing found, wsdd there", {true, false, true}, {}, 3, {}, std::nullopt},
      {"a late computer is a second batch", none,
       {found({smb("nas")}), found({smb("nas"), smb("box")}), found({smb("box")})}, 3,
       {{"smb://nas/"}, {"smb://box/"}}, std::nullopt},
      {"a cancel ends the attempts", none, {gio_failure(G_IO_ERROR_CANCELLED)}, 1, {}, kNoBackEnd},
      {"a first failure is the reason", avahi, {gio_failure(G_IO_ERROR_NOT_SUPPORTED)}, 1, {}, unsupported},
      {"a time-out ends the attempts", avahi, {std::unexpected(DiscoveryError{})}, 1, {}, std::nullopt},
      {"a later failure keeps what was found", none, {found({smb("nas")}), gio_failure(G_IO_ERROR_FAILED)}, 2,
       {{"smb://nas/"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The script is copied from the const table, because discover() uses its copy up.
    const Outcome got = discover(c.support, c.browses);
    EXPECT_EQ(got.browses, c.browses_made);
    EXPECT_EQ(got.added, c.added);
    EXPECT_EQ(got.problem, c.problem);
  }
}

TEST(NetworkDiscovery, TheCacheHearsEveryAttemptAndABackgroundRunAddsNothing) {
  // The third browse is empty and still counts as a merge, while the repeated nas is not added
  // again.
  const Outcome page = discover({true, true, false}, {found({smb("nas")}), found({smb("nas")}), found({})});
  EXPECT_EQ(page.merges, 3);
  EXPECT_EQ(page.added, (std::vector<std::vector<std::string>>{{"smb://nas/"}}));
  const Outcome background = discover({true, false, false}, {found({smb("nas")})}, false);
  // One scripted browse and two empty ones after it.
  EXPECT_EQ(background.merges, 3);
  EXPECT_TRUE(background.added.empty());
  // Nothing was shown, so the reason stands (and a background run drops it).
  EXPECT_EQ(background.problem, kNoBackEnd);
}

TEST(NetworkDiscovery, NewComputersAreThoseNotShownYet) {
  std::vector<NetworkComputer> computers = {{"NAS", "smb://nas/", "nas", {}, true}, {"box", "smb://box/", "box", {}, true}};
  // The shown name "nas" equals the third value of the first computer, not its display name "NAS".
  // Only box is left.
  EXPECT_EQ(new_computers(computers, {"nas"}), std::vector<NetworkComputer>{computers[1]});
  EXPECT_TRUE(new_computers(computers, {"box", "nas"}).empty());
}

}  // namespace
}  // namespace tw
