#include "tw-core/transfer/plan.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "transfer_fixture.hpp"
#include "tw-core/transfer/changed_copies.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/jobs.hpp"
#include "tw-core/transfer/replace.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Planning = testing::ScratchTest;

TransferRun quick_run() {
  TransferRun run;
  run.options = CopyOptions::create(0, CopyVerify::Quick);
  return run;
}

TEST_F(Planning, PlansPlainEntriesConflictsAndMerges) {
  write("src/a.txt", "new a");
  write("src/b.txt", "b");
  write("src/folder/x", "new x");
  write("src/folder/Y", "y");
  write("dst/a.txt", "old a");
  write("dst/folder/x", "old x");
  auto plan = plan_transfer(TransferMode::Copy,
                            {uri("src/a.txt"), uri("src/b.txt"), uri("src/folder")}, uri("dst"), nullptr);
  ASSERT_TRUE(plan) << plan.error().message();
  ASSERT_EQ(plan->conflicts.size(), 2u);
  EXPECT_EQ(plan->conflicts[0].incoming_uri, uri("src/a.txt"));
  EXPECT_EQ(plan->conflicts[0].incoming.size, 5u);
  EXPECT_EQ(plan->conflicts[1].existing_uri, uri("dst/folder/x"));
  EXPECT_EQ(conflict_name(plan->conflicts[1]), "x");
  EXPECT_EQ(plan->merge_folders, std::vector<std::string>{uri("src/folder")});
  std::vector<std::pair<int, std::string>> entries;
  for (const auto& e : plan->entries) entries.emplace_back(e.kind, e.source);
  // Children of a merged folder come sorted by their lower-case names.
  EXPECT_EQ(entries, (std::vector<std::pair<int, std::string>>{
                         {2, uri("src/a.txt")}, {0, uri("src/b.txt")},
                         {2, uri("src/folder/x")}, {0, uri("src/folder/Y")}}));

  auto outcome = whole_transfer_job(quick_run(), *plan, {ConflictAnswer::KeepBoth, ConflictAnswer::Replace});
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_TRUE(outcome->report.report.failures.empty());
  EXPECT_EQ(read("dst/a.txt"), "old a");
  EXPECT_EQ(read("dst/a (2).txt"), "new a");
  EXPECT_EQ(read("dst/b.txt"), "b");
  EXPECT_EQ(read("dst/folder/x"), "new x");
  EXPECT_EQ(read("dst/folder/Y"), "y");
  ASSERT_TRUE(outcome->undo);
  // A copy that replaced something is a group: the created items, and what was overwritten.
  const auto* group = std::get_if<undo::Replace>(&outcome->undo->value);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->lost, std::vector<std::string>{uri("dst/folder/x")});
  EXPECT_EQ(group->kind, UndoKind::Copy);
}

TEST_F(Planning, SkippedConflictsWriteNothing) {
  write("src/a", "new");
  write("dst/a", "old");
  auto plan = plan_transfer(TransferMode::Move, {uri("src/a")}, uri("dst"), nullptr);
  ASSERT_TRUE(plan);
  auto first = first_part_job(quick_run(), *plan);
  ASSERT_TRUE(first);
  auto outcome = answers_job(quick_run(), *plan, {ConflictAnswer::Skip}, *first);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->report.report.skipped, std::vector<std::string>{uri("src/a")});
  EXPECT_EQ(read("dst/a"), "old");
  EXPECT_EQ(read("src/a"), "new");
  EXPECT_FALSE(outcome->undo);
}

TEST_F(Planning, AMergingMoveRemovesTheEmptiedSourceFolder) {
  write("src/folder/one", "1");
  write("src/folder/two", "2");
  write("dst/folder/one", "old");
  auto plan = plan_transfer(TransferMode::Move, {uri("src/folder")}, uri("dst"), nullptr);
  ASSERT_TRUE(plan);
  auto outcome = whole_transfer_job(quick_run(), *plan, {ConflictAnswer::Replace});
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(read("dst/folder/one"), "1");
  EXPECT_EQ(read("dst/folder/two"), "2");
  EXPECT_FALSE(fs::exists(path("src/folder")));
  const auto& settled = outcome->report.report.settled;
  EXPECT_NE(std::ranges::find(settled, uri("src/folder")), settled.end());
  EXPECT_EQ(outcome->result_items, std::vector<std::string>{uri("dst/folder")});
  const auto* group = std::get_if<undo::Replace>(&outcome->undo->value);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->steps.size(), 2u);
  EXPECT_EQ(std::get<undo::FoldersRemoved>(group->steps[1].value).uris,
            std::vector<std::string>{uri("src/folder")});
}

TEST_F(Planning, CopiesIntoTheirOwnFolderAreDuplicated) {
  write("dir/note.txt", "n");
  auto plan = plan_transfer(TransferMode::Copy, {uri("dir/note.txt")}, uri("dir"), nullptr);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->entries.size(), 1u);
  EXPECT_EQ(plan->entries[0].kind, 1);
  auto outcome = whole_transfer_job(quick_run(), *plan, {});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(read("dir/note - Copy.txt"), "n");
  EXPECT_EQ(std::get<undo::Copies>(outcome->undo->value).uris,
            std::vector<std::string>{uri("dir/note - Copy.txt")});
  // A move into its own folder has nothing to do.
  auto move = plan_transfer(TransferMode::Move, {uri("dir/note.txt")}, uri("dir"), nullptr);
  ASSERT_TRUE(move);
  EXPECT_TRUE(move->entries.empty());
}

// Each folder of a duplicate is one step of the failure protocol: a failed folder is asked about
// (offering "for all" while folders follow), tried again or left out, and the folders done before
// keep their copies and their undo step. The guard hears of every folder before anything is copied.
TEST_F(Planning, DuplicateFoldersAreAskedAboutOneByOneAndKeepWhatWasDone) {
  struct Case {
    std::string name;
    std::vector<std::string> items;
    FailureAnswer answer;
    bool more_items;
    std::vector<std::string> copies;
    std::size_t failures;
  } cases[] = {
      {"try again", {"a/x.txt", "b/y.txt"}, 0, false, {"a/x - Copy.txt", "b/y - Copy.txt"}, 0},
      {"skip", {"a/x.txt", "b/y.txt"}, kAnswerSkip, false, {"a/x - Copy.txt"}, 1},
      {"skip all", {"a/x.txt", "b/y.txt"}, kAnswerSkipAll, false, {"a/x - Copy.txt"}, 1},
      {"cancel", {"b/y.txt", "a/x.txt"}, kAnswerCancel, true, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("a"));
    fs::remove_all(path("b"));
    write("a/x.txt", "x");
    std::vector<std::string> items;
    for (const std::string& item : c.items) items.push_back(uri(item));
    OperationContext context;
    context.verify = CopyVerify::Quick;
    // Whether a copy was on disk when the guard first heard of each folder.
    std::map<std::string, bool> copied_when_asked;
    context.write_guard = std::make_shared<const OperationContext::WriteGuard>(
        [&](std::string_view where) -> std::optional<NodeError> {
          for (const char* folder : {"a", "b"})
            if (where == uri(folder)) copied_when_asked.try_emplace(folder, fs::exists(path("a/x - Copy.txt")));
          return std::nullopt;
        });
    std::vector<ItemFailure> asked;
    context.on_failure = std::make_shared<const OperationContext::OnFailure>([&](const ItemFailure& failure) {
      asked.push_back(failure);
      // The folder is back for the second try.
      if (c.answer == 0) write("b/y.txt", "y");
      return c.answer;
    });
    auto outcome = duplicate_job(context, items, {});
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(copied_when_asked, (std::map<std::string, bool>{{"a", false}, {"b", false}}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].label, "b");
    EXPECT_EQ(asked[0].uri, uri("b"));
    EXPECT_EQ(asked[0].more_items, c.more_items);
    std::vector<std::string> copies;
    for (const std::string& copy : c.copies) {
      copies.push_back(uri(copy));
      EXPECT_TRUE(fs::exists(path(copy))) << copy;
    }
    EXPECT_EQ(outcome->result_items, copies);
    EXPECT_EQ(fs::exists(path("a/x - Copy.txt")), c.answer != kAnswerCancel);
    if (copies.empty()) {
      EXPECT_FALSE(outcome->undo);
    } else {
      ASSERT_TRUE(outcome->undo);
      EXPECT_EQ(std::get<undo::Duplicates>(outcome->undo->value).uris, copies);
    }
    const OperationReport& report = outcome->report.report;
    ASSERT_EQ(report.failures.size(), c.failures);
    if (c.failures > 0) {
      EXPECT_TRUE(report.failures[0].starts_with("b: ")) << report.failures[0];
    }
    EXPECT_EQ(report.cancelled, c.answer == kAnswerCancel);
  }
}

// Keeping both runs the checks of a request into a folder first: a destination the guard
// refuses, or none at all, ends the run before anything is written.
// A server, share or drive itself, or a file-system root, among the items refuses the whole
// duplicate with its reason before anything is copied.
TEST_F(Planning, ADuplicateOfARootOrAShareItselfCopiesNothing) {
  write("a/x.txt", "x");
  const struct {
    const char* item;
    const char* refusal;
  } cases[] = {
      {"smb://nas/", "Open the network share first, then select files or folders inside it. The share itself cannot be "
                     "renamed, moved, copied or trashed here."},
      {"sftp://host/", "Open a folder on the server first, then select files or folders inside it. The server itself "
                       "cannot be renamed, moved, copied or trashed here."},
      {"file:///", "Filesystem roots cannot be copied, moved or trashed as items."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    auto outcome = duplicate_job(quick_run(), {uri("a/x.txt"), c.item});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), c.refusal);
    EXPECT_EQ(names("a"), std::vector<std::string>{"x.txt"});
  }
}

TEST_F(Planning, KeepingBothChecksItsDestinationBeforeWriting) {
  write("src/x.txt", "new");
  write("dst/x.txt", "old");
  auto plan = plan_transfer(TransferMode::Copy, {uri("src/x.txt")}, uri("dst"), nullptr);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->conflicts.size(), 1u);
  OperationContext context;
  context.verify = CopyVerify::Quick;
  context.write_guard = std::make_shared<const OperationContext::WriteGuard>(
      [&](std::string_view where) -> std::optional<NodeError> {
        if (where == uri("dst")) return NodeError::failed("kept by a snapshot");
        return std::nullopt;
      });
  auto refused = answers_job(context, *plan, {ConflictAnswer::KeepBoth}, TransferOutcome{}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "kept by a snapshot");
  TransferPlan nowhere = *plan;
  nowhere.entries[0].destination.clear();
  auto unplaced = answers_job(OperationContext{}, nowhere, {ConflictAnswer::KeepBoth}, TransferOutcome{}, {});
  ASSERT_FALSE(unplaced);
  EXPECT_EQ(unplaced.error().message(), "Choose a destination folder.");
  EXPECT_EQ(names("dst"), std::vector<std::string>{"x.txt"});
}

// A transfer into several folders counts its items over the whole job: every report the job's
// sender gets counts the plan's entries, done never goes back at the next folder, and only the
// end of the last folder reads as complete.
TEST_F(Planning, ItemsAreCountedOverTheWholeJobAcrossFolders) {
  write("src/f/a", "a");
  write("src/f/b", "b");
  write("src/g/c", "c");
  fs::create_directories(path("dst/f"));
  fs::create_directories(path("dst/g"));
  auto plan = plan_transfer(TransferMode::Copy, {uri("src/f"), uri("src/g")}, uri("dst"), nullptr);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->entries.size(), 3u);
  OperationContext context;
  context.verify = CopyVerify::Quick;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> counted;
  std::vector<double> finished;
  auto outcome = whole_transfer_job(context, *plan, {}, [&](const FileProgress& report) {
    if (report.items) counted.push_back(*report.items);
    if (report.kind == 2 && report.fraction_known) finished.push_back(report.fraction);
  });
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(read("dst/g/c"), "c");
  ASSERT_FALSE(counted.empty());
  std::uint64_t last = 0;
  for (const auto& [done, total] : counted) {
    EXPECT_EQ(total, 3u);
    EXPECT_GE(done, last);
    last = done;
  }
  EXPECT_EQ(last, 3u);
  ASSERT_FALSE(finished.empty());
  for (std::size_t i = 0; i + 1 < finished.size(); ++i) EXPECT_LT(finished[i], 1.0);
  EXPECT_EQ(finished.back(), 1.0);
}

// A folder that receives more items than one transfer takes gets them in batches: 100,001
// entries into one folder run as 100,000 and 1, and the last one is copied.
TEST_F(Planning, AFolderOfMoreItemsThanOneTransferTakesRunsInBatches) {
  write("src/last.txt", "last");
  fs::create_directories(path("dst"));
  TransferPlan plan;
  plan.destination = uri("dst");
  plan.mode = TransferMode::Copy;
  // Sources that are gone by the time they run fail one by one without a question.
  const std::string gone = uri("src") + "/gone-";
  for (int i = 0; i < 100000; ++i) plan.entries.push_back({0, 0, gone + std::to_string(i), plan.destination});
  plan.entries.push_back({0, 0, uri("src/last.txt"), plan.destination});
  plan.sources = {uri("src/last.txt")};
  auto outcome = first_part_job(quick_run(), plan);
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(read("dst/last.txt"), "last");
  EXPECT_EQ(outcome->report.report.failures.size(), 100000u);
  EXPECT_EQ(outcome->report.report.pairs.size(), 1u);
}

TEST_F(Planning, ReplacedLocalFilesGoToTheRecycleBinFirst) {
  write("src/report.txt", "new");
  write("dst/report.txt", "old");
  auto plan = plan_transfer(TransferMode::Copy, {uri("src/report.txt")}, uri("dst"), nullptr);
  ASSERT_TRUE(plan);
  OperationContext context;
  context.verify = CopyVerify::Quick;
  auto outcome = whole_transfer_job(transfer_run_from_context(context), *plan,
                                    {ConflictAnswer::Replace}, &context);
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_TRUE(outcome->report.report.failures.empty()) << outcome->report.report.failures.front();
  EXPECT_EQ(read("dst/report.txt"), "new");
  // The old file waits in the Recycle Bin, and the undo step knows to bring it back.
  const fs::path bin = fs::path(g_get_user_data_dir()) / "Trash/files/report.txt";
  std::ifstream kept(bin);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
  const auto* group = std::get_if<undo::Replace>(&outcome->undo->value);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->kept, std::vector<std::string>{path("dst/report.txt").string()});
}

// Recycling through the engine gives its own undo step: the items as they were, and a time
// taken before anything went, so every road that recycles can be undone.
TEST_F(Planning, RecyclingItemsGivesAnUndoStepOfTheirPlacesAndTime) {
  write("bin-me/a.txt", "a");
  write("bin-me/b.txt", "b");
  TransferRun run = quick_run();
  const std::int64_t before = g_get_real_time() / G_USEC_PER_SEC;
  auto outcome = move_items_into_folder(run, {{uri("bin-me/a.txt"), uri("bin-me/b.txt")}, std::nullopt,
                                              TransferMode::Recycle, ExistingItemPolicy::Skip});
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_FALSE(fs::exists(path("bin-me/a.txt")));
  ASSERT_TRUE(outcome->undo);
  const auto* trashed = std::get_if<undo::Trashed>(&outcome->undo->value);
  ASSERT_NE(trashed, nullptr);
  EXPECT_EQ(trashed->paths, (std::vector<std::string>{path("bin-me/a.txt").string(), path("bin-me/b.txt").string()}));
  EXPECT_GE(trashed->trashed_at, before);
  EXPECT_LE(trashed->trashed_at, g_get_real_time() / G_USEC_PER_SEC);
}

TEST_F(Planning, RefusesWhatIsNoFolder) {
  write("file", "f");
  auto plan = plan_transfer(TransferMode::Copy, {uri("file")}, uri("file"), nullptr);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().message(), "Open a destination folder before pasting.");
  // A link to a folder is a destination; a link to a file, to nothing or to what cannot be
  // read is not (GIO describes such a link by itself, without a failure).
  fs::create_directories(path("real"));
  fs::create_directories(path("locked/inner"));
  fs::create_symlink(path("real"), path("to-folder"));
  fs::create_symlink(path("file"), path("to-file"));
  fs::create_symlink(path("nowhere"), path("dangling"));
  fs::create_symlink(path("locked/inner"), path("unreadable"));
  EXPECT_TRUE(plan_transfer(TransferMode::Copy, {uri("file")}, uri("to-folder"), nullptr));
  ::chmod(path("locked").c_str(), 0);
  for (const char* refused : {"to-file", "dangling", "unreadable"}) {
    auto plan_of = plan_transfer(TransferMode::Copy, {uri("file")}, uri(refused), nullptr);
    ASSERT_FALSE(plan_of) << refused;
    EXPECT_EQ(plan_of.error().message(), "Open a destination folder before pasting.") << refused;
  }
  ::chmod(path("locked").c_str(), 0700);
  auto none = plan_transfer(TransferMode::Copy, {}, uri("."), nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "Select between 1 and 100,000 items.");
}

TEST_F(Planning, LateErrorsBecomeOneLineAndKeepTheDoneWork) {
  write("dst/x", "x");
  TransferRunState state = prepare_transfer_run({uri("dst"), {}, {}, {}, {}, TransferMode::Copy}, {},
                                                quick_run(), std::nullopt);
  auto early = finish_run_error(state, std::unexpected(FileOpError::other("boom")));
  EXPECT_FALSE(early);
  state.pairs.push_back({"a", "b"});
  auto late = finish_run_error(state, std::unexpected(FileOpError::other("boom")));
  EXPECT_TRUE(late);
  EXPECT_EQ(state.outcome.report.report.failures, std::vector<std::string>{"dst: boom"});
  auto cancelled = finish_run_error(state, std::unexpected(FileOpError::cancelled()));
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(state.outcome.report.report.cancelled);
  EXPECT_EQ(state.outcome.report.report.failures.size(), 1u);
}

// Every road that makes items records each one as it wrote it, so that Undo tells an older file
// put in its place from the one it made, whatever their dates.
TEST_F(Planning, EachRoadRecordsTheItemsItMadeForUndo) {
  struct Road {
    const char* name;
    std::function<OutcomeResult(const std::string& folder)> run;
  };
  const auto planned = [&](TransferMode mode, const std::string& item, const std::string& folder) -> OutcomeResult {
    auto plan = plan_transfer(mode, {uri(item)}, uri(folder), nullptr);
    if (!plan) return std::unexpected(plan.error());
    return whole_transfer_job(quick_run(), *plan, {});
  };
  const std::vector<Road> roads = {
      {"copy", [&](const std::string& folder) { return planned(TransferMode::Copy, "src/a.txt", folder); }},
      {"copy into a folder",
       [&](const std::string& folder) {
         TransferRun run = quick_run();
         return move_items_into_folder(run, {{uri("src/a.txt")}, uri(folder), TransferMode::Copy});
       }},
      {"duplicate", [&](const std::string&) { return duplicate_job(quick_run(), {uri("src/a.txt")}); }},
      {"extraction's move",
       [&](const std::string& folder) {
         write("staging/a.txt", "a");
         auto moved = planned(TransferMode::Move, "staging/a.txt", folder);
         if (moved && moved->undo) moved->undo = for_extraction(*moved->undo, {});
         return moved;
       }},
  };
  write("src/a.txt", "a");
  int n = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::string folder = "dst" + std::to_string(++n);
    fs::create_directories(path(folder));
    auto outcome = road.run(folder);
    ASSERT_TRUE(outcome) << outcome.error().message();
    ASSERT_TRUE(outcome->undo);
    const std::vector<std::string> created = outcome->undo->created_paths();
    ASSERT_EQ(created.size(), 1u);
    std::vector<std::string> recorded;
    for (const MadeItem& made : outcome->undo->made_items()) recorded.push_back(made.uri);
    ASSERT_EQ(recorded, created);
    // An older file of the same size moved into the made item's place.
    write("backup", "b");
    const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ::utimensat(AT_FDCWD, path("backup").c_str(), old, 0);
    const std::string made_path = GioNode::from_uri(created.front()).local_path().value_or("");
    fs::rename(path("backup"), made_path);
    std::uint32_t budget = kChangedCopiesBudget;
    EXPECT_TRUE(changed_made_label(outcome->undo->made_items().front(), budget));
  }
}

TEST(UndoSteps, CopyStepsAndRemovedFolders) {
  const UndoStep move{undo::Moves{{{"a", "A"}, {"b", "B"}, {"c", "C"}}}};
  EXPECT_EQ(for_extraction(move, {"B"}), (UndoStep{undo::Copies{{"A", "C"}}}));
  EXPECT_FALSE(for_extraction(move, {"A", "B", "C"}));
  const UndoStep group{undo::Replace{{move, UndoStep{undo::FoldersRemoved{{"f"}}}}, {}, {}, {}, UndoKind::Move}};
  EXPECT_FALSE(for_extraction(group, {"A", "B", "C"}));
  const UndoStep copy{undo::Copies{{"x"}}};
  const UndoStep wrapped = with_removed_folder(copy, "gone");
  const auto& steps = std::get<undo::Replace>(wrapped.value).steps;
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0], (UndoStep{undo::FoldersRemoved{{"gone"}}}));
  EXPECT_EQ(steps[1], copy);
}

// Names of copies kept beside their originals: the suffix goes between stem and extension, and
// a long stem gives up whole characters so the name still fits in 255 bytes.
TEST(CopyNames, SuffixSitsBeforeTheLastExtensionAndLongStemsShrink) {
  struct Case {
    std::string name;
    unsigned number;
    bool folder;
    std::string expected;  // empty: refused with `refusal`
    std::string refusal = "This file name is too long to generate a duplicate name.";
  };
  const std::string long_stem(251, 'a');
  const std::string e_acute = "\u00e9";
  std::string wide;
  while (wide.size() + 2 <= 251) wide += e_acute;  // 250 bytes of two-byte characters
  const Case cases[] = {
      {"report.pdf", 1, false, "report - Copy.pdf"},
      {"report.pdf", 2, false, "report - Copy (2).pdf"},
      {"archive.tar.gz", 1, false, "archive.tar - Copy.gz"},
      {".bashrc", 1, false, ".bashrc - Copy"},
      {"..notes.txt", 1, false, "..notes - Copy.txt"},
      {"...", 1, false, "... - Copy"},
      {"name.", 1, false, "name - Copy."},
      {"photos.2024", 1, true, "photos.2024 - Copy"},
      {long_stem + ".txt", 1, false, std::string(244, 'a') + " - Copy.txt"},
      {wide + ".txt", 1, false, wide.substr(0, 244) + " - Copy.txt"},
      {"a" + std::string(249, 'x').insert(0, "."), 1, false, ""},
      // The name is checked before anything is built from it.
      {std::string(256, 'a'), 1, false, "", "This name is longer than 255 bytes."},
      {"a\\b.txt", 1, false, "", "A name cannot contain slashes or control characters."},
      {"line\nbreak", 2, true, "", "A name cannot contain slashes or control characters."},
      {"..", 1, true, "", "Enter a non-empty file name, not “.” or “..”."},
  };
  for (const Case& c : cases) {
    const auto made = copy_name(c.name, c.number, c.folder);
    if (c.expected.empty()) {
      ASSERT_FALSE(made.has_value()) << c.name;
      EXPECT_EQ(made.error().message(), c.refusal) << c.name;
      continue;
    }
    ASSERT_TRUE(made.has_value()) << c.name << ": " << made.error().message();
    EXPECT_EQ(*made, c.expected) << c.name;
    EXPECT_LE(made->size(), 255u);
    EXPECT_TRUE(g_utf8_validate(made->data(), static_cast<gssize>(made->size()), nullptr)) << *made;
  }
}

// Keeping both of an item whose name the rules refuse fails that item with the reason, and
// writes nothing.
TEST_F(Planning, KeepingBothOfANameTheRulesRefuseFailsWithTheReason) {
  const std::string name = "a\\b.txt";
  write("src/" + name, "new");
  write("dst/" + name, "old");
  TransferRun run;
  run.options = CopyOptions::create(0, CopyVerify::Quick);
  auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::KeepBoth, uri("dst")},
                               {uri("src/" + name)});
  ASSERT_TRUE(result) << result.error().sentence;
  ASSERT_EQ(result->report.failures.size(), 1u);
  EXPECT_NE(result->report.failures[0].find("A name cannot contain slashes or control characters."),
            std::string::npos)
      << result->report.failures[0];
  EXPECT_EQ(names("dst"), std::vector<std::string>{name});
  EXPECT_EQ(read("dst/" + name), "old");
}

// The search cache hears each changed folder once, in the order the transfer met them.
TEST(ChangedFolders, EntriesThenTheDestinationThenTheSourcesParents) {
  struct Case {
    const char* name;
    std::vector<TransferEntry> entries;
    std::string destination;
    std::vector<std::string> sources;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"destination equal to an entry's folder",
       {{0, 0, "file:///home/u/a/x", "file:///home/u/b"}, {2, 0, "file:///home/u/c/y", "file:///home/u/b/sub"}},
       "file:///home/u/b",
       {"file:///home/u/a/x", "file:///home/u/c/y"},
       {"file:///home/u/b", "file:///home/u/b/sub", "file:///home/u/a", "file:///home/u/c"}},
      {"sources from one folder", {}, "file:///srv/to", {"file:///srv/from/1", "file:///srv/from/2"},
       {"file:///srv/to", "file:///srv/from"}},
      {"an item at the root", {}, "file:///srv", {"file:///top"}, {"file:///srv", "file:///"}},
      {"a share's item", {}, "file:///srv", {"smb://host/share/f"}, {"file:///srv", "smb://host/share"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changed_folders_of_transfer(c.entries, c.destination, c.sources), c.expected) << c.name;
}

// A staged folder's final modes go to the folders the copy recorded, each reached through
// recorded folders only; a cancelled install sets no inner mode.
TEST_F(Planning, AnInstalledFolderTakesOnlyTheModesItsCopyRecordedAndACancelSetsNone) {
  const auto mode_of = [&](const std::string& relative) {
    struct stat st{};
    EXPECT_EQ(::stat(path(relative).c_str(), &st), 0) << relative;
    return st.st_mode & 07777;
  };
  for (const bool cancel : {false, true}) {
    const std::string in = cancel ? "in-cancel" : "in";
    const std::string out = cancel ? "out-cancel" : "out";
    for (const char* folder : {"/a/b", "/c"}) fs::create_directories(path(in + folder));
    for (const char* folder : {"", "/a", "/a/b", "/c"}) ::chmod(path(in + folder).c_str(), 0755);
    PendingFolderPermissions pending;
    pending[uri(in)] = PendingMode{path(in).string(), 0750, true};
    pending[uri(in + "/a/b")] = PendingMode{path(in + "/a/b").string(), 0700, true};  // below an unrecorded "a"
    pending[uri(in + "/c")] = PendingMode{path(in + "/c").string(), 0711, true};
    Ref<GCancellable> cancellable = adopt(g_cancellable_new());
    if (cancel) g_cancellable_cancel(cancellable.get());
    auto installed = install_folder(node(in), node(out), &pending, cancellable.get());
    if (cancel) {
      ASSERT_FALSE(installed);
      EXPECT_EQ(mode_of(in + "/c"), 0755u) << "a cancelled install changed a mode";
      EXPECT_EQ(mode_of(in + "/a/b"), 0755u);
      continue;
    }
    ASSERT_TRUE(installed) << installed.error().message();
    EXPECT_EQ(mode_of(out), 0750u);
    EXPECT_EQ(mode_of(out + "/c"), 0711u);
    EXPECT_EQ(mode_of(out + "/a/b"), 0755u) << "a folder below one without a record was entered";
  }
}

}  // namespace
}  // namespace tw
