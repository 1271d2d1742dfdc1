// The start-up scan of journals left behind, their captions, resume points and adoption, and
// the careful removal of staging folders.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "tw-core/tests/transfer/transfer_fixture.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/unfinished.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::ScratchTest;

// Base for the tests below: each gets a scratch folder with a destination and a journal folder.
// The helpers work in steps. record() builds a journal record in memory, with_staging() adds an
// active item whose staging folder really exists on disk, and leave() writes the record out where
// load_unfinished_transfers() looks for it. A found transfer is used up by the call that decides
// its fate, hence the std::move(found[0]) before adopt, forget and discard_staging.
class Unfinished : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    config_ = {path("journals"), 1.0};
    fs::create_directories(path("dest"));
    // Must exist before write_private() runs, because an ofstream does not create missing folders
    // and would fail without a word.
    fs::create_directories(config_.folder);
    ::chmod(config_.folder.c_str(), 0700);
  }
  // The fill character is repeated 32 times, so '1' and '2' give two different names of the same
  // valid form within one test.
  std::string staging_name(char fill = '0') {
    return ".orvalend-transfer-" + std::string(32, fill) + ".part";
  }
  // A journal as a killed transfer leaves it: record and lock, lock not held.
  std::string leave(const journal::Record& record, std::string id = std::string(32, 'a')) {
    write_private(id + ".json", journal::serialise(record));
    write_private(id + ".lock", "");
    return id;
  }
  // The stream is a temporary that closes at the end of its statement, so the content is on disk
  // before the mode is narrowed to the owner.
  void write_private(const std::string& name, const std::string& content) {
    const fs::path p = config_.folder / name;
    std::ofstream(p, std::ios::binary) << content;
    ::chmod(p.c_str(), 0600);
  }
  // The items are URIs only: src0, src1 and src2 for the default of three. None of these sources
  // is created on disk.
  journal::Record record(journal::Mode mode, std::size_t items = 3) {
    journal::Record r;
    r.mode = mode;
    r.destination = uri("dest");
    for (std::size_t i = 0; i < items; ++i) r.items.push_back(uri("src" + std::to_string(i)));
    return r;
  }
  // Item 1, src1, is the one under way. The payload file makes the staging folder non-empty, so a
  // test can tell whether the data in it survived. The record itself is not written until the
  // caller passes it to leave().
  journal::Record with_staging(journal::Mode mode) {
    auto r = record(mode);
    fs::create_directories(path("dest/" + staging_name()));
    write("dest/" + staging_name() + "/payload", "partial");
    r.active = journal::ActiveRecord{};
    r.active->item = 1;
    r.active->staging = uri("dest/" + staging_name());
    return r;
  }
  std::vector<std::string> journal_files() { return names("journals"); }

  JournalConfig config_;
};

// Each letter is one case: a is valid, b has a lock and no record, c does not parse and has a
// temporary file beside it, e carries version 2, f is too large. After the scan a, e and the
// unrelated notes.txt remain.
TEST_F(Unfinished, TheScanOffersValidJournalsRemovesBrokenOnesAndKeepsOtherVersions) {
  leave(record(journal::Mode::Copy), std::string(32, 'a'));
  write_private(std::string(32, 'b') + ".lock", "");                               // lock only
  write_private(std::string(32, 'c') + ".json", "{not json");                      // broken
  write_private("." + std::string(32, 'c') + "." + std::string(32, 'd'), "half");  // its temp
  write_private(std::string(32, 'e') + ".json",
                R"({"version":2,"mode":"copy","destination":"x","items":["y"]})");
  // 65 << 20 is 65 MiB of blanks.
  write_private(std::string(32, 'f') + ".json", std::string(65 << 20, ' '));  // over the bound
  write_private("notes.txt", "left alone");

  std::vector<KeptJournal> kept;
  // The second argument collects journals that are not offered but stay on disk, here the one of
  // version 2.
  auto found = load_unfinished_transfers(config_, &kept);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id(), std::string(32, 'a'));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].record.filename(), std::string(32, 'e') + ".json");
  found.clear();  // "Later": the lock closes, the journal stays
  const auto files = journal_files();
  // Prefixes are compared, so a record and a lock of the same id are both covered. The temporary
  // file needs its own entry because its name starts with a dot.
  for (const char* gone : {"bbbb", "cccc", ".ccc", "ffff"})
    EXPECT_TRUE(std::ranges::none_of(files, [&](const std::string& f) {
      return f.starts_with(gone);
    })) << gone;
  EXPECT_TRUE(std::ranges::count(files, std::string(32, 'a') + ".json"));
  EXPECT_TRUE(std::ranges::count(files, std::string(32, 'e') + ".json"));
  EXPECT_TRUE(std::ranges::count(files, "notes.txt"));
  // The valid journal is offered again, which also shows that clearing the list above let go of
  // its lock.
  EXPECT_EQ(load_unfinished_transfers(config_).size(), 1u);
}

TEST_F(Unfinished, AJournalOfARunningTransferIsNeitherOfferedNorChanged) {
  std::vector<std::string> items = {uri("src0")};
  auto live = TransferJournal::create(config_, TransferMode::Copy, uri("dest"), items);
  ASSERT_TRUE(live);
  // Taken after create(), so the running transfer's own files are part of the comparison.
  const auto before = journal_files();
  EXPECT_TRUE(load_unfinished_transfers(config_).empty());
  EXPECT_EQ(journal_files(), before);
}

// With nothing copied the bracketed part is left out, and a single item is not given a plural. In
// the last case 4096 bytes copied exceed the total of 2048, and the caption caps them: "2.0 KB of
// 2.0 KB".
TEST_F(Unfinished, Captions) {
  struct Case {
    journal::Mode mode;
    std::size_t items;
    std::uint64_t copied;
    std::optional<std::uint64_t> total;
    std::string expected;
  };
  const std::string folder = "Backup";
  const std::vector<Case> cases = {
      {journal::Mode::Move, 3, 2048, std::nullopt,
       "Tidewell stopped while moving 3 items to Backup (2.0 KB copied)."},
      {journal::Mode::Move, 3, 0, std::nullopt, "Tidewell stopped while moving 3 items to Backup."},
      {journal::Mode::Move, 1, 0, std::nullopt, "Tidewell stopped while moving 1 item to Backup."},
      {journal::Mode::Copy, 2, 4096, 2048,
       "Tidewell stopped while copying 2 items to Backup (2.0 KB of 2.0 KB copied)."},
  };
  for (const Case& c : cases) {
    auto r = record(c.mode, c.items);
    r.copied_bytes = c.copied;
    r.total_bytes = c.total;
    // Built straight from the record with an empty descriptor, since a caption needs neither files
    // on disk nor a held lock.
    UnfinishedTransfer t(r, config_.folder, std::string(32, 'a'), UniqueFd(), 1.0);
    EXPECT_EQ(t.caption(folder), c.expected);
  }
}

TEST_F(Unfinished, ResumePointCarriesTheStagingAndCheckpoint) {
  auto r = with_staging(journal::Mode::Copy);
  r.active->staging_identity = journal::IdentityRecord{9, 10};
  // The file is 32 MiB (1 << 25) and the checkpoint stands at half of it, 16 MiB (1 << 24). The
  // tail is 64 hex digits, so 32 bytes, of which the last, tail[31], is 0xff.
  r.active->file = journal::FileRecord{
      .size = 1 << 25,
      .modified = journal::TimeRecord{100, 7},
      .identity = journal::IdentityRecord{1, 2},
      .checkpoint = journal::CheckpointRecord{1 << 24, std::string(62, '0') + "FF"}};
  UnfinishedTransfer t(r, config_.folder, std::string(32, 'a'), UniqueFd(), 1.0);
  auto point = t.resume_point();
  ASSERT_TRUE(point);
  EXPECT_EQ(point->item, journal_item_key(uri("src1")));
  EXPECT_FALSE(point->move);
  EXPECT_EQ(point->target->staging_uri, uri("dest/" + staging_name()));
  EXPECT_EQ(point->target->staging_identity, (ItemIdentity{9, 10}));
  ASSERT_TRUE(point->target->checkpoint);
  EXPECT_EQ(point->target->checkpoint->offset, 1u << 24);
  EXPECT_EQ(point->target->checkpoint->tail[31], 0xff);
  EXPECT_EQ(point->target->checkpoint->source.size, 1u << 25);
  EXPECT_EQ(point->target->checkpoint->source.modified, (ItemTime{100, 7}));
  // A record without an active item has nothing to go on with, so it yields no resume point.
  EXPECT_FALSE(UnfinishedTransfer(record(journal::Mode::Copy), config_.folder, "x", UniqueFd(), 1)
                   .resume_point());
}

// The journal lists src0 to src2, with src0 settled and src1 active. The new run asks for src2
// and, in the first round only, src1. The active entry survives only in that round, while the
// settled index 0 is kept in both.
TEST_F(Unfinished, AdoptionKeepsTheActiveItemOnlyWhenItIsStillAsked) {
  for (const bool still_asked : {true, false}) {
    auto r = with_staging(journal::Mode::Copy);
    r.settled = {0};
    r.settled_bytes = 500;
    leave(r);
    auto found = load_unfinished_transfers(config_);
    ASSERT_EQ(found.size(), 1u);
    std::vector<std::string> items = {uri("src2")};
    if (still_asked) items.push_back(uri("src1"));
    // The lock passes from the found entry to the adopted journal, which is why the scan further
    // down finds nothing.
    auto journal = std::move(found[0]).adopt(items);
    const auto adopted = journal->record();
    EXPECT_EQ(adopted.active.has_value(), still_asked);
    EXPECT_EQ(adopted.settled, std::vector<std::uint32_t>{0});
    // Counting goes on from what the interrupted run had settled.
    journal->settle_item(uri("src2"), 100);
    // 500 bytes settled before the interruption plus 100 for src2.
    EXPECT_EQ(journal->record().settled_bytes, 600u);
    // Same id and lock: a second scan sees a running transfer.
    EXPECT_TRUE(load_unfinished_transfers(config_).empty());
    // The next round leaves a journal under the same id and must find it unlocked, so this round's
    // hold on it may not outlast the loop body.
    TransferJournalGuard guard(journal);
  }
}

// The item is moved to the front and the others keep their order. A plain swap would give src2,
// src1, src0 instead.
TEST_F(Unfinished, TheInterruptedItemIsResumedFirst) {
  std::vector<std::string> items = {uri("src0"), uri("src1"), uri("src2")};
  ResumePoint point{std::make_shared<ResumeTarget>(), journal_item_key(uri("src2")), false};
  resume_first(items, point);
  EXPECT_EQ(items, (std::vector<std::string>{uri("src2"), uri("src0"), uri("src1")}));
}

// Forgetting drops the record and its lock but not the payload, which after an interrupted move
// may be the last copy of the data.
TEST_F(Unfinished, ForgetRemovesTheJournalAndLeavesTheDestination) {
  leave(with_staging(journal::Mode::Move));
  auto found = load_unfinished_transfers(config_);
  ASSERT_EQ(found.size(), 1u);
  std::move(found[0]).forget();
  EXPECT_TRUE(journal_files().empty());
  EXPECT_TRUE(fs::exists(path("dest/" + staging_name() + "/payload")));
}

TEST_F(Unfinished, ForgettingRunsOnAWorkerAndAnswersOnTheMainContext) {
  leave(record(journal::Mode::Copy));
  auto found = load_unfinished_transfers(config_);
  ASSERT_EQ(found.size(), 1u);
  // The optional tells "no answer yet" from an answer, and the expected inside it tells success
  // from an error.
  std::optional<std::expected<bool, FileOpError>> result;
  forget_unfinished_transfer(OperationContext{}, std::move(found[0]),
                             [&](std::expected<bool, FileOpError> r) { result = std::move(r); });
  // The answer is delivered through the main context, so the test has to run it. Each iteration
  // may block until something happens; 2000 bounds the number of iterations, not the time.
  for (int i = 0; i < 2000 && !result; ++i) g_main_context_iteration(nullptr, TRUE);
  // *result is tested for holding a value rather than an error; the bool inside is not looked at.
  ASSERT_TRUE(result && *result);
  EXPECT_TRUE(journal_files().empty());
}

TEST_F(Unfinished, JournalsBehindALinkedFolderAreNotTrusted) {
  leave(record(journal::Mode::Copy));
  fs::create_symlink(config_.folder, path("linked"));
  EXPECT_TRUE(load_unfinished_transfers({path("linked"), 1.0}).empty());
  // The record and the lock that leave() wrote are both still there.
  EXPECT_EQ(journal_files().size(), 2u);
}

TEST_F(Unfinished, DiscardingStagingOfAMoveIsRefusedAndChangesNothing) {
  leave(with_staging(journal::Mode::Move));
  auto found = load_unfinished_transfers(config_);
  ASSERT_EQ(found.size(), 1u);
  auto result = std::move(found[0]).discard_staging();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().sentence.find("only copy"), std::string::npos);
  EXPECT_TRUE(fs::exists(path("dest/" + staging_name() + "/payload")));
  // The journal is offered again, so the refused call has also given up its lock.
  EXPECT_EQ(load_unfinished_transfers(config_).size(), 1u);
}

TEST_F(Unfinished, DiscardingStagingOfACopyRemovesItThenTheJournal) {
  leave(with_staging(journal::Mode::Copy));
  auto found = load_unfinished_transfers(config_);
  ASSERT_EQ(found.size(), 1u);
  // As in the move test, src1 does not exist on disk, so the mode of the record is the one
  // difference between the refusal there and the removal here.
  ASSERT_TRUE(std::move(found[0]).discard_staging());
  EXPECT_FALSE(fs::exists(path("dest/" + staging_name())));
  EXPECT_TRUE(journal_files().empty());
}

// The refused cases are a regular file with a staging name, a link with a staging name that leads
// to a folder worth keeping, and a real folder with another name. Following the link would delete
// the file called precious.
TEST_F(Unfinished, OnlyRealStagingFoldersAreEverRemoved) {
  write("dest/" + staging_name('1'), "a file with a staging name");
  fs::create_directories(path("elsewhere/keep"));
  write("elsewhere/keep/precious", "x");
  fs::create_symlink(path("elsewhere/keep"), path("dest/" + staging_name('2')));
  fs::create_directories(path("dest/ordinary"));
  fs::create_directories(path("dest/" + staging_name('3')));
  for (const std::string& name : {staging_name('1'), staging_name('2'), std::string("ordinary")})
    EXPECT_FALSE(remove_staging_folder(uri("dest/" + name), std::nullopt)) << name;
  EXPECT_TRUE(fs::exists(path("dest/" + staging_name('1'))));
  EXPECT_TRUE(fs::exists(path("elsewhere/keep/precious")));
  EXPECT_TRUE(fs::exists(path("dest/ordinary")));
  // A staging folder that is no longer the recorded one stays.
  EXPECT_FALSE(remove_staging_folder(uri("dest/" + staging_name('3')), ItemIdentity{1, 1}));
  EXPECT_TRUE(fs::exists(path("dest/" + staging_name('3'))));
  // Without a recorded identity there is nothing to compare, so name and type are enough. This has
  // to come after the mismatch check above, which needs the folder to be there.
  EXPECT_TRUE(remove_staging_folder(uri("dest/" + staging_name('3')), std::nullopt));
  EXPECT_FALSE(fs::exists(path("dest/" + staging_name('3'))));
  // A folder that is already gone counts as removed, so repeating a removal is not an error.
  EXPECT_TRUE(remove_staging_folder(uri("dest/" + staging_name('4')), std::nullopt));  // absent
}

// Removing an entry needs write permission on its parent folder, which mode 0500 takes away. Root
// is not bound by that, so the deletion would succeed and the test is skipped.
TEST_F(Unfinished, DeletionIsRetriedOnMtpOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may remove anything";
  fs::create_directories(path("locked/" + staging_name()));
  ::chmod(path("locked").c_str(), 0500);  // the staging folder cannot leave it
  for (const bool mtp : {false, true}) {
    std::vector<std::chrono::milliseconds> waits;
    // The wait is passed in as a function that only notes the duration, so the test checks the
    // pauses without sleeping through them.
    auto result = delete_staging_with_retries(node("locked/" + staging_name()), std::nullopt, mtp,
                                              [&](auto ms) { waits.push_back(ms); });
    EXPECT_FALSE(result);
    if (mtp) {
      // The pauses are 500 ms and then 1500 ms, and the result is still a failure once they are
      // used up.
      EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500),
                                                               std::chrono::milliseconds(1500)}));
    } else {
      EXPECT_TRUE(waits.empty());
    }
  }
}

// The same folder meets three answers in turn: claimed, it is left and success is reported; for a
// move whose source is gone, it is kept with an error; for a move whose source is still there, it
// is removed.
TEST_F(Unfinished, AClaimedOrMovedAwayStagingIsNeverDiscarded) {
  fs::create_directories(path("dest/" + staging_name()));
  auto target = std::make_shared<ResumeTarget>();
  target->staging_uri = uri("dest/" + staging_name());
  // The point shares the target through a shared_ptr, so changing target->claimed afterwards is
  // seen through it.
  ResumePoint copy{target, uri("src0"), false};
  target->claimed = true;
  EXPECT_TRUE(discard_interrupted_staging(copy));
  EXPECT_TRUE(fs::exists(path("dest/" + staging_name())));
  target->claimed = false;
  // Nothing exists at this path, so the staging folder may hold the only data left.
  ResumePoint move{target, path("gone-source"), true};
  auto kept = discard_interrupted_staging(move);
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().second.kind, NodeError::Kind::RecoveryRequired);
  EXPECT_TRUE(fs::exists(path("dest/" + staging_name())));
  EXPECT_EQ(unfinished_staging_message(target->staging_uri, true, kept.error().second),
            "The interrupted move left an incomplete staging folder at " +
                path("dest/" + staging_name()).string() + ". Inspect it before removing it.");
  // With a file at the source path, the staged data is no longer the last copy and may go.
  write("src-still-here", "x");
  ResumePoint move_back{target, path("src-still-here"), true};
  EXPECT_TRUE(discard_interrupted_staging(move_back));
  EXPECT_FALSE(fs::exists(path("dest/" + staging_name())));
}

}  // namespace
}  // namespace tw
