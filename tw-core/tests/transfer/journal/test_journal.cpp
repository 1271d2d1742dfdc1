// The live journal: its private files, what each engine call records, the throttled saves,
// checkpoints of bytes made durable, and release by the guard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "tw-core/blake3/blake3.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/journal.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::ScratchTest;

class Journal : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    config_ = {path("journals"), 1.0};
    fs::create_directories(path("dest"));
    dest_ = uri("dest");
    items_ = {uri("a"), uri("b"), uri("c")};
  }
  std::shared_ptr<TransferJournal> make(double interval = 1.0,
                                        TransferMode mode = TransferMode::Copy) {
    config_.save_interval_seconds = interval;
    auto j = TransferJournal::create(config_, mode, dest_, items_);
    EXPECT_TRUE(j) << (j ? "" : j.error());
    return j ? *j : nullptr;
  }
  journal::Record on_disk(TransferJournal& j) {
    j.wait_for_saves();
    return on_disk_now(j);
  }
  // What the disk holds when the call returns, without waiting for the writer.
  journal::Record on_disk_now(TransferJournal& j) {
    auto r = journal::parse(read(fs::relative(j.record_path(), root_)));
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : journal::Record{};
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  GioNode staging_node(char fill = '0') {
    const std::string name = ".orvalend-transfer-" + std::string(32, fill) + ".part";
    fs::create_directories(path("dest/" + name));
    return node("dest/" + name);
  }
  static ItemState file_state(std::uint64_t size) {
    ItemState s;
    s.kind = ItemKind::File;
    s.size = size;
    s.identity = ItemIdentity{1, 2};
    s.modified = ItemTime{1'700'000'000, 5};
    return s;
  }

  JournalConfig config_;
  std::string dest_;
  std::vector<std::string> items_;
};

TEST_F(Journal, CreationWritesAPrivateFirstRecordAndTheGuardRemovesEverything) {
  auto j = make();
  ASSERT_TRUE(j);
  EXPECT_EQ(mode_of(config_.folder), 0700u);
  EXPECT_EQ(mode_of(j->record_path()), 0600u);
  EXPECT_EQ(mode_of(config_.folder / (j->id() + ".lock")), 0600u);
  const std::string text = read(fs::relative(j->record_path(), root_));
  EXPECT_TRUE(text.starts_with(R"({"version":1,"mode":"copy",)")) << text;
  EXPECT_NE(
      text.find(
          R"("settled":[],"totalBytes":null,"copiedBytes":0,"settledBytes":0,"active":null})"),
      std::string::npos);
  { TransferJournalGuard guard(j); }
  EXPECT_TRUE(j->closed());
  EXPECT_TRUE(fs::is_empty(config_.folder));
  // Nothing more is written once closed.
  j->settle_item(items_[0], 10);
  EXPECT_TRUE(fs::is_empty(config_.folder));
}

// The rename of each record must reach the disk too; the flusher does it, not the copy.
TEST_F(Journal, EachSavedRecordHasItsFolderFlushed) {
  const std::uint64_t before = background_folder_flushes();
  auto j = make(0.0);
  wait_for_folder_flushes();
  const std::uint64_t created = background_folder_flushes();
  EXPECT_GT(created, before);
  j->begin_item(items_[0]);
  j->settle_item(items_[0], 10);
  j->wait_for_saves();
  wait_for_folder_flushes();
  EXPECT_GT(background_folder_flushes(), created);
  EXPECT_EQ(on_disk(*j).settled, std::vector<std::uint32_t>{0});
}

TEST_F(Journal, NoJournalForRequestsItCannotDescribe) {
  std::vector<std::string> none;
  std::vector<std::string> too_many(100'001, uri("a"));
  EXPECT_FALSE(TransferJournal::create(config_, TransferMode::Copy, dest_, none));
  EXPECT_FALSE(TransferJournal::create(config_, TransferMode::Copy, dest_, too_many));
  EXPECT_FALSE(TransferJournal::create(config_, TransferMode::Copy, "", items_));
  EXPECT_EQ(TransferJournal::create(config_, TransferMode::Recycle, dest_, items_).error(),
            "only copies and moves are journalled");
  EXPECT_FALSE(TransferJournal::create(config_, TransferMode::Delete, dest_, items_));
}

TEST_F(Journal, ARecordTheReaderWouldRefuseIsNeverWritten) {
  // 100,000 items of 700 bytes: over the reader's 64 MiB bound.
  std::vector<std::string> items(100'000, uri("a") + std::string(700, 'x'));
  auto j = TransferJournal::create(config_, TransferMode::Copy, dest_, items);
  EXPECT_FALSE(j);
  EXPECT_TRUE(!fs::exists(config_.folder) || fs::is_empty(config_.folder));
}

TEST_F(Journal, SettlingListsEachItemOnceAndSavesAtMostOncePerInterval) {
  auto j = make(60.0);
  j->add_planned(true, 300);
  j->begin_item(items_[0]);
  j->settle_item(items_[0], 100);
  auto disk = on_disk(*j);
  EXPECT_EQ(disk.settled, std::vector<std::uint32_t>{0});
  EXPECT_EQ(disk.settled_bytes, 100u);
  EXPECT_EQ(disk.copied_bytes, 100u);
  EXPECT_EQ(disk.total_bytes, std::optional<std::uint64_t>(300));
  // Within the interval the next settle stays in memory.
  j->settle_item(items_[1], 200);
  j->settle_item(items_[1], 200);
  EXPECT_EQ(on_disk(*j).settled, std::vector<std::uint32_t>{0});
  EXPECT_EQ(j->record().settled, (std::vector<std::uint32_t>{0, 1}));
  // An item outside the journal only moves the count.
  j->settle_item(uri("elsewhere"), 250);
  EXPECT_EQ(j->record().settled.size(), 2u);
}

// The copy hands its saves to a writer and goes on: saves made while one is being written
// replace each other, and what the disk keeps in the end is the newest, never an older one
// written after it.
TEST_F(Journal, SavesMadeFasterThanTheDiskLeaveTheNewestRecord) {
  items_.clear();
  for (int i = 0; i < 200; ++i) items_.push_back(uri("i" + std::to_string(i)));
  auto j = make(0.0);
  j->add_planned(true, 200 * 10);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    j->begin_item(items_[i]);
    j->settle_item(items_[i], (i + 1) * 10);
  }
  const auto disk = on_disk(*j);
  EXPECT_EQ(disk.settled.size(), 200u);
  EXPECT_EQ(disk.settled, j->record().settled);
  EXPECT_EQ(disk.settled_bytes, 2000u);
  // Nothing is left behind but the record and its lock, and the guard still removes it all.
  EXPECT_EQ(std::distance(fs::directory_iterator(config_.folder), fs::directory_iterator()), 2);
  { TransferJournalGuard guard(j); }
  EXPECT_TRUE(fs::is_empty(config_.folder));
}

TEST_F(Journal, StagingIsRecordedOnlyForTheCurrentItemInsideTheDestination) {
  auto j = make(0.0);
  const GioNode staging = staging_node();
  j->set_staging(staging, ItemIdentity{3, 4});  // no current item
  EXPECT_FALSE(j->record().active);
  j->begin_item(items_[1]);
  // Staging names anywhere but right below the destination.
  const std::vector<std::string> outside{"dest/sub/", "dest-b/", "",
                                         "dest/.orvalend-transfer-" + std::string(32, '2') + ".part/"};
  for (const std::string& folder : outside) {
    const std::string elsewhere = folder + ".orvalend-transfer-" + std::string(32, '1') + ".part";
    fs::create_directories(path(elsewhere));
    j->set_staging(node(elsewhere), {});
    EXPECT_FALSE(j->record().active->staging) << elsewhere;
  }
  fs::create_directories(path("dest/plain"));
  j->set_staging(node("dest/plain"), {});
  EXPECT_FALSE(j->record().active->staging);
  j->set_staging(staging, ItemIdentity{3, 4});
  const auto disk = on_disk(*j);
  ASSERT_TRUE(disk.active);
  EXPECT_EQ(disk.active->item, 1u);
  EXPECT_EQ(disk.active->staging, staging.uri());
  EXPECT_EQ(disk.active->staging_identity, (journal::IdentityRecord{3, 4}));
}

TEST_F(Journal, OnlyLargeFilesGetAFileRecordAndItIsSavedAtOnce) {
  auto j = make(60.0);
  j->begin_item(items_[0]);
  j->set_staging(staging_node(), {});
  j->record_file(file_state(16'777'215), false);
  EXPECT_FALSE(j->record().active->file);
  j->record_file(file_state(16'777'216), false);
  const auto disk = on_disk_now(*j);
  ASSERT_TRUE(disk.active && disk.active->file);
  EXPECT_EQ(disk.active->file->size, 16'777'216u);
  EXPECT_EQ(disk.active->file->identity, (journal::IdentityRecord{1, 2}));
  EXPECT_EQ(disk.active->file->modified, (journal::TimeRecord{1'700'000'000, 5}));
}

TEST_F(Journal, CheckpointsNameDurableBytesAtLeastEightMebibytesApart) {
  constexpr std::uint64_t kMiB = 1 << 20;
  const std::uint64_t size = 100 * kMiB;
  const std::string content = pattern(40 * kMiB);
  auto j = make(0.0);
  j->begin_item(items_[0]);
  const GioNode staging = staging_node();
  j->set_staging(staging, {});
  j->record_file(file_state(size), false);
  write("dest/" + staging.file_name() + "/payload", content);
  const GioNode payload = staging.child("payload");
  std::vector<std::uint64_t> taken;
  for (std::uint64_t at : {4 * kMiB, 8 * kMiB, 12 * kMiB, 16 * kMiB + 1, 20 * kMiB, 30 * kMiB}) {
    ASSERT_TRUE(j->record_checkpoint(payload, at, at, nullptr));
    const auto cp = j->record().active->file->checkpoint;
    if (cp && (taken.empty() || taken.back() != cp->offset)) taken.push_back(cp->offset);
  }
  EXPECT_EQ(taken, (std::vector<std::uint64_t>{8 * kMiB, 16 * kMiB + 1, 30 * kMiB}));
  const auto disk = on_disk(*j);
  ASSERT_TRUE(disk.active->file->checkpoint);
  EXPECT_EQ(disk.active->file->checkpoint->offset, 30 * kMiB);
  const auto tail = blake3(std::string_view(content).substr(30 * kMiB - 65536, 65536));
  EXPECT_EQ(disk.active->file->checkpoint->tail, blake3_hex(tail));
  // Never beyond the recorded size.
  ASSERT_TRUE(j->record_checkpoint(payload, size + 1, size + 1, nullptr));
  EXPECT_EQ(j->record().active->file->checkpoint->offset, 30 * kMiB);
  // A new record of the same file keeps the checkpoint only when asked and still matching.
  j->record_file(file_state(size), true);
  EXPECT_TRUE(j->record().active->file->checkpoint);
  ItemState changed = file_state(size);
  changed.modified->nanoseconds = 6;
  j->record_file(changed, true);
  EXPECT_FALSE(j->record().active->file->checkpoint);
}

TEST_F(Journal, CheckpointsWaitForTheSaveInterval) {
  constexpr std::uint64_t kMiB = 1 << 20;
  auto j = make(3600.0);
  j->begin_item(items_[0]);
  const GioNode staging = staging_node();
  j->set_staging(staging, {});
  j->record_file(file_state(64 * kMiB), false);
  write("dest/" + staging.file_name() + "/payload", pattern(32 * kMiB));
  const GioNode payload = staging.child("payload");
  ASSERT_TRUE(j->record_checkpoint(payload, 8 * kMiB, 8 * kMiB, nullptr));
  ASSERT_TRUE(j->record_checkpoint(payload, 24 * kMiB, 24 * kMiB, nullptr));
  EXPECT_EQ(j->record().active->file->checkpoint->offset, 8 * kMiB);
}

// A checkpoint tells a resumed copy that its bytes are on the device: it is taken under the
// journal's lock, its record is saved only once the sync is done (so after a power cut the
// journal is behind the data, never ahead), and a sync that fails is the copy's failure, with
// nothing recorded.
TEST_F(Journal, ACheckpointIsSavedOnlyAfterItsBytesAreSyncedAndAFailedSyncIsTheCopysFailure) {
  constexpr std::uint64_t kMiB = 1 << 20;
  const std::string content = pattern(16 * kMiB);
  // The checkpoint in the record on disk; `now`: as the disk holds it, without waiting for the
  // journal (whose lock the sync holds).
  const auto saved_checkpoint = [&](TransferJournal& j, bool now = false) -> std::optional<std::uint64_t> {
    if (!fs::exists(j.record_path())) return std::nullopt;
    const auto disk = now ? on_disk_now(j) : on_disk(j);
    if (!disk.active || !disk.active->file || !disk.active->file->checkpoint) return std::nullopt;
    return disk.active->file->checkpoint->offset;
  };
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the sync fails" : "the sync succeeds");
    auto j = make(0.0);
    j->begin_item(items_[0]);
    const GioNode staging = staging_node();
    j->set_staging(staging, {});
    j->record_file(file_state(64 * kMiB), false);
    write("dest/" + staging.file_name() + "/payload", content);
    std::optional<std::uint64_t> saved_during_sync = 1;
    std::atomic<bool> syncing = false, another_call_waited = false;
    std::thread other;
    TransferJournal::set_checkpoint_sync_for_tests([&](const GioNode& node, GCancellable* cancellable) -> NodeResult<void> {
      saved_during_sync = saved_checkpoint(*j, true);
      syncing = true;
      // Another copy worker's report waits for the lock until the checkpoint is done.
      other = std::thread([&] {
        j->settle_item(items_[1], 0);
        another_call_waited = !syncing;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      syncing = false;
      if (fails) return std::unexpected(NodeError::failed("Input/output error"));
      return node.sync_and_drop_cache(cancellable);
    });
    auto taken = j->record_checkpoint(staging.child("payload"), 8 * kMiB, 8 * kMiB, nullptr);
    TransferJournal::set_checkpoint_sync_for_tests({});
    if (other.joinable()) other.join();
    EXPECT_EQ(saved_during_sync, std::nullopt) << "saved before its sync";
    EXPECT_TRUE(another_call_waited);
    if (fails) {
      ASSERT_FALSE(taken);
      EXPECT_EQ(taken.error().message(), "Input/output error");
      EXPECT_FALSE(j->record().active->file->checkpoint);
      EXPECT_EQ(saved_checkpoint(*j), std::nullopt);
    } else {
      ASSERT_TRUE(taken) << taken.error().message();
      EXPECT_EQ(saved_checkpoint(*j), 8 * kMiB);
      EXPECT_EQ(on_disk(*j).active->file->checkpoint->tail,
                blake3_hex(blake3(std::string_view(content).substr(8 * kMiB - 65536, 65536))));
    }
    TransferJournalGuard guard(j);
  }
}

// The copy of a large file whose checkpoint cannot be made fails with the checkpoint's error and
// leaves no half-made file at its destination; the same copy with a working disk succeeds.
TEST_F(Journal, ACopyWhoseCheckpointFailsFailsWithItsError) {
  constexpr std::uint64_t kMiB = 1 << 20;
  write("large.bin", pattern(24 * kMiB));
  items_ = {uri("large.bin")};
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "the disk fails the sync" : "the disk syncs");
    fs::remove_all(path("dest"));
    fs::create_directories(path("dest"));
    auto j = make(1.0);
    std::atomic<int> syncs = 0;
    TransferJournal::set_checkpoint_sync_for_tests([&](const GioNode& node, GCancellable* cancellable) -> NodeResult<void> {
      ++syncs;
      if (fails) return std::unexpected(NodeError::failed("Input/output error"));
      return node.sync_and_drop_cache(cancellable);
    });
    TransferRun run;
    run.options = CopyOptions::create(0, CopyVerify::Quick);
    run.journal = j;
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, dest_}, items_);
    TransferJournal::set_checkpoint_sync_for_tests({});
    ASSERT_TRUE(result) << result.error().sentence;
    EXPECT_GE(syncs, 1);
    if (fails) {
      ASSERT_EQ(result->report.failures.size(), 1u);
      EXPECT_NE(result->report.failures[0].find("Input/output error"), std::string::npos) << result->report.failures[0];
      EXPECT_TRUE(fs::is_empty(path("dest"))) << "nothing left at the destination";
    } else {
      EXPECT_TRUE(result->report.failures.empty());
      EXPECT_EQ(fs::file_size(path("dest/large.bin")), 24 * kMiB);
    }
    TransferJournalGuard guard(j);
  }
}

TEST_F(Journal, TheInterruptedItemKeepsItsStagingWhileOthersBegin) {
  auto j = make(0.0);
  j->begin_item(items_[0]);
  const GioNode staging = staging_node();
  j->set_staging(staging, {});
  j->begin_item(items_[1]);
  EXPECT_EQ(j->record().active->item, 0u);
  j->begin_item(items_[0]);
  j->settle_item(items_[0], 1);
  EXPECT_FALSE(j->record().active);
  j->begin_item(items_[1]);
  EXPECT_EQ(j->record().active->item, 1u);
}

TEST_F(Journal, SaveIntervalGrowsBySecondPerTenThousandItems) {
  // Checked through the saves: with 10,000 items and a zero base interval a second save in
  // quick succession is held back, with 9,999 it is not.
  for (const std::size_t count : {9'999u, 10'000u}) {
    items_.assign(count, "");
    for (std::size_t i = 0; i < count; ++i) items_[i] = uri("i" + std::to_string(i));
    auto j = make(0.0);
    const auto started = std::chrono::steady_clock::now();
    j->settle_item(items_[0], 1);
    j->settle_item(items_[1], 2);
    const auto took = std::chrono::steady_clock::now() - started;
    TransferJournalGuard guard(j);
    // A first save slower than the one-second interval (a loaded disk) lets the second through:
    // that round tells nothing about holding back.
    if (count == 10'000u && took >= std::chrono::seconds(1)) continue;
    EXPECT_EQ(on_disk(*j).settled.size(), count == 9'999u ? 2u : 1u) << count;
  }
}

TEST_F(Journal, AGuardUnwoundByAFaultLeavesTheJournalForTheNextStart) {
  auto j = make();
  const fs::path record = j->record_path();
  try {
    TransferJournalGuard guard(j);
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(j->closed());
  EXPECT_TRUE(fs::exists(record));
  EXPECT_TRUE(fs::exists(config_.folder / (j->id() + ".lock")));
}

}  // namespace
}  // namespace tw
