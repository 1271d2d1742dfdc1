// Runs of small files copied by worker threads: a fault inside one copy, progress while the run
// goes on, and failures handed back to the transfer thread.
#include <gtest/gtest.h>

#include <atomic>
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
    fs::remove_all(path("dst"));
    fs::create_directories(path("dst"));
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

}  // namespace
}  // namespace tw
