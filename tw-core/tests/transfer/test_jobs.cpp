// The transfer jobs as the window starts them: the progress forwarder's 80 ms rule, the write
// guard's look before anything is written, the jobs on the worker pool, and deletes as
// administrator.
#include "tw-core/transfer/jobs.hpp"

#include <gtest/gtest.h>

#include <format>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "transfer_fixture.hpp"
#include "tw-core/location/previous_version.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Jobs = testing::ScratchTest;
using namespace std::chrono_literals;

TEST(ProgressForwarder, PassesAtMostOneKnownFractionEvery80Ms) {
  std::vector<double> sent;
  TransferProgressForwarder forwarder([&](const FileProgress& p) { sent.push_back(p.fraction); });
  // The times are handed to the forwarder instead of being read from a clock, so the steps need no
  // sleeping and come out the same on a slow machine.
  const auto t0 = TransferProgressForwarder::Clock::time_point{} + 1h;
  auto known = [](double f) {
    FileProgress p;
    p.fraction = f;
    return p;
  };
  FileProgress unknown;
  unknown.fraction_known = false;
  // The odd value -1 lets the report be recognised in the list of what was sent.
  unknown.fraction = -1;
  struct Step {
    FileProgress report;
    std::chrono::milliseconds at;
    bool passes;
  };
  // Had the report at 79 ms moved the stamp, 0.3 at 80 ms would be held back. 1.0 passes at 121 ms
  // although only 41 ms have gone by since 80, and it sets the stamp to 121: 150 is 29 ms later
  // and is dropped, 201 is exactly 80 ms later and passes.
  const Step steps[] = {
      {known(0.1), 0ms, true},     // the first
      {known(0.2), 79ms, false},   // too soon
      {unknown, 79ms, true},       // no fraction: always, without moving the stamp
      {known(0.3), 80ms, true},    // 80 ms after the last one passed
      {known(0.4), 120ms, false},  //
      {known(1.0), 121ms, true},   // finished
      {known(0.5), 150ms, false},  // the finished one moved the stamp
      {known(0.6), 201ms, true},
  };
  std::vector<double> expected;
  for (const Step& step : steps) {
    // The return value and the calls to the sink are checked separately, so a report that is said
    // to pass but is not delivered would show in the final comparison.
    EXPECT_EQ(forwarder.forward(step.report, t0 + step.at), step.passes) << step.report.fraction;
    if (step.passes) expected.push_back(step.report.fraction);
  }
  EXPECT_EQ(sent, expected);
}

TEST(ProgressForwarder, ReportsCarryTheRunsBytesAndItems) {
  // The totals carry over from one step to the next, so the steps below only make sense in their
  // order.
  SharedTotals shared;
  shared.totals.total_bytes = 1000;
  shared.totals.total_items = 3;
  auto bytes = [](std::uint64_t count, bool first) {
    FileProgress p;
    p.count = count;
    p.total = 400;
    p.first = first;
    return p;
  };
  struct Step {
    FileProgress report;
    std::uint64_t overall;
    std::pair<std::uint64_t, std::uint64_t> items;
  };
  FileProgress status;
  status.kind = 2;
  status.items = std::pair<std::uint64_t, std::uint64_t>{1, 2};
  FileProgress finished = status;
  finished.items = std::pair<std::uint64_t, std::uint64_t>{2, 2};
  // The second file begins at a count of 0, yet the overall figure stays at 400 and then grows to
  // 500 with its first 100 bytes. In the status reports 1 of 2 becomes 2 of 3, and 2 of 2 becomes
  // 3 of 3, since one file was already done.
  std::vector<Step> steps = {
      {bytes(0, true), 0, {0, 3}},      // the first file begins
      {bytes(300, false), 300, {0, 3}},
      {bytes(400, false), 400, {0, 3}},
      {bytes(0, true), 400, {1, 3}},    // the second file: the first is done
      {bytes(100, false), 500, {1, 3}},
      {status, 0, {2, 3}},              // item counts become file counts
      {finished, 0, {3, 3}},
  };
  for (Step& step : steps) {
    // The report is filled in place, which is why the steps are not const.
    account_progress(shared, step.report);
    // The overall figure and the run's total are only looked at for byte reports; the item counts
    // are checked for both sorts.
    if (step.report.kind == 0) {
      EXPECT_EQ(step.report.overall, step.overall);
      EXPECT_EQ(step.report.run_total, std::optional<std::uint64_t>(1000));
    }
    EXPECT_EQ(step.report.items, std::optional(step.items)) << step.report.count;
  }
}

TEST_F(Jobs, TheWriteGuardRefusesBeforeAnythingIsWritten) {
  write("src/tree/a.txt", "a");
  write("src/tree/deep/b.txt", "b");
  fs::create_directories(path("dst"));
  auto plan = plan_transfer(TransferMode::Move, {uri("src/tree")}, uri("dst"), nullptr);
  ASSERT_TRUE(plan);
  std::vector<std::string> asked;
  // The refused place lies two levels down, so it can only be found in advance by walking the
  // source tree and not by looking at the planned item alone.
  const std::string refused = uri("dst/tree/deep/b.txt");
  OperationContext context;
  context.write_guard = std::make_shared<const OperationContext::WriteGuard>(
      [&](std::string_view where) -> std::optional<NodeError> {
        asked.emplace_back(where);
        if (where == refused) return NodeError::failed("kept by a snapshot");
        return std::nullopt;
      });
  // Both jobs can use the same plan and files because a refused job leaves the disk as it was.
  for (int job = 0; job < 2; ++job) {
    asked.clear();
    auto outcome = job == 0 ? first_part_job(context, *plan, {})
                            : whole_transfer_job(context, *plan, {}, {});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), "kept by a snapshot");
    // The refused place is the last one asked about, which shows that the walk stops at the first
    // refusal.
    EXPECT_EQ(asked.back(), refused);
    EXPECT_TRUE(names("dst").empty());
    EXPECT_EQ(read("src/tree/deep/b.txt"), "b");
  }
  // A move shows the sources it will remove too (the walk's order is the folder's own, so this is
  // seen with a guard that refuses nothing).
  asked.clear();
  OperationContext allowing;
  allowing.write_guard = std::make_shared<const OperationContext::WriteGuard>(
      [&](std::string_view where) -> std::optional<NodeError> {
        asked.emplace_back(where);
        return std::nullopt;
      });
  // Only the pre-scan runs here, so the tree stays where it is and the last check can use the same
  // plan.
  EXPECT_TRUE(prescan_transfer_sources(*plan, allowing));
  EXPECT_NE(std::ranges::find(asked, uri("src/tree/a.txt")), asked.end());
  EXPECT_NE(std::ranges::find(asked, uri("src/tree/deep/b.txt")), asked.end());
  // Without a guard nothing is walked.
  EXPECT_TRUE(prescan_transfer_sources(*plan, OperationContext{}));
}

TEST_F(Jobs, ACopyShowsTheGuardEachPlaceBeforeWritingAndAsItIsWritten) {
  write("src/tree/a.txt", "a");
  write("src/tree/deep/b.txt", "b");
  write("src/tree/deep/c.txt", "c");
  fs::create_directories(path("src/tree/empty"));
  write("src/one.txt", "1");
  // Files and folders alike have a place of their own, the empty folder included, so a guard can
  // refuse a folder that would hold nothing.
  const std::vector<std::string> places = {uri("dst/tree"),           uri("dst/tree/a.txt"),
                                           uri("dst/tree/deep"),      uri("dst/tree/deep/b.txt"),
                                           uri("dst/tree/deep/c.txt"), uri("dst/tree/empty"),
                                           uri("dst/one.txt")};
  struct Row {
    const char* name;
    std::string refused;  // none when empty
  };
  const Row rows[] = {
      {"nothing refused", ""},
      {"the tree's own place", uri("dst/tree")},
      {"a file deep in the tree", uri("dst/tree/deep/c.txt")},
      {"an empty folder", uri("dst/tree/empty")},
      {"the second item", uri("dst/one.txt")},
  };
  for (const Row& row : rows) {
    // Each row runs through both jobs, since the two have to give the guard the same look before
    // they write.
    for (int job = 0; job < 2; ++job) {
      SCOPED_TRACE(std::string(row.name) + (job == 0 ? ", first part" : ", whole job"));
      // A copy that went through leaves its files behind, and the next plan would then find
      // conflicts, so the destination is made anew before planning.
      fs::remove_all(path("dst"));
      fs::create_directories(path("dst"));
      auto plan = plan_transfer(TransferMode::Copy, {uri("src/tree"), uri("src/one.txt")},
                                uri("dst"), nullptr);
      ASSERT_TRUE(plan);
      std::map<std::string, int> asked;
      OperationContext context;
      context.write_guard = std::make_shared<const OperationContext::WriteGuard>(
          [&](std::string_view where) -> std::optional<NodeError> {
            ++asked[std::string(where)];
            if (where == row.refused) return NodeError::failed("kept by a snapshot");
            return std::nullopt;
          });
      auto outcome = job == 0 ? first_part_job(context, *plan, {})
                              : whole_transfer_job(context, *plan, {}, {});
      if (!row.refused.empty()) {
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), "kept by a snapshot");
        // This holds for the second item as well: although the first item was acceptable, none of
        // it is copied, because the whole plan is shown to the guard before the first write.
        EXPECT_TRUE(names("dst").empty());
        continue;
      }
      ASSERT_TRUE(outcome);
      EXPECT_EQ(read("dst/tree/deep/c.txt"), "c");
      EXPECT_EQ(read("dst/one.txt"), "1");
      // Once by the pre-scan, and once more at most as the copy makes it.
      for (const std::string& place : places) {
        // Indexing a map adds a missing key with 0, so a place that was not shown fails this check
        // instead of throwing.
        EXPECT_GE(asked[place], 1) << place;
        EXPECT_LE(asked[place], 2) << place;
      }
    }
  }
}

// Another process lists the copy's destination as a snapshot collection while the copy runs,
// through the sources file: nothing more is written there from the copy's next check on, whether
// the change comes during the walk before the copy or between two of the copy's files.
TEST_F(Jobs, ASnapshotSourceAddedByAnotherProcessStopsACopyBeforeItsNextWrite) {
  constexpr int kFiles = 24;
  // The names run from f00 to f23 with two digits.
  for (int i = 0; i < kFiles; ++i) write(std::format("src/tree/f{:02}.txt", i), "x");
  const std::string read_only =
      "Previous-version locations are read-only in Tidewell. Restore a copy to a different folder first.";
  const std::string sources = path("state/snapshot-sources.json").string();
  // The destination is listed as the snapshots folder of a live folder. From the moment this is
  // read, the real guard has to refuse places below the destination.
  const std::string listed = R"([{"live":")" + path("live").string() + R"(","snapshots":")" +
                             path("dst").string() + R"(","layout":"direct"}])";
  // Written to a new name and renamed over the file, as an editor does; done once the process ends.
  const auto other_process_lists_dst = [&] {
    // The listing and the file's path go in as arguments, where $1 is the text, $2 the path and
    // the extra "sh" fills $0. The shell therefore does not interpret quotes or spaces in them.
    const char* argv[] = {"/bin/sh", "-c", "umask 077 && printf '%s' \"$1\" > \"$2.new\" && mv \"$2.new\" \"$2\"",
                          "sh", listed.c_str(), sources.c_str(), nullptr};
    gint status = -1;
    // The call waits for the child to end, and both the start and the exit status must be good for
    // the change to count as made.
    return g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                        nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
  };
  const struct {
    const char* name;
    int ask;  // the ask about the changed place that the change comes before: 1 walk, 2 copy
  } rows[] = {
      {"during the walk before the copy", 1},
      {"between two of the copy's files", 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(path("dst"));
    fs::remove_all(path("state"));
    fs::create_directories(path("dst"));
    fs::create_directories(path("state"));
    fs::permissions(path("state"), fs::perms::owner_all, fs::perm_options::replace);
    // The guard is made from this object's address, so the service is declared first and outlives
    // it.
    VersionsService service(path("state"));
    const auto guard = PreviousVersions::write_guard(&service);
    const std::string changed_at = uri("dst/tree/f12.txt");
    std::map<std::string, int> asked;
    bool changed = false;
    OperationContext context;
    context.write_guard = std::make_shared<const OperationContext::WriteGuard>(
        [&](std::string_view where) -> std::optional<NodeError> {
          // The counter is per place. With ask 2, the first question about f12.txt comes from the
          // walk and passes; the second comes as the copy is about to write it, and only then is
          // the file changed. The real guard is asked after that, so this very question already
          // has to see the new listing.
          if (++asked[std::string(where)] == row.ask && where == changed_at) changed = other_process_lists_dst();
          return (*guard)(where);
        });
    auto plan = plan_transfer(TransferMode::Copy, {uri("src/tree")}, uri("dst"), nullptr);
    ASSERT_TRUE(plan);
    auto outcome = first_part_job(context, *plan, {});
    // If the place had not been asked about often enough, or the other process had failed, the
    // checks below would say nothing about a change, so the test stops here.
    ASSERT_TRUE(changed);
    // Refused before the copy began, the job fails; refused during it, the item does.
    const std::vector<std::string> told =
        outcome ? outcome->report.report.failures : std::vector<std::string>{outcome.error().message()};
    EXPECT_EQ(told.size(), 1u);
    for (const std::string& text : told) EXPECT_NE(text.find(read_only), std::string::npos) << text;
    // In the other row, files copied before the change may already be there, so an empty
    // destination can only be expected here.
    if (row.ask == 1) {
      EXPECT_TRUE(names("dst").empty());
    }
    // The change comes at f12.txt, so that file and those with higher numbers must be missing,
    // twelve in all.
    for (int i = 12; i < kFiles; ++i)
      EXPECT_FALSE(fs::exists(path(std::format("dst/tree/f{:02}.txt", i)))) << i;
  }
}

// Names GIO writes unchanged in an address, and names it escapes.
const std::vector<std::string> kAwkwardNames = {"plain.txt", "with space", "100% real", "caf\xc3\xa9", "#start",
                                                "end?",      "tilde~-_.x", "bad\xff",   "a+b=c",        "..x",
                                                "-",         "UPPER.TXT",  "a:b;c@d"};

// The places a walk showed the guard as it named them before: GIO's child of each place.
void gio_places(const GioNode& node, std::optional<ItemKind> kind, const GioNode& place,
                std::vector<std::string>& out) {
  // A folder is named before what it holds. Callers that compare the result as a list depend on
  // this order.
  out.push_back(place.uri());
  if (!kind) {
    // A kind that is not known is looked up on the source. If that fails, the place stays in the
    // list and nothing below it is added.
    auto state = node.query_state(nullptr);
    if (!state) return;
    kind = state->kind;
  }
  if (*kind != ItemKind::Folder) return;
  auto children = list_children(node.file(), "standard::name,standard::type", nullptr);
  // A folder that cannot be listed still counts as a place, only without children.
  if (!children) return;
  for (ListedChild& listed : *children) {
    const GFileType type = g_file_info_get_file_type(listed.info.get());
    const GioNode child(std::move(listed.file));
    // Source and place go down in step: the name comes from the source's child, while the address
    // is built on the place's side, where nothing needs to exist.
    auto below = validate_child_name(place, child.file_name());
    // A fatal assertion needs a function that returns void, which is why the list is filled
    // through a parameter.
    ASSERT_TRUE(below);
    // An unknown type is passed on as no kind, so the recursive call asks the child itself.
    const std::optional<ItemKind> kind_of_child =
        type == G_FILE_TYPE_UNKNOWN ? std::nullopt : std::optional{kind_of_type(type)};
    gio_places(child, kind_of_child, *below, out);
  }
}

TEST_F(Jobs, ACopysWalkNamesEachPlaceAsGioNamesIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  // The same names go into two folders, one of which has a space in its own name, so escaping is
  // tested for both the last part of an address and a part in the middle.
  for (const std::string& name : kAwkwardNames) {
    write("src/tree/" + name, "x");
    write("src/tree/sub dir/" + name, "y");
  }
  fs::create_directories(path("src/tree/empty"));
  fs::create_directories(path("src/tree/sub dir/deeper/deepest"));
  // One link leads to a folder and the next to nothing, so the walk has to treat links as GIO's
  // listing does, whether or not they can be followed.
  fs::create_symlink(path("src/tree/sub dir"), path("src/tree/folder link"));
  fs::create_symlink("nowhere", path("src/tree/broken link"));
  ASSERT_EQ(::mkfifo(path("src/tree/fifo").c_str(), 0600), 0);
  write("src/tree/closed/hidden.txt", "z");
  // This folder is set to 0444 below: its names can be read, but without the execute bit nothing
  // inside can be looked up. The closed one, with mode 0, cannot even be listed.
  write("src/tree/listable/inside/file.txt", "w");
  ::chmod(path("src/tree/closed").c_str(), 0);
  ::chmod(path("src/tree/listable").c_str(), 0444);
  fs::create_directories(path("dst/plain"));
  // The name holds a literal "%C3" beside characters that need escaping. In an address its percent
  // sign has to become "%25", or it would be read back as part of an escaped byte.
  fs::create_directories(path("dst/d%C3 é #?"));
  struct Row {
    const char* name;
    GioNode target;
  };
  // The targets are only used for naming; the walk writes nothing. The root is a case of its own
  // because its address already ends in a slash, and the last row reaches the second row's folder
  // by way of its address.
  const Row rows[] = {
      {"a plain folder", node("dst/plain/tree")},
      {"a folder its address escapes", node("dst/d%C3 é #?/tree")},
      {"the root", GioNode::from_uri("file:///")},
      {"a folder by an escaped address",
       GioNode::from_uri(uri("dst") + "/d%25C3%20%C3%A9%20%23%3F")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A tree, a folder whose name is escaped, and a single file, for which the list holds just one
    // place.
    for (const char* source : {"src/tree", "src/tree/sub dir", "src/tree/plain.txt"}) {
      std::vector<std::string> asked;
      const LocationGuard guard = [&](const std::string& where) -> NodeResult<void> {
        asked.push_back(where);
        return {};
      };
      const TreeWalker walker{guard, nullptr, false, false};
      ASSERT_TRUE(walk_folder_tree(walker, node(source), std::nullopt, row.target));
      std::vector<std::string> expected;
      gio_places(node(source), std::nullopt, row.target, expected);
      // The lists are compared in order, so a place that is right but comes at the wrong moment
      // fails too.
      EXPECT_EQ(asked, expected) << source;
    }
  }
  ::chmod(path("src/tree/closed").c_str(), 0700);
  ::chmod(path("src/tree/listable").c_str(), 0700);
}

// GIO lists a big folder in runs; the walk must show its places in the same order.
TEST_F(Jobs, ACopysWalkKeepsGiosOrderInAFolderOfThousands) {
  // 10007 is prime, so the 2500 numbers are all different, and they come out scattered: f0, f7919,
  // f5831 and so on. Creation order and name order thus differ.
  for (int i = 0; i < 2500; ++i) write(std::format("src/many/f{}", (i * 7919) % 10007), "");
  for (const char* folder : {"src/many/a", "src/many/m", "src/many/z"}) write(std::string(folder) + "/inner", "");
  fs::create_symlink("nowhere", path("src/many/link"));
  fs::create_directories(path("dst"));
  std::vector<std::string> asked;
  const LocationGuard guard = [&](const std::string& where) -> NodeResult<void> {
    asked.push_back(where);
    return {};
  };
  ASSERT_TRUE(walk_folder_tree({guard, nullptr, false, false}, node("src/many"), std::nullopt, node("dst/many")));
  std::vector<std::string> expected;
  gio_places(node("src/many"), std::nullopt, node("dst/many"), expected);
  // One for the folder itself, 2500 files, three subfolders, one file in each of those, and the
  // link: 1 + 2500 + 3 + 3 + 1 = 2508. The count guards against two lists that agree because both
  // are cut short.
  ASSERT_EQ(asked.size(), 2508u);
  EXPECT_EQ(asked, expected);
}

TEST_F(Jobs, ACopyNamesEachPlaceItWritesAsGioNamesIt) {
  for (const std::string& name : kAwkwardNames) {
    write("src/tree/" + name, "x");
    write("src/tree/sub dir/" + name, "y");
  }
  fs::create_directories(path("src/tree/empty"));
  fs::create_directories(path("src/tree/sub dir/deeper/deepest"));
  for (const char* target : {"dst/plain", "dst/d%C3 é #?"}) {
    SCOPED_TRACE(target);
    fs::remove_all(path("dst"));
    fs::create_directories(path(target));
    auto plan = plan_transfer(TransferMode::Copy, {uri("src/tree")}, uri(target), nullptr);
    ASSERT_TRUE(plan);
    // A set, because a place can be shown by the pre-scan and again by the copy; which names occur
    // matters here, not how often or in which order.
    std::set<std::string> asked;
    OperationContext context;
    context.write_guard = std::make_shared<const OperationContext::WriteGuard>(
        [&](std::string_view where) -> std::optional<NodeError> {
          asked.emplace(where);
          return std::nullopt;
        });
    auto outcome = whole_transfer_job(context, *plan, {}, {});
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(read(std::string(target) + "/tree/sub dir/caf\xc3\xa9"), "y");
    // Every place shown, by the pre-scan or as the copy wrote it, is GIO's name of a place
    // (the destination folder is shown too).
    std::vector<std::string> places = {uri(target)};
    gio_places(node("src/tree"), std::nullopt, node(std::string(target) + "/tree"), places);
    // Equality works both ways: no expected place is missing, and no place was shown under a
    // differently escaped name.
    EXPECT_EQ(asked, std::set<std::string>(places.begin(), places.end()));
  }
}

// Folder times must be older than the scan by more than its margin for a listing to be kept.
void let_folder_times_settle() { std::this_thread::sleep_for(150ms); }

std::vector<std::string> gio_names(const GioNode& folder) {
  std::vector<std::string> out;
  // A folder that cannot be listed gives an empty list, which then differs from any listing that
  // holds names.
  auto children = list_children(folder.file(), "standard::name", nullptr);
  if (children)
    for (const ListedChild& child : *children) out.emplace_back(g_file_info_get_name(child.info.get()));
  return out;
}

TEST_F(Jobs, AScannedListingComesBackOnlyWhileItsFolderIsUnchanged) {
  for (const char* folder : {"same", "added", "removed", "swapped"})
    for (const char* name : {"a", "b"}) write(std::format("src/{}/{}", folder, name), name);
  let_folder_times_settle();
  write("src/fresh/a", "a");  // changed just before the scan
  ScannedListings listings;
  for (const char* folder : {"same", "added", "removed", "swapped", "fresh"}) {
    FolderStamp stamp;
    // The listing fills the stamp in the same call, so the stamp belongs to the names that are
    // kept with it.
    auto entries = list_local_entries(path(std::string("src/") + folder), nullptr, &stamp);
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const ListedName& entry : *entries) names.push_back(entry.name);
    listings.keep(path(std::string("src/") + folder), stamp, std::move(names));
  }
  // Five folders were offered. The fresh one is turned down because it changed too shortly before
  // its scan for a later change to show in its times.
  EXPECT_EQ(listings.held(), 4u);
  write("src/added/c", "c");
  fs::remove(path("src/removed/a"));
  fs::rename(path("src/swapped"), path("src/swapped.old"));
  // The new folder has the same name and the same entries as the old one, so comparing names would
  // not reveal the swap; the stamp has to.
  for (const char* name : {"a", "b"}) write(std::format("src/swapped/{}", name), name);
  auto same = listings.take(path("src/same"));
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, gio_names(node("src/same")));
  // The unchanged folder is in this list too: its listing was taken above, and taking hands it out
  // only once.
  for (const char* folder : {"same", "added", "removed", "swapped", "fresh"})
    EXPECT_FALSE(listings.take(path(std::string("src/") + folder))) << folder << ": read again";

  // Past the cap nothing more is kept, small or not.
  ScannedListings capped(600);
  for (const char* folder : {"same", "added", "removed"}) {
    FolderStamp stamp;
    ASSERT_TRUE(list_local_entries(path(std::string("src/") + folder), nullptr, &stamp));
    // An old time is put into the stamp so that the age rule accepts all three folders, two of
    // which were changed just above, and the cap alone decides.
    stamp.status.st_mtim = stamp.status.st_ctim = {1, 1};
    // The second folder offers 20 names and goes over the cap of 600. The third offers a single
    // name and is still turned down, so one listing remains.
    std::vector<std::string> names(folder == std::string("added") ? 20 : 1, "name");
    capped.keep(path(std::string("src/") + folder), stamp, std::move(names));
  }
  EXPECT_EQ(capped.held(), 1u);
}

TEST_F(Jobs, ThePreScanKeepsACopysFolderListingsInGiosOrderAndAMovesNone) {
  for (int i = 0; i < 1500; ++i) write(std::format("src/tree/big/f{}", (i * 7919) % 10007), "");
  write("src/tree/a.txt", "a");
  fs::create_directories(path("src/tree/empty"));
  fs::create_directories(path("dst"));
  let_folder_times_settle();
  for (TransferMode mode : {TransferMode::Copy, TransferMode::Move}) {
    auto plan = plan_transfer(mode, {uri("src/tree")}, uri("dst"), nullptr);
    ASSERT_TRUE(plan);
    TransferRun run;
    // The guard lets everything through, but it has to be there, since the pre-scan does not walk
    // without one.
    run.path_guard = [](const std::string&) -> NodeResult<void> { return {}; };
    ASSERT_TRUE(prescan_transfer_sources(*plan, run));
    if (mode == TransferMode::Move) {
      // A move leaves no store of listings at all, not merely an empty one.
      EXPECT_FALSE(run.scanned_listings);
      continue;
    }
    ASSERT_TRUE(run.scanned_listings);
    // The tree, the big folder and the empty one. A listing without names is kept like any other.
    EXPECT_EQ(run.scanned_listings->held(), 3u);
    for (const char* folder : {"src/tree", "src/tree/big", "src/tree/empty"}) {
      auto kept = run.scanned_listings->take(path(folder));
      ASSERT_TRUE(kept) << folder;
      // The big folder holds 1500 entries, enough for a difference in order to show.
      EXPECT_EQ(*kept, gio_names(node(folder))) << folder;
    }
  }
}

// Every folder and file below `root`, with the files' contents.
std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      // The trailing slash sets a folder apart from an empty file of the same name, whose text
      // would also be empty.
      out[name + "/"] = "";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    // The names are relative to the root and the map sorts them, so two trees compare equal
    // whatever order the directories are read in.
    out[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

TEST_F(Jobs, ACopyAfterItsPreScanCopiesTheTreeAsItIsWhenTheCopyReachesIt) {
  struct Row {
    const char* name;
    std::function<void()> change;  // made after the scan listed the tree, before the copy
  };
  const Row rows[] = {
      {"nothing changed", [] {}},
      {"a file added", [this] { write("src/tree/sub/new.txt", "new"); }},
      {"a file removed", [this] { fs::remove(path("src/tree/sub/b.txt")); }},
      {"a file rewritten", [this] { write("src/tree/sub/b.txt", "rewritten"); }},
      {"a folder swapped",
       [this] {
         // The folder moves out of the tree as a whole, and another takes its name with different
         // contents. A copy that went by the listing from the scan would look for names that are
         // no longer there.
         fs::rename(path("src/tree/sub"), path("src/sub.old"));
         write("src/tree/sub/other.txt", "other");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The last row's change altered the source, and may have left the renamed folder beside the
    // tree, so both sides are built again.
    fs::remove_all(path("src"));
    fs::remove_all(path("dst"));
    fs::create_directories(path("dst"));
    write("src/tree/a.txt", "a");
    for (int i = 0; i < 40; ++i) write(std::format("src/tree/sub/f{}.txt", i), std::to_string(i));
    write("src/tree/sub/b.txt", "b");
    write("src/tree/sub/deeper/c.txt", "c");
    // Without this pause the listings would be too fresh to be kept, and the copy would read the
    // folders again in any case.
    let_folder_times_settle();
    auto plan = plan_transfer(TransferMode::Copy, {uri("src/tree")}, uri("dst"), nullptr);
    ASSERT_TRUE(plan);
    bool changed = false;
    OperationContext context;
    // The pre-scan shows the tree's last place after it listed every folder.
    const std::string last = uri("dst/tree/sub/deeper/c.txt");
    context.write_guard = std::make_shared<const OperationContext::WriteGuard>(
        [&](std::string_view where) -> std::optional<NodeError> {
          // The copy shows this place to the guard again when it writes the file. The flag keeps
          // the change to one time; a second swap would rename onto a folder that already has
          // contents.
          if (where == last && !changed) {
            changed = true;
            row.change();
          }
          return std::nullopt;
        });
    auto outcome = whole_transfer_job(context, *plan, {}, {});
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_TRUE(changed);
    // A file that went away after the scan is not a failure, as it is no longer part of the tree
    // when the copy gets there.
    EXPECT_TRUE(outcome->report.report.failures.empty());
    // The source is read after the copy, so the comparison is with the changed tree: the added
    // file must be there and the removed one must not.
    EXPECT_EQ(files_below(path("dst/tree")), files_below(path("src/tree")));
  }
}

// Spins the calling thread's main context until the worker's outcome arrives.
OutcomeResult wait_for(const std::function<void(OutcomeDone)>& start) {
  GMainContext* main = g_main_context_new();
  // The context becomes this thread's default before the job starts, so that the job can pick it
  // up as the place to deliver its result. The check in the callback confirms that the result
  // arrives on the calling thread.
  g_main_context_push_thread_default(main);
  std::optional<OutcomeResult> result;
  const std::thread::id caller = std::this_thread::get_id();
  // The callback refers to locals of this function. That holds because the loop below does not end
  // before the callback has stored a result.
  start([&](OutcomeResult outcome) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    result = std::move(outcome);
  });
  while (!result) g_main_context_iteration(main, TRUE);
  // The pop has to come from the thread that pushed, and before the reference is given up.
  g_main_context_pop_thread_default(main);
  g_main_context_unref(main);
  return std::move(*result);
}

bool trash_listed(const std::string& name) {
  const Ref<GFile> root = adopt(g_file_new_for_uri("trash:///"));
  auto children = list_children(root.get(), "standard::name,trash::orig-path", nullptr);
  if (!children) return false;
  for (const ListedChild& child : *children) {
    // An item may have another name inside the trash than it had before, so the match goes by the
    // last part of its original path.
    const char* orig = g_file_info_get_attribute_byte_string(child.info.get(), "trash::orig-path");
    if (orig != nullptr && fs::path(orig).filename() == name) return true;
  }
  return false;
}

TEST_F(Jobs, JobsRunOnTheWorkerPoolAndReplaceThroughTheRecycleBin) {
  write("src/report.txt", "new");
  write("src/more.bin", pattern(400000));
  write("dst/report.txt", "old");
  auto plan = plan_transfer(TransferMode::Copy, {uri("src/report.txt"), uri("src/more.bin")},
                            uri("dst"), nullptr);
  ASSERT_TRUE(plan);
  // Only report.txt exists on both sides; more.bin is free to be copied in the first part.
  ASSERT_EQ(plan->conflicts.size(), 1u);
  OperationContext context;
  const std::thread::id caller = std::this_thread::get_id();
  // Both are atomic because the sender is called from a worker thread while this one waits.
  std::atomic<int> reports = 0;
  std::atomic<bool> on_caller = false;
  ProgressSender sender = [&](const FileProgress&) {
    ++reports;
    if (std::this_thread::get_id() == caller) on_caller = true;
  };
  auto first = wait_for([&](OutcomeDone done) {
    run_first_part_worker(context, *plan, sender, std::move(done));
  });
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(read("dst/more.bin"), read("src/more.bin"));
  // The first part leaves the conflicting file as it was; it waits for an answer.
  EXPECT_EQ(read("dst/report.txt"), "old");
  auto outcome = wait_for([&](OutcomeDone done) {
    // The first outcome is moved in and the second job adds to it, so it must not be used here
    // afterwards.
    run_answers_worker(context, *plan, {ConflictAnswer::Replace}, std::move(*first), sender,
                       std::move(done));
  });
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_TRUE(outcome->report.report.failures.empty()) << outcome->report.report.failures.front();
  EXPECT_EQ(read("dst/report.txt"), "new");
  EXPECT_GT(reports.load(), 0);
  EXPECT_FALSE(on_caller.load());
  // The report covers both jobs.
  EXPECT_EQ(outcome->report.report.pairs.size(), 2u);
  // The replaced file went to the Recycle Bin, as GVfs's trash:/// on this bus lists it.
  const Ref<GFile> root = adopt(g_file_new_for_uri("trash:///"));
  // The skip comes last on purpose, so that the checks of both copies have already run on a system
  // without a trash service.
  if (!g_file_query_exists(root.get(), nullptr)) GTEST_SKIP() << "no trash:/// (GVfs) on this bus";
  EXPECT_TRUE(trash_listed("report.txt"));
}

TEST_F(Jobs, AFolderRequestOnTheWorkerPoolAndAFaultyWorker) {
  write("src/a.txt", "a");
  fs::create_directories(path("dst"));
  OperationContext context;
  auto moved = wait_for([&](OutcomeDone done) {
    run_transfer_worker(context, {{uri("src/a.txt")}, uri("dst"), TransferMode::Move}, {},
                        std::move(done));
  });
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(read("dst/a.txt"), "a");
  EXPECT_FALSE(fs::exists(path("src/a.txt")));
  auto refused = wait_for([&](OutcomeDone done) {
    // An empty list is refused, and the refusal comes back through the same callback as a normal
    // outcome, so a caller has one way of hearing about both.
    run_duplicate_worker(context, {}, {}, std::move(done));
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Select between 1 and 100,000 items.");
}

class FakeAdmin final : public AdminService {
 public:
  explicit FakeAdmin(std::expected<std::string, NodeError> answer) : answer_(std::move(answer)) {}
  std::expected<std::string, NodeError> resolve_for_delete(std::string_view uri) const override {
    // The addresses are recorded before the answer is given, so a refused request shows up in the
    // list as well.
    asked.emplace_back(uri);
    return answer_;
  }
  // Mutable because the service's method is const, while the test still needs to see what it was
  // asked.
  mutable std::vector<std::string> asked;

 private:
  std::expected<std::string, NodeError> answer_;
};

TEST_F(Jobs, DeletesAsAdministratorGoThroughTheServiceOnly) {
  write("guarded/tree/x.txt", "x");
  TransferRun run;
  TransferReport report;
  // No service: a clean refusal, nothing touched.
  auto none = delete_item_as_admin(run, 1, TransferMode::Delete, 0, uri("guarded/tree"), report);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, NodeError::Kind::NotSupported);
  EXPECT_EQ(none.error().message(), "This item can't be deleted as administrator.");
  EXPECT_TRUE(fs::exists(path("guarded/tree/x.txt")));
  // The service's refusal is the outcome.
  auto refusing = std::make_shared<FakeAdmin>(std::unexpected(NodeError::failed("not here")));
  run.admin_service = refusing;
  auto refused = delete_item_as_admin(run, 1, TransferMode::Delete, 0, uri("guarded/tree"), report);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "not here");
  EXPECT_TRUE(fs::exists(path("guarded/tree/x.txt")));
  // The location the service resolves is what is deleted, permanently.
  auto resolving = std::make_shared<FakeAdmin>(uri("guarded/tree"));
  // The service gives an address that differs from the one passed in below. Only then can the test
  // tell which of the two gets deleted.
  run.admin_service = resolving;
  ASSERT_TRUE(delete_item_as_admin(run, 1, TransferMode::Delete, 0, "admin:///elsewhere", report));
  EXPECT_EQ(resolving->asked, std::vector<std::string>{"admin:///elsewhere"});
  EXPECT_FALSE(fs::exists(path("guarded/tree")));
}

TEST_F(Jobs, ARefusedPermanentDeleteTurnsToTheAdministratorServiceWhenThereIsOne) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes from read-only folders";
  // The file is written first. Mode 0500 then lets the folder be read and entered, but its entries
  // cannot be removed.
  write("locked/item.txt", "i");
  ::chmod(path("locked").c_str(), 0500);
  auto service = std::make_shared<FakeAdmin>(std::unexpected(NodeError::failed("no admin")));
  // Both runs can use the same item because neither manages to delete it.
  for (const bool with_service : {false, true}) {
    TransferRun run;
    if (with_service) run.admin_service = service;
    // The user answers "as administrator" first, then skips.
    int questions = 0;
    run.failure_prompt.on_failure = [&](const ItemFailure&) {
      return FailureAnswer(++questions == 1 ? 1 : kAnswerSkip);
    };
    auto result = transfer_items(run, {TransferMode::Delete, ExistingItemPolicy::Skip, ""},
                                 {uri("locked/item.txt")});
    ASSERT_TRUE(result) << result.error().sentence;
    ASSERT_EQ(result->report.failures.size(), 1u);
    // The service's own message is in the failure only when there was a service to ask.
    EXPECT_EQ(result->report.failures[0].find("no admin") != std::string::npos, with_service)
        << result->report.failures[0];
  }
  // One request in total: the run without a service did not reach it, and the run with one asked a
  // single time before the skip.
  EXPECT_EQ(service->asked, std::vector<std::string>{uri("locked/item.txt")});
  ::chmod(path("locked").c_str(), 0700);
  EXPECT_EQ(read("locked/item.txt"), "i");
}

// Administrator rights as a test can have them: the service opens the item's folder up first.
class GrantingAdmin final : public AdminService {
 public:
  std::expected<std::string, NodeError> resolve_for_delete(std::string_view uri) const override {
    asked.emplace_back(uri);
    // The item must have a local path, since value() throws without one.
    const std::string folder = fs::path(GioNode::from_uri(uri).local_path().value()).parent_path();
    ::chmod(folder.c_str(), 0700);
    // The refusal comes after the folder was opened up, so a test can have a service that fails
    // for a reason other than missing rights.
    if (answer) return std::unexpected(*answer);
    // The address goes back unchanged; the delete now works because the folder has become
    // writable.
    return std::string(uri);
  }
  mutable std::vector<std::string> asked;
  std::optional<NodeError> answer;
};

class ItemLoop : public testing::ScratchTest {
 protected:
  void TearDown() override {
    // The folders get their write permission back before the base class tears down, since the
    // files in a locked folder could not be removed.
    for (const std::string& folder : locked_) ::chmod(path(folder).c_str(), 0700);
    ScratchTest::TearDown();
  }
  std::string locked_file(const std::string& folder, const std::string& name) {
    // Writing has to come before locking, so a folder can take further files only until the first
    // call for it. The folder is noted for unlocking at teardown.
    write(folder + "/" + name, name);
    ::chmod(path(folder).c_str(), 0500);
    locked_.push_back(folder);
    return uri(folder + "/" + name);
  }
  // Answers in turn, the last one again and again; keeps what was asked and told.
  void answer_with(TransferRun& run, std::vector<FailureAnswer> answers) {
    // The answers are captured by value because the handler is called after this function has
    // returned.
    run.failure_prompt.on_failure = [this, answers](const ItemFailure& failure) {
      told.push_back(failure);
      // Failures of class 6 and above are noted but not counted as questions, which lets the tests
      // tell apart what was asked and what was only told.
      if (failure.failure_class >= 6) return kAnswerNotAsked;
      ++questions;
      // With the answers skip, skip, cancel, the third question takes index 2, and a fourth would
      // take index 2 again. The list must hold at least one answer.
      return answers[std::min(questions, answers.size()) - 1];
    };
  }
  std::vector<ItemFailure> told;
  std::size_t questions = 0;
  std::vector<std::string> locked_;
};

TEST_F(ItemLoop, AsAdministratorForAllDeletesLaterRefusedItemsWithoutAsking) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes from read-only folders";
  // The middle item lies in a writable folder, so it can be deleted without the service although
  // it comes after the answer for all.
  const std::vector<std::string> items{locked_file("one", "a"), uri("free/b"),
                                       locked_file("two", "c")};
  write("free/b", "b");
  TransferRun run;
  auto service = std::make_shared<GrantingAdmin>();
  run.admin_service = service;
  // The answer 2 covers the remaining items too, while 1 in the tests around this one covers a
  // single item.
  answer_with(run, {2});
  std::vector<std::string> captions;
  run.progress = [&](const FileProgress& p) { captions.push_back(p.text); };
  auto result = transfer_items(run, {TransferMode::Delete, ExistingItemPolicy::Skip, ""}, items);
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_EQ(questions, 1u);
  EXPECT_TRUE(told[0].transfer_flag);
  EXPECT_TRUE(told[0].more_items);
  // The file in the free folder is missing here: the service is turned to only after an ordinary
  // delete was refused.
  EXPECT_EQ(service->asked, (std::vector<std::string>{items[0], items[2]}));
  EXPECT_EQ(result->report.settled, items);
  EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
  for (const char* gone : {"one/a", "free/b", "two/c"}) EXPECT_FALSE(fs::exists(path(gone)));
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.back(), "3 item(s) completed");
}

TEST_F(ItemLoop, FailuresThatCannotChangeAreToldNotAsked) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes from read-only folders";
  const std::string item = locked_file("locked", "a");
  TransferRun run;
  auto service = std::make_shared<GrantingAdmin>();
  // The service opens the folder and then reports this error, so the second failure is of another
  // kind than the refusal that led to the question.
  service->answer = NodeError{NodeError::Kind::Exists, "An item named “a” already exists."};
  run.admin_service = service;
  answer_with(run, {1});
  auto result = transfer_items(run, {TransferMode::Delete, ExistingItemPolicy::Skip, ""}, {item});
  ASSERT_TRUE(result) << result.error().sentence;
  // Asked once about the refusal; the administrator's Exists is only told, as a notice.
  EXPECT_EQ(questions, 1u);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].failure_class, 7);
  EXPECT_FALSE(told[1].more_items);
  const std::vector<std::string> line{"a: An item named “a” already exists."};
  // The item ends with one line, the later failure, and not with one for each attempt.
  EXPECT_EQ(result->report.failures, line);
  EXPECT_EQ(result->report.asked_failures, line);
}

TEST_F(ItemLoop, ARefusedDestinationIsAskedOnceAndTheAnswerEndsTheItem) {
  // A copy into a folder the user may not write, as the window runs it: one question, and its
  // answer is the item's end; nothing tells of the same failure once more.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  struct Case {
    std::string name;
    bool folder;
    FailureAnswer answer;
  } cases[] = {
      {"file-skip", false, kAnswerSkip},
      {"tree-skip", true, kAnswerSkip},
      {"file-skip-all", false, kAnswerSkipAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has folders of its own, because a locked destination stays locked until teardown.
    const std::string source = c.name + "-src/" + (c.folder ? "box" : "doc.txt");
    write(c.folder ? source + "/a.txt" : source, "d");
    const std::string dst = c.name + "-dst";
    fs::create_directories(path(dst));
    ::chmod(path(dst).c_str(), 0555);
    // Noted by hand, since this folder was not locked through the helper.
    locked_.push_back(dst);
    told.clear();
    questions = 0;
    TransferRun run;
    answer_with(run, {c.answer});
    OperationContext context;
    // The run serves only to build the handler. The job gets it through the context, so the
    // counters of the fixture still see its questions.
    context.on_failure = std::make_shared<const OperationContext::OnFailure>(run.failure_prompt.on_failure);
    auto plan = plan_transfer(TransferMode::Copy, {uri(source)}, uri(dst), nullptr);
    ASSERT_TRUE(plan);
    auto outcome = first_part_job(context, *plan, {});
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(questions, 1u);
    // The failure is told once in total, including notices that are not questions. For the tree
    // this means that the file inside does not raise a second one.
    ASSERT_EQ(told.size(), 1u) << told.back().message;
    EXPECT_EQ(outcome->report.report.failures.size(), 1u);
    // Skipping the only item, or skipping all, is not the same as stopping, so the report is not
    // marked as cancelled.
    EXPECT_FALSE(outcome->report.report.cancelled);
    EXPECT_TRUE(fs::is_empty(path(dst)));
  }
}

TEST_F(ItemLoop, AStopRecordsItsItemAndAttemptsNoMore) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes from read-only folders";
  // Four files are written while the folder is still writable; the helper then adds a fifth, which
  // is not in the list, and locks the folder.
  std::vector<std::string> items;
  for (const char* name : {"a", "b", "c", "d"}) {
    write(std::string("locked/") + name, name);
    items.push_back(uri(std::string("locked/") + name));
  }
  (void)locked_file("locked", "e");
  TransferRun run;
  // a and b are skipped and the stop comes at c, so there are three failures. The fourth item
  // raises no question and leaves no line.
  std::vector<FailureAnswer> answers{kAnswerSkip, kAnswerSkip, kAnswerCancel};
  answer_with(run, answers);
  auto result = transfer_items(run, {TransferMode::Delete, ExistingItemPolicy::Skip, ""}, items);
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_EQ(questions, 3u);
  EXPECT_TRUE(result->report.cancelled);
  ASSERT_EQ(result->report.failures.size(), 3u);
  EXPECT_TRUE(result->report.failures[2].starts_with("c: "));
  // A question was put for each of the three, the one answered with a stop included, so the two
  // lists are the same.
  EXPECT_EQ(result->report.asked_failures, result->report.failures);
  for (const char* name : {"a", "b", "c", "d"}) EXPECT_TRUE(fs::exists(path(std::string("locked/") + name)));
}

TEST_F(ItemLoop, CopiesAsAdministratorGoThroughTheAddressOfTheDestinationForOneOrAll) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  write("src/a", "a");
  write("src/b", "b");
  fs::create_directories(path("dst"));
  ::chmod(path("dst").c_str(), 0500);
  locked_.push_back("dst");
  const struct {
    FailureAnswer answer;
    bool converter;
    std::size_t questions;
    std::vector<std::string> elevated;
    std::string failure;  // of each item, when there is one
  } cases[] = {
      // No way to reach the destination as administrator: told, not asked again.
      {1, false, 2, {}, "This item can't be copied as administrator."},
      // For this item only: the next item's refusal is asked about again.
      {1, true, 2, {"a", "b"}, ""},
      // For all remaining items: asked once.
      {2, true, 1, {"a", "b"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.answer) << c.converter);
    // Emptied for each case, so that files from the case before do not count as copied or get in
    // the way.
    fs::remove_all(path("elevated"));
    fs::create_directories(path("elevated"));
    TransferRun run;
    run.options = CopyOptions::create(0, CopyVerify::Quick);
    // Without a converter the member stays empty, which is the case of a destination that has no
    // administrator address.
    if (c.converter)
      run.admin_address = [this](const std::string& address) -> NodeResult<std::string> {
        // What is converted is the address of the destination folder, not that of the item. The
        // copy then goes to an ordinary writable folder, where its files can be counted.
        EXPECT_EQ(address, uri("dst"));
        return uri("elevated");
      };
    questions = 0;
    told.clear();
    answer_with(run, {c.answer});
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("dst")},
                                 {uri("src/a"), uri("src/b")});
    ASSERT_TRUE(result) << result.error().sentence;
    // In the first case the two questions are one for each item's refusal; the failure that
    // follows the answer is not asked about. For all remaining items, the second refusal is
    // covered by the first answer.
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(names("elevated"), c.elevated);
    // The locked folder stays empty in each case, so the files did arrive through the converted
    // address.
    EXPECT_TRUE(names("dst").empty());
    if (c.failure.empty()) {
      EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
    } else {
      EXPECT_EQ(result->report.failures,
                (std::vector<std::string>{"a: " + c.failure, "b: " + c.failure}));
    }
  }
}

}  // namespace
}  // namespace tw
