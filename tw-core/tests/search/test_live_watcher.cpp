/*
 * Runs a LiveWatcher against real folders in a fresh temporary tree and checks its registrations,
 * its messages and its limit. The tests register folders under root names such as r1, change the
 * disk, then poll drain(), since messages arrive some time after the disk call. collect() waits
 * for an expected state and settle() adds late arrivals, so counts are not judged halfway. Kernel
 * watches are counted through /proc, independently of what the watcher says of itself.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tw-core/base/gobject.hpp"
#include "tw-core/search/live_walk.hpp"
#include "tw-core/search/live_watcher.hpp"
#include "tw-core/search/policy.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Kernel watches of this process, as /proc tells them.
int kernel_watches() {
  // The fdinfo of an inotify descriptor has one such line for each watch, so the sum covers every
  // inotify instance in the process. The caller subtracts a count taken before its watcher
  // started.
  int count = 0;
  for (const auto& info : fs::directory_iterator("/proc/self/fdinfo")) {
    std::ifstream in(info.path());
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("inotify wd:")) ++count;
  }
  return count;
}

using Seen = std::vector<std::pair<std::string, std::string>>;

class LiveWatchers : public ::testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("tw-watch-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    base = made;
    g_free(made);
    fs::create_directories(base / "a/b/c");
    fs::create_directories(base / "other");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  std::string uri(const std::string& relative) const {
    // An empty name stands for the base itself; base / "" would end in a slash and so spell
    // another path.
    return policy_file_location(relative.empty() ? base.string() : (base / relative).string());
  }
  std::unique_ptr<LiveWatcher> start(std::size_t limit = 64) {
    auto watcher = LiveWatcher::start(limit);
    // ADD_FAILURE records the error and goes on, so the caller gets null and has to stop the test
    // itself.
    if (!watcher) ADD_FAILURE() << watcher.error();
    return watcher ? std::move(*watcher) : nullptr;
  }
  // Collects messages until `done` holds for them; a bound only keeps a broken build from hanging.
  template <typename Done>
  Seen collect(LiveWatcher& watcher, Done done, bool* overflow = nullptr) {
    Seen seen;
    // 3000 rounds of 10 ms allow at least 30 seconds. done is asked between whole batches, so the
    // result can hold more messages than it asked for.
    for (int i = 0; i < 3000 && !done(seen); ++i) {
      for (WatchEvent& event : watcher.drain()) {
        if (auto* changed = std::get_if<WatchEvent::Changed>(&event.value)) {
          seen.emplace_back(changed->root, changed->folder);
        } else if (overflow != nullptr) {
          *overflow = true;
        }
      }
      if (!done(seen)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
  }
  // What arrives within two poll periods after the last expected message.
  Seen settle(LiveWatcher& watcher, Seen seen) {
    std::this_thread::sleep_for(2 * kLiveWatchPoll);
    for (WatchEvent& event : watcher.drain())
      if (auto* changed = std::get_if<WatchEvent::Changed>(&event.value)) seen.emplace_back(changed->root, changed->folder);
    return seen;
  }
  fs::path base;
};

TEST_F(LiveWatchers, OneKernelWatchPerFolderSharedByItsRootsWithinTheLimit) {
  const int before = kernel_watches();
  auto watcher = start(2);
  ASSERT_TRUE(watcher);
  // Limit 2 counts folders, not registrations: a with r1 and r2 and a/b with r1 and r3 make four
  // registrations on two kernel watches, while a/b/c would need a third.
  EXPECT_EQ(watcher->add_watch("r1", uri("a")), std::nullopt);
  EXPECT_EQ(watcher->add_watch("r2", uri("a")), std::nullopt);
  EXPECT_EQ(watcher->add_watch("r2", uri("a")), std::nullopt) << "a registration is kept once";
  EXPECT_EQ(kernel_watches() - before, 1);
  EXPECT_EQ(watcher->add_watch("r1", uri("a/b")), std::nullopt);
  EXPECT_EQ(watcher->add_watch("r1", uri("a/b/c")), WatchWarning{WatchWarning::Kind::LimitReached});
  EXPECT_EQ(watcher->add_watch("r3", uri("a/b")), std::nullopt) << "a watched folder takes more roots at the limit";
  EXPECT_EQ(watcher->watch_count("r1"), 2u);
  EXPECT_EQ(watcher->watch_count("r3"), 1u);

  watcher->remove_watches("r1");
  EXPECT_EQ(kernel_watches() - before, 2) << "other roots still hold both folders";
  watcher->remove_watches("r2", uri("a"));
  EXPECT_EQ(kernel_watches() - before, 1);
  EXPECT_EQ(watcher->watch_count("r2"), 0u);
  // The folder argument covers what lies below it too: r3 is registered for a/b, and naming the
  // base removes it.
  watcher->remove_watches("r3", uri(""));
  EXPECT_EQ(kernel_watches() - before, 0);

  const struct {
    std::string folder;
    WatchWarning::Kind kind;
    int code;
  } refused[] = {
      {"smb://host/share/a", WatchWarning::Kind::NotLocal, 0},
      {"sftp://host/a", WatchWarning::Kind::NotLocal, 0},
      {uri("missing"), WatchWarning::Kind::WatchFailed, ENOENT},
  };
  // No folder is watched by now, so the limit cannot be the reason for these refusals. The
  // parentheses keep the comma inside the braces from splitting the macro's arguments.
  for (const auto& c : refused) EXPECT_EQ(watcher->add_watch("r1", c.folder), (WatchWarning{c.kind, c.code})) << c.folder;
  EXPECT_EQ(scan_warning_text({WatchWarning::Kind::WatchFailed, ENOENT}),
            "Could not watch a directory: No such file or directory (os error 2)");
  // scan_warning_text is handed the warning and not the watcher, so it says 8192 although this
  // watcher's limit is 2.
  EXPECT_EQ(scan_warning_text({WatchWarning::Kind::LimitReached}),
            "Live watch limit reached (8192 directories). Unwatched directories use timed checks.");
}

TEST_F(LiveWatchers, ChangesArriveOncePerRegistrationAndDeletedFoldersLoseTheirWatches) {
  auto watcher = start();
  ASSERT_TRUE(watcher);
  for (const char* folder : {"a", "a/b", "a/b/c"}) ASSERT_EQ(watcher->add_watch("r1", uri(folder)), std::nullopt);
  ASSERT_EQ(watcher->add_watch("r2", uri("a")), std::nullopt);

  std::ofstream(base / "a/new.txt") << "x";
  // Two messages are the least that can serve both roots; settle() then waits for the rest, as the
  // equal counts below hold only once all records are in.
  const Seen made = settle(*watcher, collect(*watcher, [](const Seen& s) { return s.size() >= 2; }));
  ASSERT_FALSE(made.empty());
  // Creating, writing and closing each give a record; each record reaches both roots.
  EXPECT_EQ(std::ranges::count(made, std::pair<std::string, std::string>{"r1", uri("a")}),
            std::ranges::count(made, std::pair<std::string, std::string>{"r2", uri("a")}));
  EXPECT_TRUE(std::ranges::all_of(made, [&](const auto& m) { return m.second == uri("a"); }));

  // Deleting a watched folder tree reports the folder it was in; its watches go with it.
  fs::remove_all(base / "a/b");
  const Seen gone = settle(*watcher, collect(*watcher, [&](const Seen& s) {
    return std::ranges::count(s, std::pair<std::string, std::string>{"r1", uri("a")}) > 0;
  }));
  EXPECT_GT(std::ranges::count(gone, std::pair<std::string, std::string>{"r1", uri("a")}), 0);
  for (const auto& [root, folder] : gone)
    EXPECT_TRUE(folder == uri("a") || folder == uri("a/b")) << folder << " (a kernel drop gives no message)";
  // r1 had three folders; a/b and a/b/c are deleted, which leaves a.
  EXPECT_EQ(watcher->watch_count("r1"), 1u);
  EXPECT_EQ(watcher->watch_count("r2"), 1u);

  // A watched folder renamed reports its parent.
  ASSERT_EQ(watcher->add_watch("r3", uri("other")), std::nullopt);
  // Nobody watches the base, so the message about it has to come from the watch on the renamed
  // folder itself.
  fs::rename(base / "other", base / "renamed");
  const Seen moved = collect(*watcher, [](const Seen& s) { return !s.empty(); });
  EXPECT_EQ(moved, (Seen{{"r3", uri("")}}));
}

TEST_F(LiveWatchers, OverflowsAreHandedOnOneEach) {
  auto watcher = start();
  ASSERT_TRUE(watcher);
  // post() puts events in without any disk change. The count of two shows that equal events are
  // not merged, and the second drain() that the first one emptied the queue.
  watcher->post(WatchEvent{WatchEvent::Overflow{}});
  watcher->post(WatchEvent{WatchEvent::Overflow{}});
  const auto events = watcher->drain();
  EXPECT_EQ(std::ranges::count_if(events, [](const WatchEvent& e) { return std::holds_alternative<WatchEvent::Overflow>(e.value); }), 2);
  EXPECT_TRUE(watcher->drain().empty());
}

TEST_F(LiveWatchers, TreeRegistrationStopsAtTheLimitAndAtLinks) {
  // The tree under a holds three folders: a, a/b and a/b/c. Following the link would register a
  // fourth at limit 64.
  fs::create_directory_symlink(base / "other", base / "a/link");
  const struct {
    std::size_t limit;
    std::size_t registered;
  } cases[] = {{64, 3}, {2, 2}};
  for (const auto& c : cases) {
    auto watcher = start(c.limit);
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watch_folder_tree(*watcher, uri("a"), nullptr), c.registered) << c.limit;
    EXPECT_EQ(watcher->watch_count("tree"), c.registered);
  }
  auto watcher = start();
  Ref<GCancellable> cancelled = Ref<GCancellable>::adopt(g_cancellable_new());
  g_cancellable_cancel(cancelled.get());
  // The cancellable is already set before the walk, so not even the top folder is registered.
  EXPECT_EQ(watch_folder_tree(*watcher, uri("a"), cancelled.get()), 0u);
  EXPECT_EQ(watch_folder_tree(*watcher, "sftp://host/a", nullptr), 0u);
}

}  // namespace
}  // namespace tw
