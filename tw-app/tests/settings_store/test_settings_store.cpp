// The store against a real settings.json in the private HOME, with transactions on GLib's
// worker pool and the main loop iterated here.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tw-app/settings_store/settings_store.hpp"

namespace fs = std::filesystem;
using namespace tw;

namespace {

// Exercises a settings store that runs its transactions one at a time on a worker thread and
// delivers their completions through the main loop. A test queues work with update or reload, then
// iterates the loop in spin_until; without that no completion would arrive. Each operation edits a
// copy of the settings, which the store takes over only on success. Promises and atomic flags hold
// a worker in place while a test looks at the state in between. The folder for each test is
// emptied and made owner-only here, so results of an earlier run cannot leak in.
fs::path fresh_config_dir(const std::string& name) {
  fs::path dir = fs::path(g_get_user_config_dir()) / ("store-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  return dir;
}

// A file that cannot be opened reads as an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Iterates the main loop until the condition holds (or gives up after 20 s).
bool spin_until(const std::function<bool()>& done) {
  // Monotonic time is in microseconds and ignores changes to the system clock.
  gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    // Does not block: a condition set by a worker need not wake the loop, and the time limit has
    // to be checked too.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(500);
  }
  return true;
}

// The patch is moved into the operation because it runs later, on another thread, when the
// caller's argument is gone. The value apply_patch returns is dropped and only its error is passed
// on.
SettingsOperation patch_operation(PreferencesPatch patch) {
  return [patch = std::move(patch)](Settings& settings) -> SettingsResult {
    auto result = Settings::apply_patch(settings, patch);
    if (!result) return std::unexpected(result.error());
    return {};
  };
}

PreferencesPatch show_hidden_patch(bool on) {
  PreferencesPatch patch;
  patch.show_hidden = on;
  return patch;
}

PreferencesPatch text_size_patch(std::uint32_t size) {
  PreferencesPatch patch;
  patch.text_size = size;
  return patch;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_config_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    store_ = SettingsStore::create(Settings::open_in(dir_));
  }
  // Both parts are needed: the queue can be empty while the last transaction still runs.
  bool idle() const { return !store_->worker_busy() && store_->pending_count() == 0; }

  fs::path dir_;
  std::shared_ptr<SettingsStore> store_;
};

TEST_F(SettingsStoreTest, QueuedChangesRunInOrderOffTheMainThreadOneAtATime) {
  std::vector<std::string> completed;
  // Atomic because the operations write these from worker threads while the test body lives on the
  // main thread.
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::atomic<bool> on_main_thread{false};
  GThread* main_thread = g_thread_self();
  bool second_saw_first = false;
  bool third_saw_second = false;

  // Each operation records how many ran at once and where it ran.
  auto watched = [&](SettingsOperation inner, std::function<void(const Settings&)> look) {
    // The wrapped operation and the look callback are moved in since they outlive this call. The
    // counters are captured by reference, so the test must not end before the store is idle.
    return [&, inner = std::move(inner), look = std::move(look)](Settings& s) mutable {
      int now = ++running;
      int seen = most_running.load();
      // Raises the recorded maximum to this count. A failed exchange reloads seen, so a higher
      // value from another thread is never overwritten. Run one at a time, the count is 1 on each
      // pass; two at once would record 2.
      while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
      }
      if (g_thread_self() == main_thread) on_main_thread = true;
      // Looks before the change is applied, so it sees what the previous transaction left behind.
      if (look) look(s);
      g_usleep(20000);  // long enough for a second worker to show up if one were started
      auto result = inner(s);
      --running;
      return result;
    };
  };

  SettingsStore::update(store_, watched(patch_operation(show_hidden_patch(true)), nullptr),
                        [&](SettingsResult r) {
                          EXPECT_TRUE(r.has_value());
                          completed.push_back("first");
                        });
  SettingsStore::update(store_,
                        watched(patch_operation(text_size_patch(125)),
                                [&](const Settings& s) {
                                  second_saw_first = s.data.preferences.show_hidden;
                                }),
                        [&](SettingsResult r) {
                          EXPECT_TRUE(r.has_value());
                          completed.push_back("second");
                        });
  SettingsStore::update(store_,
                        watched(patch_operation(show_hidden_patch(false)),
                                [&](const Settings& s) {
                                  third_saw_second = s.data.preferences.text_size == 125;
                                }),
                        [&](SettingsResult r) {
                          EXPECT_TRUE(r.has_value());
                          completed.push_back("third");
                        });
  // Nothing ran on the caller's turn: the first is on its way, the other two wait.
  EXPECT_TRUE(store_->worker_busy());
  // Three were queued and one has been handed to the worker.
  EXPECT_EQ(store_->pending_count(), 2u);
  EXPECT_TRUE(completed.empty());

  // The last completion alone is not enough; the worker must also be free and the queue empty.
  ASSERT_TRUE(spin_until([&] { return completed.size() == 3 && idle(); }));
  EXPECT_EQ(completed, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(second_saw_first);
  EXPECT_TRUE(third_saw_second);
  EXPECT_EQ(most_running.load(), 1);
  EXPECT_FALSE(on_main_thread.load());

  // The store adopted the last copy, and the file holds what the three made of it.
  Preferences now = store_->copy_preferences();
  EXPECT_FALSE(now.show_hidden);
  // The third patch sets only show_hidden, so the size from the second has to survive it.
  EXPECT_EQ(now.text_size, 125u);
  Settings reread = Settings::open_in(dir_);
  EXPECT_TRUE(reread.file_state.is_sound());
  EXPECT_EQ(reread.data.preferences.text_size, 125u);
  EXPECT_EQ(reread.data, store_->copy_data());
}

TEST_F(SettingsStoreTest, ChangeQueuedByACompletionRunsAfterTheOlderWaitingOnes) {
  std::vector<std::string> order;
  // These operations do nothing, as only the order of the completions matters here.
  auto note = [](std::string) {
    return [](Settings&) -> SettingsResult { return {}; };
  };
  auto done = [&](std::string name) {
    return [&order, name](SettingsResult) { order.push_back(name); };
  };
  // When this completion runs, b has already taken the worker. Queueing d then leaves c and d
  // waiting, which gives the count of 2 and the final order a, b, c, d.
  SettingsStore::update(store_, note("a"), [&](SettingsResult) {
    order.push_back("a");
    SettingsStore::update(store_, note("d"), done("d"));
    // The older waiting change started at once; the new one queues behind the last.
    EXPECT_TRUE(store_->worker_busy());
    EXPECT_EQ(store_->pending_count(), 2u);
  });
  SettingsStore::update(store_, note("b"), done("b"));
  SettingsStore::update(store_, note("c"), done("c"));
  ASSERT_TRUE(spin_until([&] { return order.size() == 4 && idle(); }));
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(SettingsStoreTest, FailedOperationLeavesTheSettingsAndTheNextChangeStillRuns) {
  SettingsData before = store_->copy_data();
  // The outer optional tells whether the completion ran, the inner result whether the operation
  // succeeded.
  std::optional<SettingsResult> failed;
  bool next_ran = false;
  SettingsStore::update(
      store_,
      [](Settings& s) -> SettingsResult {
        // Edits its copy, then refuses: the edit must not reach the store.
        s.data.preferences.show_hidden = true;
        s.data.pins.push_back({"file:///tmp", "tmp"});
        return std::unexpected(SettingsError::rejected("That change is refused."));
      },
      [&](SettingsResult r) {
        failed = std::move(r);
        EXPECT_EQ(store_->copy_data(), before);
      });
  // Queued behind the refused change, it must start from the store's settings and not from the
  // edited copy. Otherwise its success would bring the refused pin in with it.
  SettingsStore::update(store_, patch_operation(text_size_patch(150)),
                        [&](SettingsResult r) { next_ran = r.has_value(); });
  // Completions arrive in order, so once the second has run the first has too.
  ASSERT_TRUE(spin_until([&] { return next_ran && idle(); }));
  ASSERT_TRUE(failed.has_value());
  ASSERT_FALSE(failed->has_value());
  EXPECT_EQ(failed->error().display_text(), "That change is refused.");
  Preferences now = store_->copy_preferences();
  EXPECT_FALSE(now.show_hidden);
  EXPECT_TRUE(store_->copy_data().pins.empty());
  EXPECT_EQ(now.text_size, 150u);
}

// A transaction's copy becomes the store's settings only once its write has succeeded: while the
// operation runs (its change made, the write not done) the store still holds the old settings,
// and a write that fails leaves them as they were.
TEST_F(SettingsStoreTest, AChangeIsAdoptedOnlyOnceItsWriteSucceeded) {
  // Two signals between the threads: changed tells the test that the copy was edited, release lets
  // the worker go on to the write.
  std::atomic<bool> changed{false}, release{false};
  std::optional<SettingsResult> first;
  SettingsStore::update(
      store_,
      [&](Settings& s) -> SettingsResult {
        s.data.preferences.show_hidden = true;  // the copy changed, nothing written yet
        changed = true;
        while (!release.load()) g_usleep(1000);
        auto applied = Settings::apply_patch(s, show_hidden_patch(true));
        if (!applied) return std::unexpected(applied.error());
        return {};
      },
      [&](SettingsResult r) {
        EXPECT_TRUE(store_->copy_preferences().show_hidden) << "adopted before its completion";
        first = std::move(r);
      });
  ASSERT_TRUE(spin_until([&] { return changed.load(); }));
  // Gives the loop several turns in which a change adopted too early would show up.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(store_->copy_preferences().show_hidden);
  release = true;
  ASSERT_TRUE(spin_until([&] { return first.has_value() && idle(); }));
  ASSERT_TRUE(first->has_value());
  const std::string saved = read_text(dir_ / "settings.json");
  EXPECT_NE(saved.find("\"showHidden\": true"), std::string::npos) << saved;

  // A file size limit stands in for a full disk (it holds for root too).
  struct rlimit before_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before_limit), 0);
  struct rlimit tiny = before_limit;
  // Only the soft limit is lowered, so it can be raised again without special rights.
  tiny.rlim_cur = 16;
  // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error instead, which the store can report.
  void (*before_signal)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  std::optional<SettingsResult> second;
  // Samples of the stored value, taken on each turn of the loop and in the completion, so even a
  // brief appearance of the failed change can be caught.
  std::vector<bool> seen;
  SettingsStore::update(store_, patch_operation(show_hidden_patch(false)), [&](SettingsResult r) {
    seen.push_back(store_->copy_preferences().show_hidden);
    second = std::move(r);
  });
  // The result is kept and asserted later. An ASSERT here would leave the test at once, with the
  // tiny limit and the ignored signal still in force for the rest of the process.
  const bool finished = spin_until([&] {
    if (!second) seen.push_back(store_->copy_preferences().show_hidden);
    return second.has_value() && idle();
  });
  setrlimit(RLIMIT_FSIZE, &before_limit);
  std::signal(SIGXFSZ, before_signal);
  ASSERT_TRUE(finished);
  ASSERT_FALSE(second->has_value());
  EXPECT_TRUE(std::ranges::all_of(seen, [](bool on) { return on; })) << "the failed change was shown";
  EXPECT_TRUE(store_->copy_preferences().show_hidden);
  // The earlier file must survive byte for byte, so a failed write may not leave it cut short.
  EXPECT_EQ(read_text(dir_ / "settings.json"), saved);
}

TEST_F(SettingsStoreTest, ChangeQueuedWhileOneRunsWaitsForIt) {
  std::promise<void> gate;
  // A shared future can be copied into the operation, which a plain future cannot.
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<bool> first_started{false};
  std::atomic<bool> second_started{false};
  bool second_done = false;
  SettingsStore::update(
      store_,
      [&, opened](Settings&) -> SettingsResult {
        first_started = true;
        opened.wait();
        return {};
      },
      [](SettingsResult) {});
  // The first operation must really be running before the second is queued, or the test would only
  // cover two waiting changes.
  ASSERT_TRUE(spin_until([&] { return first_started.load(); }));
  SettingsStore::update(
      store_,
      [&](Settings&) -> SettingsResult {
        second_started = true;
        return {};
      },
      [&](SettingsResult) { second_done = true; });
  // Give a wrongly started second worker time to run.
  for (int i = 0; i < 50; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  EXPECT_FALSE(second_started.load());
  EXPECT_TRUE(store_->worker_busy());
  EXPECT_EQ(store_->pending_count(), 1u);
  // The worker blocks in wait() until this is called, so the queue could not drain without it.
  gate.set_value();
  ASSERT_TRUE(spin_until([&] { return second_done && idle(); }));
  EXPECT_TRUE(second_started.load());
}

TEST_F(SettingsStoreTest, ReloadAnnouncesOnlyWhatChangedInTheFile) {
  // Give the folder a settings.json first.
  bool saved = false;
  SettingsStore::update(store_, patch_operation(text_size_patch(110)),
                        [&](SettingsResult r) { saved = r.has_value(); });
  ASSERT_TRUE(spin_until([&] { return saved && idle(); }));
  const fs::path file = dir_ / "settings.json";
  ASSERT_TRUE(fs::exists(file));

  int announced = 0;
  SettingsStore::reload(store_, [&] { ++announced; });
  ASSERT_TRUE(spin_until([&] { return idle(); }));
  EXPECT_EQ(announced, 0) << "an unchanged file announced a change";

  // Another value for one preference, written by hand.
  std::string text = read_text(file);
  auto at = text.find("\"textSize\": 110");
  // Stops here if the text is missing, because replace would throw on npos.
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, std::string("\"textSize\": 110").size(), "\"textSize\": 175");
  {
    // The inner scope closes the stream, so the new text is on file before the reload is queued.
    std::ofstream out(file, std::ios::trunc);
    out << text;
  }
  SettingsStore::reload(store_, [&] { ++announced; });
  ASSERT_TRUE(spin_until([&] { return idle(); }));
  // The counter was still 0 after the first reload, so this one announcement belongs to the edit.
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(store_->copy_preferences().text_size, 175u);
}

TEST_F(SettingsStoreTest, ReloadWithoutAFileKeepsTheSettings) {
  ASSERT_FALSE(fs::exists(dir_ / "settings.json"));
  // The store's record differs from the defaults a missing file would give.
  std::shared_ptr<SettingsStore> store = [&] {
    Settings settings = Settings::open_in(dir_);
    // Edited in memory only, so no file is written and the reload finds none.
    settings.data.preferences.text_size = 140;
    settings.data.pins.push_back({"file:///srv", "srv"});
    return SettingsStore::create(std::move(settings));
  }();
  SettingsData before = store->copy_data();
  int announced = 0;
  SettingsStore::reload(store, [&] { ++announced; });
  // The store here is a local one, while idle() watches store_, so its state is polled directly.
  ASSERT_TRUE(spin_until([&] { return !store->worker_busy(); }));
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(store->copy_data(), before);
}

// The reload compares with the settings as they were when it was queued. At that moment
// show_hidden is still false; the held change then sets it to true, so the reload finds a
// difference and announces it, although the store already holds the new value by then.
TEST_F(SettingsStoreTest, ReloadAlsoAnnouncesAChangeThatSucceededAfterItWasQueued) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  // Hold the worker so that the reload is queued before the change lands.
  SettingsStore::update(
      store_,
      [opened](Settings& s) -> SettingsResult {
        opened.wait();
        auto result = Settings::apply_patch(s, show_hidden_patch(true));
        if (!result) return std::unexpected(result.error());
        return {};
      },
      [](SettingsResult) {});
  int announced = 0;
  SettingsStore::reload(store_, [&] { ++announced; });
  gate.set_value();
  ASSERT_TRUE(spin_until([&] { return idle(); }));
  EXPECT_EQ(announced, 1);
  EXPECT_TRUE(store_->copy_preferences().show_hidden);
}

TEST_F(SettingsStoreTest, RunningTransactionKeepsTheStoreAliveUntilItEnds) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  bool completed = false;
  auto store = SettingsStore::create(Settings::open_in(dir_));
  SettingsStore::update(
      store,
      [opened](Settings&) -> SettingsResult {
        opened.wait();
        return {};
      },
      [&](SettingsResult) { completed = true; });
  // Watches the store without keeping it alive.
  std::weak_ptr<SettingsStore> weak = store;
  // Drops the test's only owning reference while the operation is still waiting at the gate, so
  // whatever keeps the store alive now belongs to the transaction.
  store.reset();
  EXPECT_FALSE(weak.expired());
  gate.set_value();
  ASSERT_TRUE(spin_until([&] { return weak.expired(); }));
  // The completion has to run before the last reference goes, even though nobody outside holds the
  // store any more.
  EXPECT_TRUE(completed);
}

TEST_F(SettingsStoreTest, DebugTextCountsWaitingTransactions) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  SettingsStore::update(
      store_,
      [opened](Settings&) -> SettingsResult {
        opened.wait();
        return {};
      },
      [](SettingsResult) {});
  // A null completion is accepted, and the transaction still runs and counts.
  SettingsStore::update(store_, [](Settings&) -> SettingsResult { return {}; }, nullptr);
  SettingsStore::update(store_, [](Settings&) -> SettingsResult { return {}; }, nullptr);
  // Taken while the gate is shut, so the state cannot move: one transaction runs and is not
  // counted, two wait.
  std::string text = store_->debug_text();
  EXPECT_EQ(text.rfind("SettingsStore { settings: Settings {", 0), 0u) << text;
  EXPECT_NE(text.find(", pending: 2, worker_busy: true }"), std::string::npos) << text;
  gate.set_value();
  ASSERT_TRUE(spin_until([&] { return idle(); }));
  EXPECT_NE(store_->debug_text().find(", pending: 0, worker_busy: false }"), std::string::npos);
}

TEST_F(SettingsStoreTest, SettingsFileNoticeTravelsWithTheCopy) {
  // A damaged file: the store starts with a notice, and a transaction sees and keeps it.
  {
    // The stream is closed at the end of this scope, before the store opens the file.
    std::ofstream out(dir_ / "settings.json");
    out << "{ this is not json";
  }
  fs::permissions(dir_ / "settings.json", fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  auto store = SettingsStore::create(Settings::open_in(dir_));
  FileState state = store->file_state();
  ASSERT_FALSE(state.is_sound());
  std::optional<FileState> seen;
  bool done = false;
  SettingsStore::update(
      store,
      [&](Settings& s) -> SettingsResult {
        // Records what the transaction's copy carries, to be compared with the store's own state
        // once the completion has run.
        seen = s.file_state;
        return {};
      },
      [&](SettingsResult) { done = true; });
  ASSERT_TRUE(spin_until([&] { return done && !store->worker_busy(); }));
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, state);
  EXPECT_EQ(store->directory(), dir_);
}

using SettingsStoreDeathTest = SettingsStoreTest;

// The exception is thrown on a worker but has to end the process from the main thread while the
// loop is iterated. If it were swallowed, spin_until would give up after 20 s, the child would
// finish normally and the test would fail.
TEST_F(SettingsStoreDeathTest, FaultInsideAnOperationIsAProgramFaultOnTheMainThread) {
  // This style starts the test program anew for the child instead of continuing after a bare fork,
  // which would copy only the calling thread and leave the worker threads behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs only in the child process, and the text is matched against what the child
  // writes to stderr.
  EXPECT_DEATH(
      {
        auto store = SettingsStore::create(Settings::open_in(dir_));
        bool completed = false;
        SettingsStore::update(
            store,
            [](Settings&) -> SettingsResult { throw std::logic_error("broken invariant"); },
            [&](SettingsResult) { completed = true; });
        spin_until([&] { return completed; });
      },
      "broken invariant");
}

}  // namespace
