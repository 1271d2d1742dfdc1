/*
 * Follows often-visited folders from recorded visit to indexed root. The first tests drive
 * SearchIndex and the pure functions is_frequent_candidate and plan_frequent_roots with fixed
 * times, so scores can be worked out by hand. The last one runs an IndexWorker on a real folder
 * and the system clock, from a stored visit through planning and scanning to switching off.
 * Results are mostly read back with the sqlite3 shell, which ties the tests to table and column
 * names as well as to return values.
 */
#include <gio/gio.h>

#include <algorithm>
#include <format>
#include <fstream>
#include <thread>

#include "index_fixture.hpp"
#include "tw-core/search/frequent.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/worker.hpp"

namespace tw {
namespace {

constexpr double kDay = 86'400;
// The query in visits() subtracts this same number as a literal, so the two must change together.
constexpr double kNow = 1'800'000'000;

class FrequentRoots : public testing::IndexFixture {
 protected:
  void SetUp() override {
    // The base SetUp comes first because open_index needs the `folder` it sets.
    IndexFixture::SetUp();
    index = open_index();
  }
  std::string visits() { return shell("SELECT uri || '=' || score || '@' || (updated - 1800000000) FROM folder_visits ORDER BY uri"); }
  SearchIndex index;
};

TEST_F(FrequentRoots, VisitsCountOncePerMinuteAndHalveEveryWeek) {
  // Off (never set): nothing is written.
  EXPECT_EQ(index.record_folder_visit("file:///srv/a", kNow).value_or(true), false);
  EXPECT_EQ(visits(), "");
  ASSERT_TRUE(index.set_frequent_indexing(true));
  const struct {
    double at;
    std::string stored;
  } steps[] = {
      {kNow, "file:///srv/a=1.0@0.0"},
      {kNow + 30, "file:///srv/a=1.0@0.0"},             // within a minute: the same visit
      {kNow + 7 * kDay, "file:///srv/a=1.5@604800.0"},  // a week later: 1 x 0.5 + 1
  };
  // The steps share one row and build on each other, so their order matters. The second visit, 30
  // seconds on, still returns true but leaves both score and time as they were.
  for (const auto& step : steps) {
    EXPECT_EQ(index.record_folder_visit("file:///srv/a", step.at).value_or(false), true);
    EXPECT_EQ(visits(), step.stored) << step.at;
  }
  // About 3.3 weeks after a single visit its score is below 0.1: the next visit drops it.
  ASSERT_TRUE(index.record_folder_visit("file:///srv/old", kNow + 7 * kDay));
  // This is 24 days after the visit to old: 0.5^(24/7) is about 0.093, under 0.1, so that row
  // goes. The row for a decays from 1.5 to about 0.139 and stays.
  ASSERT_TRUE(index.record_folder_visit("file:///srv/b", kNow + 7 * kDay + 24 * kDay));
  EXPECT_EQ(shell("SELECT group_concat(uri, ',') FROM (SELECT uri FROM folder_visits ORDER BY uri)"),
            "file:///srv/a,file:///srv/b") << "a's score 1.5 is still above 0.1";
  // Switching off forgets every visit and skip.
  ASSERT_TRUE(index.set_frequent_indexing(false));
  // The option row itself remains with the value off; only the rows collected under it are
  // deleted.
  EXPECT_EQ(shell("SELECT (SELECT COUNT(*) FROM folder_visits) || ',' || (SELECT COUNT(*) FROM frequent_skipped) || ',' || "
                  "(SELECT value FROM index_options WHERE name='frequent-indexing')"),
            "0,0,off");
}

TEST_F(FrequentRoots, AtMost256VisitRowsStayTheBestByScoreThenAddress) {
  ASSERT_TRUE(index.set_frequent_indexing(true));
  ASSERT_TRUE(index.record_folder_visit("file:///srv/zz-best", kNow));
  // At 120 seconds apart this counts as a second visit and brings the score to almost 2. The name
  // sorts after every f folder, so only the score can keep this row.
  ASSERT_TRUE(index.record_folder_visit("file:///srv/zz-best", kNow + 120));
  // All 300 have score 1 at the same time, so the address decides between them. The three-digit
  // padding makes text order equal number order.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(index.record_folder_visit(std::format("file:///srv/f{:03}", i), kNow + 120));
  EXPECT_EQ(shell("SELECT COUNT(*) FROM folder_visits"), "256");
  EXPECT_EQ(shell("SELECT COUNT(*) FROM folder_visits WHERE uri='file:///srv/zz-best'"), "1");
  // One of the 256 rows belongs to zz-best, which leaves 255 for f000 to f254.
  EXPECT_EQ(shell("SELECT MAX(uri) FROM folder_visits WHERE uri LIKE 'file:///srv/f%'"), "file:///srv/f254");
}

TEST_F(FrequentRoots, OnlyLocalVisibleFoldersAwayFromHomeAndScratchCount) {
  const std::string home = "file:///home/me";
  const std::vector<MountedType> mounts = {{.mount_point = "/", .fs_type = "ext4"},
                                           {.mount_point = "/mnt/nfs", .fs_type = "nfs4"}};
  // The home folder and its parents don't count, while a visible folder inside it does. Hidden
  // folders are refused together with what lies below them, and /mnt/nfs/share is refused through
  // its nfs4 mount.
  const struct {
    const char* uri;
    bool counts;
  } cases[] = {
      {"file:///home/me/Projects", true}, {"file:///srv/data", true},      {"file:///home/me", false},
      {"file:///home", false},            {"file:///", false},             {"file:///tmp/x", false},
      {"file:///var/tmp", false},         {"file:///proc/1", false},       {"file:///home/me/.cache", false},
      {"file:///home/me/.cache/a", false}, {"file:///mnt/nfs/share", false}, {"sftp://host/data", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_frequent_candidate(c.uri, home, &mounts), c.counts) << c.uri;
  EXPECT_FALSE(is_frequent_candidate("file:///srv/data", home, nullptr)) << "without a mount table nothing counts";
}

TEST_F(FrequentRoots, ThePlanTakesEightStrongFoldersOutsideOtherRoots) {
  // Each visit is stamped with the planning time, so scores reach the plan without decay.
  const auto visit = [](std::string uri, double score) { return FolderVisit{std::move(uri), score, kNow}; };
  std::vector<FolderVisit> nine;
  // Added from f9 down to f1 with equal scores, so the expected f1 to f8 can only come from
  // ordering by address and stopping at eight.
  for (int i = 9; i >= 1; --i) nine.push_back(visit(std::format("file:///srv/f{}", i), 5));
  FrequentPlan plan = plan_frequent_roots(nine, {}, {}, false, {}, kNow, folder);
  EXPECT_EQ(plan.to_add, (std::vector<std::string>{"file:///srv/f1", "file:///srv/f2", "file:///srv/f3", "file:///srv/f4",
                                                   "file:///srv/f5", "file:///srv/f6", "file:///srv/f7", "file:///srv/f8"}));
  EXPECT_EQ(plan_frequent_roots(nine, {}, {}, true, {}, kNow, folder).to_add, std::vector<std::string>{})
      << "the budget is used up";

  const std::filesystem::path user_folder = base / "user";
  std::filesystem::create_directories(user_folder / "inner");
  const std::string user = policy_file_location(user_folder.string());
  const std::vector<IndexRoot> roots = {IndexRoot{.uri = user, .caching = RootCaching::Enabled},
                                        IndexRoot{.uri = "file:///srv/kept", .origin = RootOrigin::Frequent},
                                        IndexRoot{.uri = "file:///srv/covered", .origin = RootOrigin::Frequent}};
  // Scores of 5 and more are strong enough to add a root, 3.9 is not. A root that is already there
  // needs less: kept stays with 2, while gone leaves with 1.4.
  const std::vector<FolderVisit> visits = {
      visit("file:///srv/nest", 6),   visit("file:///srv/nest/in", 7), visit("file:///srv/weak", 3.9),
      visit("file:///srv/kept", 2),   visit(user + "/inner", 9),       visit("file:///srv/skipped", 8),
      visit("file:///srv/gone", 1.4),
  };
  const std::vector<std::string> present = {"file:///srv/gone", "file:///srv/kept", "file:///srv/covered"};
  plan = plan_frequent_roots(visits, present, std::vector<std::string>{"file:///srv/skipped"}, false, roots, kNow, folder);
  // The nested pair gives the stronger one; a user root's folder, a skipped one and 3.9 stay out.
  EXPECT_EQ(plan.to_add, std::vector<std::string>{"file:///srv/nest/in"});
  // Covered has no visit at all, so it goes too. The result is in address order although `present`
  // names gone first.
  EXPECT_EQ(plan.to_remove, (std::vector<std::string>{"file:///srv/covered", "file:///srv/gone"}));
}

TEST_F(FrequentRoots, RootsComeAndGoOnlyAsFrequentOnes) {
  ASSERT_TRUE(index.set_frequent_indexing(true));
  for (int i = 0; i < 9; ++i) {
    const auto added = index.add_frequent_root(std::format("file:///srv/r{}", i));
    ASSERT_TRUE(added);
    // Reaching the limit is not an error: the ninth call succeeds and holds an empty optional.
    EXPECT_EQ(added->has_value(), i < 8) << i;
  }
  ASSERT_TRUE(index.set_root("file:///srv/mine", RootCaching::Enabled, "Mine", HiddenItems::Skip));
  // The "?" fallback keeps an error apart from the expected empty optional.
  EXPECT_EQ(index.add_frequent_root("file:///srv/mine/sub").value_or("?"), std::nullopt) << "covered";
  // The call succeeds but removes nothing, because the root was set by the user.
  ASSERT_TRUE(index.drop_frequent_root("file:///srv/mine"));
  EXPECT_EQ(shell("SELECT COUNT(*) FROM roots WHERE uri='file:///srv/mine'"), "1") << "a user root never goes here";

  // A retired root is skipped for 30 days; an older skip expires at the next retirement.
  shell("UPDATE roots SET pin_added=1 WHERE uri='file:///srv/r7'");
  EXPECT_EQ(index.retire_frequent_root("file:///srv/r7", kNow).value_or(true), false) << "pinned";
  // This skip is 31 days old at kNow, but only 2 days old at the first retirement below, which is
  // dated 29 days back. The second one, at kNow, is therefore the one that finds it expired; r0,
  // at 29 days, is still within the 30.
  shell("INSERT INTO frequent_skipped VALUES('file:///srv/old', " + std::to_string(kNow - 31 * kDay) + ")");
  ASSERT_EQ(index.retire_frequent_root("file:///srv/r0", kNow - 29 * kDay).value_or(false), true);
  ASSERT_EQ(index.retire_frequent_root("file:///srv/r1", kNow).value_or(false), true);
  EXPECT_EQ(index.recent_frequent_skips(kNow).value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"file:///srv/r0", "file:///srv/r1"}));
  EXPECT_EQ(shell("SELECT COUNT(*) FROM frequent_skipped WHERE uri='file:///srv/old'"), "0");
}

TEST_F(FrequentRoots, AStrongVisitMakesAScannedRootThatGoesWhenSwitchedOff) {
  const std::filesystem::path tree = base / "often";
  std::filesystem::create_directories(tree);
  std::ofstream(tree / "report.txt") << "x";
  const std::string uri = policy_file_location(tree.string());
  auto spawned = IndexWorker::spawn(index, list_index_folder, IndexChangeNotifier(), IndexLimits{});
  ASSERT_TRUE(spawned);
  auto worker = std::move(*spawned);
  ASSERT_TRUE(worker->set_frequent_indexing(true));
  EXPECT_EQ(worker->refresh_frequent_roots(false).value_or(true), false);
  // Written straight into the table because the test tree usually lies under /tmp, where a visit
  // would not count. The worker's calls take no time argument, so the row needs the current time
  // rather than kNow.
  shell("INSERT INTO folder_visits VALUES('" + uri + "', 5, " + std::to_string(unix_now_seconds()) + ")");
  EXPECT_EQ(worker->refresh_frequent_roots(true).value_or(true), false) << "paused";
  EXPECT_EQ(worker->refresh_frequent_roots(false).value_or(false), true);
  bool ready = false;
  // The scan runs apart from the refresh call, so its result is polled for: up to 6000 waits of 10
  // ms, about a minute, ending as soon as the root is Ready.
  for (int i = 0; i < 6000 && !ready; ++i) {
    ready = shell("SELECT status || ',' || frequent_added FROM roots WHERE uri='" + uri + "'") == "Ready,1";
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ready);
  // The filter on is_dir leaves out folder rows, so the one file of the tree is the whole answer.
  EXPECT_EQ(shell("SELECT name FROM entries WHERE root='" + uri + "' AND is_dir=0"), "report.txt");
  EXPECT_EQ(worker->refresh_frequent_roots(false).value_or(true), false) << "nothing more changes";
  ASSERT_TRUE(worker->set_frequent_indexing(false));
  // Switching off removes the root together with its scanned entries, not just the visits.
  EXPECT_EQ(shell("SELECT COUNT(*) FROM roots") + "," + shell("SELECT COUNT(*) FROM entries"), "0,0");
  // A visit to a scratch folder never counts.
  ASSERT_TRUE(worker->set_frequent_indexing(true));
  EXPECT_EQ(worker->note_folder_visit("file:///tmp").value_or(true), false);
  EXPECT_EQ(shell("SELECT COUNT(*) FROM folder_visits"), "0");
}

}  // namespace
}  // namespace tw
