// Runs of small files copied by worker threads: a fault inside one copy, progress while the run
// goes on, and failures handed back to the transfer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "transfer_fixture.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using ParallelCopy = testing::ScratchTest;

constexpr int kFiles = 40;
constexpr const char* kWorkerFault =
    "The file operation stopped unexpectedly. Check the folder before trying again.";

// The speed limit's clock, read by every copy of the transfer: it throws once, on the first read
// from a thread other than the transfer's own, as a fault inside one worker's copy would.
class FaultyClock final : public RateClock {
 public:
  std::chrono::steady_clock::time_point now() override {
    if (std::this_thread::get_id() != transfer_thread_ && !thrown_.exchange(true))
      throw std::runtime_error("clock fault");
    return std::chrono::steady_clock::now();
  }
  void sleep(std::chrono::nanoseconds) override {}
  bool thrown() const { return thrown_; }

 private:
  std::thread::id transfer_thread_ = std::this_thread::get_id();
  std::atomic<bool> thrown_ = false;
};

// The speed limit's clock, holding every worker's copy until it is opened: it counts the copies
// the workers began.
class GateClock final : public RateClock {
 public:
  std::chrono::steady_clock::time_point now() override {
    if (std::this_thread::get_id() != transfer_thread_) {
      std::unique_lock lock(mutex_);
      ++begun_;
      wake_.wait(lock, [&] { return open_; });
    }
    return std::chrono::steady_clock::now();
  }
  void sleep(std::chrono::nanoseconds) override {}
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    wake_.notify_all();
  }
  int begun() {
    std::lock_guard lock(mutex_);
    return begun_;
  }

 private:
  std::thread::id transfer_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool open_ = false;
  int begun_ = 0;
};

// A copy of "many" with four workers, whose speed limit runs on `clock` when one is given.
TransferRun parallel_run(std::shared_ptr<RateClock> clock = nullptr) {
  TransferRun run;
  run.options = CopyOptions::create(0, CopyVerify::Quick);
  run.options.workers = 4;
  if (clock) {
    run.options.speed_limit_mib = 100000;
    run.options.limiter = std::make_shared<RateLimiter>(100000, std::move(clock));
  }
  return run;
}

class ParallelFiles : public ParallelCopy {
 protected:
  void SetUp() override {
    ParallelCopy::SetUp();
    for (int i = 0; i < kFiles; ++i) write(file(i), pattern(2000 + i, i));
    empty_destination();
  }
  void empty_destination() const {
    fs::remove_all(path("dst"));
    fs::create_directories(path("dst"));
  }
  static std::string file(int i) { return "src/many/f" + std::to_string(100 + i); }
  // The files of the copy while it is staged.
  std::size_t staged_files() const {
    std::size_t count = 0;
    std::error_code ec;
    for (auto& staging : fs::directory_iterator(path("dst"), ec)) {
      if (!is_transfer_staging_name(staging.path().filename().string())) continue;
      for (auto& entry : fs::directory_iterator(staging.path() / "payload", ec))
        if (entry.is_regular_file()) ++count;
    }
    return count;
  }
  TransferResult copy(TransferRun& run) {
    return transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("dst")},
                          {uri("src/many")});
  }
};

// A fault inside one worker's copy fails that file only: it goes to the failure question, and
// Try again copies it on the transfer thread while Skip leaves it out (with no half-made copy).
TEST_F(ParallelFiles, AFaultInsideAWorkersCopyFailsThatFileOnly) {
  for (const FailureAnswer answer : {FailureAnswer{0}, kAnswerSkip}) {
    SCOPED_TRACE(static_cast<int>(answer));
    empty_destination();
    auto clock = std::make_shared<FaultyClock>();
    TransferRun run = parallel_run(clock);
    std::vector<std::string> asked;
    run.failure_prompt.on_failure = [&](const ItemFailure& failure) {
      asked.push_back(failure.message);
      return answer;
    };
    auto result = copy(run);
    ASSERT_TRUE(result) << result.error().sentence;
    ASSERT_TRUE(clock->thrown());
    ASSERT_EQ(asked, std::vector<std::string>{kWorkerFault});
    int copied = 0;
    for (int i = 0; i < kFiles; ++i)
      if (fs::exists(path("dst/many/f" + std::to_string(100 + i)))) {
        ++copied;
        EXPECT_EQ(read("dst/many/f" + std::to_string(100 + i)), pattern(2000 + i, i));
      }
    if (answer == 0) {
      EXPECT_EQ(copied, kFiles);
      EXPECT_TRUE(result->report.failures.empty());
    } else {
      EXPECT_EQ(copied, kFiles - 1);
      EXPECT_EQ(names("dst/many").size(), static_cast<std::size_t>(kFiles - 1));
      ASSERT_EQ(result->report.failures.size(), 1u);
      EXPECT_TRUE(result->report.failures[0].starts_with("many/f"));
      EXPECT_TRUE(result->report.failures[0].ends_with(std::string(": ") + kWorkerFault))
          << result->report.failures[0];
    }
  }
}

// Each file is reported as soon as its worker is done, while the batch goes on: the first
// finished file is reported before more than 2 × 4 files were handed to the workers, and every
// file is reported once, with a first report of 0 bytes and a complete one.
TEST_F(ParallelFiles, FinishedFilesAreReportedWhileTheBatchRuns) {
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streamed" : "native");
    empty_destination();
    TransferRun run = parallel_run();
    if (!streamed) run.options.verify = CopyVerify::Off;
    std::optional<std::size_t> staged_at_first;
    std::map<std::string, int> started, finished;
    run.progress = [&](const FileProgress& report) {
      if (report.kind != 0 || !report.name.starts_with("f1")) return;
      if (report.first) {
        EXPECT_EQ(report.count, 0u);
        ++started[report.name];
        return;
      }
      if (report.count == 0 || report.count != report.total) return;
      if (!staged_at_first) staged_at_first = staged_files();
      ++finished[report.name];
    };
    auto result = copy(run);
    ASSERT_TRUE(result) << result.error().sentence;
    ASSERT_TRUE(staged_at_first);
    EXPECT_LE(*staged_at_first, 8u);
    EXPECT_EQ(started.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(finished.size(), static_cast<std::size_t>(kFiles));
    for (const auto& [name, count] : finished) EXPECT_EQ(count, 1) << name;
    for (const auto& [name, count] : started) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(names("dst/many").size(), static_cast<std::size_t>(kFiles));
  }
}

// A failed file goes to the question before the next entries are handed out, not at the end of
// the batch; Cancel there ends the copy and leaves nothing behind.
TEST_F(ParallelFiles, AFailedFileIsAskedAboutBeforeTheRestOfTheBatch) {
  for (const FailureAnswer answer : {kAnswerSkip, kAnswerCancel}) {
    SCOPED_TRACE(static_cast<int>(answer));
    empty_destination();
    auto clock = std::make_shared<FaultyClock>();
    TransferRun run = parallel_run(clock);
    std::optional<std::size_t> staged_at_question;
    run.failure_prompt.on_failure = [&](const ItemFailure&) {
      staged_at_question = staged_files();
      return answer;
    };
    auto result = copy(run);
    ASSERT_TRUE(result) << result.error().sentence;
    ASSERT_TRUE(staged_at_question);
    EXPECT_LT(*staged_at_question, static_cast<std::size_t>(kFiles) - 1);
    if (answer == kAnswerCancel) {
      EXPECT_TRUE(result->report.cancelled);
      EXPECT_TRUE(names("dst").empty());
    } else {
      EXPECT_EQ(names("dst/many").size(), static_cast<std::size_t>(kFiles - 1));
    }
  }
}

// A batch that ends early drops the jobs its workers have not begun: the sixth file is refused
// by the guard while the workers hold the first four, so the fifth is never copied.
TEST_F(ParallelFiles, ABatchThatEndsEarlyDropsTheJobsNotBegun) {
  auto clock = std::make_shared<GateClock>();
  TransferRun run = parallel_run(clock);
  std::map<std::string, int> seen;
  int made = 0;
  std::thread opener;
  run.path_guard = [&](const std::string& place) -> NodeResult<void> {
    // The item's walk shows each place first; the copy shows it again as it makes it.
    if (place.find("/many/f") == std::string::npos || ++seen[place] < 2 || ++made < 6) return {};
    opener = std::thread([clock] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      clock->open();
    });
    return std::unexpected(NodeError::failed("kept by a snapshot"));
  };
  auto result = copy(run);
  if (opener.joinable()) opener.join();
  ASSERT_TRUE(result) << result.error().sentence;
  ASSERT_EQ(made, 6);
  EXPECT_LT(clock->begun(), 5);
  ASSERT_EQ(result->report.failures.size(), 1u);
  EXPECT_TRUE(result->report.failures[0].ends_with("kept by a snapshot")) << result->report.failures[0];
  EXPECT_TRUE(names("dst").empty());
}

}  // namespace
}  // namespace tw
