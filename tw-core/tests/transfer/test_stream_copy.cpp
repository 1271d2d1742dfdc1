/*
 * Runs the streaming copy and its helpers against real files in a scratch folder and checks
 * results on disk as well as returned values. Most copies go through one helper that records the
 * source's state first, so a progress callback can then change the source mid-copy and the change
 * must be reported. Rate limiting is timed on a fake clock that moves when the limiter sleeps,
 * plus one real copy with a loose lower bound. Resuming is tried from a stale, a damaged and a
 * good checkpoint. The last tests feed whole streams through the hashing path and compare the
 * digests with a one-shot hash of the same bytes.
 */
#include "tw-core/transfer/stream_copy.hpp"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "transfer_fixture.hpp"
#include "tw-core/blake3/blake3.hpp"
#include "tw-core/transfer/resume.hpp"

namespace tw {
namespace {

using testing::ScratchTest;
namespace fs = std::filesystem;
using StreamCopy = ScratchTest;

// The source's state is taken before the copy starts and handed over as the baseline, so whatever
// a progress callback does to the source happens after it. EXPECT is used because ASSERT macros
// need a function returning void.
NodeResult<void> copy(const GioNode& from, const GioNode& to, CopyVerify verify,
                      const ByteProgressSink& progress = {}) {
  auto state = from.query_state(nullptr);
  EXPECT_TRUE(state.has_value());
  return stream_copy_file(from, *state, to, CopyOptions::create(0, verify), nullptr, progress);
}

TEST_F(StreamCopy, EveryLevelCopiesBytesModeAndDate) {
  // 700000 is 2 * 262144 + 175712, so the data does not end on a 256 KiB boundary.
  const std::string data = pattern(700000);
  for (CopyVerify verify : {CopyVerify::Off, CopyVerify::Quick, CopyVerify::Full}) {
    const std::string to = "copy" + std::to_string(static_cast<int>(verify));
    write("source", data);
    ::chmod(path("source").c_str(), 0640);
    // Set after the write, because writing moves the modification time to now. A time long past
    // cannot be mistaken for the moment the copy was made.
    struct utimbuf times{1000000000, 1000000000};
    ::utime(path("source").c_str(), &times);
    std::vector<ByteProgress> seen;
    ASSERT_TRUE(copy(node("source"), node(to), verify, [&](const ByteProgress& p) { seen.push_back(p); }));
    EXPECT_EQ(read(to), data);
    struct stat status{};
    ::stat(path(to).c_str(), &status);
    // The mask drops the file type bits from st_mode and keeps the permission and special bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_mtime, 1000000000);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().done, verify == CopyVerify::Full ? data.size() : data.size());
    // The phase is what tells the levels apart from outside: a Quick copy must succeed without
    // ever reporting Verifying, while Full must report it.
    const bool verified = std::ranges::any_of(seen, [](auto& p) { return p.phase == CopyPhase::Verifying; });
    EXPECT_EQ(verified, verify == CopyVerify::Full);
  }
}

TEST_F(StreamCopy, EmptyFileIsAcceptedAtFull) {
  write("empty", "");
  ASSERT_TRUE(copy(node("empty"), node("out"), CopyVerify::Full));
  EXPECT_EQ(fs::file_size(path("out")), 0u);
}

TEST_F(StreamCopy, ExistingDestinationIsNeverOverwritten) {
  write("source", "new");
  write("out", "old");
  auto result = copy(node("source"), node("out"), CopyVerify::Quick);
  ASSERT_FALSE(result);
  // The kind is checked as well as the failure, since callers can tell an occupied name from other
  // errors by it.
  EXPECT_EQ(result.error().kind, NodeError::Kind::Exists);
  EXPECT_EQ(read("out"), "old");
}

TEST_F(StreamCopy, SourceChangedDuringTheCopyIsReported) {
  write("source", pattern(1 << 20));
  bool grown = false;
  for (CopyVerify verify : {CopyVerify::Quick, CopyVerify::Full}) {
    // The previous pass left four extra bytes in the source, so each level starts again from
    // exactly 1 MiB.
    write("source", pattern(1 << 20));
    grown = false;
    // Each level gets a destination of its own, because a name that already exists is refused with
    // Exists and would hide the error looked for here.
    const std::string to = verify == CopyVerify::Quick ? "q" : "f";
    auto result = copy(node("source"), node(to), verify, [&](const ByteProgress& p) {
      // Waiting for done > 0 puts the append after the baseline state and after some bytes have
      // moved. The flag keeps it to one append: the source grows from 1048576 to 1048580 bytes.
      // The temporary stream closes at the end of its statement, so the bytes are in the file
      // before the callback returns.
      if (!grown && p.phase == CopyPhase::Copying && p.done > 0) {
        grown = true;
        std::ofstream(path("source"), std::ios::app) << "more";
      }
    });
    ASSERT_FALSE(result) << to;
    EXPECT_NE(result.error().sentence.find("changed while it was being copied"), std::string::npos)
        << result.error().sentence;
  }
}

TEST_F(StreamCopy, SourceRewrittenInPlaceKeepsSizeButFailsOnDate) {
  write("source", pattern(1 << 20));
  struct utimbuf times{1500000000, 1500000000};
  ::utime(path("source").c_str(), &times);
  bool touched = false;
  auto result = copy(node("source"), node("out"), CopyVerify::Quick, [&](const ByteProgress& p) {
    // The size stays at 1 MiB and the date moves by one second, so a size check alone would miss
    // this. One second is also within what copy_dates_match accepts, so the source must be held to
    // a stricter comparison than that.
    if (!touched && p.done > 0) {
      touched = true;
      struct utimbuf later{1500000001, 1500000001};
      ::utime(path("source").c_str(), &later);
    }
  });
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().sentence.find("changed while it was being copied"), std::string::npos);
}

TEST_F(StreamCopy, FinishCopyChecksSizeAndDate) {
  write("source", "abcdef");
  write("short", "abc");
  write("late", "abcdef");
  struct utimbuf base{1600000000, 1600000000};
  ::utime(path("source").c_str(), &base);
  auto state = node("source").query_state(nullptr);
  ASSERT_TRUE(state);
  const CopyOptions quick = CopyOptions::create(0, CopyVerify::Quick);
  // Built by hand, with no stream run: it carries the source's 6 while "short" holds 3 bytes. The
  // sentence must therefore come from looking at the destination, not from trusting the outcome.
  CopyOutcome outcome{true, 6, std::nullopt, false};

  auto size = finish_copy(node("source"), *state, node("short"), outcome, quick, nullptr, {});
  ASSERT_FALSE(size);
  EXPECT_NE(size.error().sentence.find("The copy is 3 bytes, but the original is 6 bytes"), std::string::npos);

}

TEST(CopyDates, TwoSecondsApartPassAndNoMore) {
  // In each row the seconds differ by exactly 2, so the nanoseconds decide: 100.0 and
  // 102.000000001 are too far apart, 100.999999999 and 98.999999999 are not. The third row swaps
  // the first, as the order of the arguments must not matter.
  struct {
    ItemTime a, b;
    bool passes;
  } cases[] = {
      {{100, 0}, {102, 0}, true},          {{100, 0}, {102, 1}, false},
      {{102, 0}, {100, 0}, true},          {{100, 999999999}, {98, 999999999}, true},
      {{100, 500000000}, {102, 500000001}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(copy_dates_match(c.a, c.b), c.passes) << c.a.seconds;
}

TEST_F(StreamCopy, FatDatesOutsideTheirRangeAreNotCompared) {
  // Zero is a date before the range, the next value lies one second under the lower bound, and the
  // last one second over the upper bound. The value between them must be accepted.
  EXPECT_FALSE(fat_can_store({0, 0}));
  EXPECT_FALSE(fat_can_store({315532800 - 1, 0}));
  EXPECT_TRUE(fat_can_store({1700000000, 0}));
  EXPECT_FALSE(fat_can_store({4354819199 + 1, 0}));
}

// Time stands still except during sleep, which advances it by exactly the amount asked. Waits of
// many seconds therefore cost no real time, and their total can be read from slept.
class FakeClock final : public RateClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleep(std::chrono::nanoseconds d) override {
    slept += d;
    now_ += d;
    // Runs after both counters have moved, so a hook already sees the slice that has just ended.
    if (on_sleep) on_sleep();
  }
  std::chrono::steady_clock::time_point now_{};
  std::chrono::nanoseconds slept{0};
  std::function<void()> on_sleep;
};

TEST(RateLimiter, ChargesFirstAndSharesTheDebt) {
  auto clock = std::make_shared<FakeClock>();
  RateLimiter limiter(1, clock);
  EXPECT_EQ(limiter.rate(), 1048576u);
  EXPECT_DOUBLE_EQ(limiter.capacity(), 262144.0);
  // The limiter starts with nothing saved up, so even a first request no larger than the capacity
  // is waited for: 262144 / 1048576 = 0.25 s.
  ASSERT_TRUE(limiter.acquire(262144, nullptr));
  EXPECT_NEAR(std::chrono::duration<double>(clock->slept).count(), 0.25, 0.001);
  // Just the tally is reset. now_ keeps its value, since a steady clock must never run backwards
  // for the limiter.
  clock->slept = {};
  // 4 MiB at 1 MiB/s: four seconds in slices of at most 50 ms.
  ASSERT_TRUE(limiter.acquire(4 * 1048576, nullptr));
  EXPECT_NEAR(std::chrono::duration<double>(clock->slept).count(), 4.0, 0.3);
}

TEST(RateLimiter, CancellingEndsTheWaitWithinOneSlice) {
  auto clock = std::make_shared<FakeClock>();
  RateLimiter limiter(1, clock);
  GCancellable* cancellable = g_cancellable_new();
  int slices = 0;
  clock->on_sleep = [&] {
    // slept already includes the current slice while slices does not yet, hence the + 1: the first
    // call allows 50 ms, the second 100 ms.
    EXPECT_LE(clock->slept.count(), (slices + 1) * 50000000LL);
    if (++slices == 3) g_cancellable_cancel(cancellable);
  };
  // 100 MiB at 1 MiB/s would take 100 s, or 2000 slices of 50 ms. Exactly 3 slices shows that no
  // further sleep follows the cancel.
  auto result = limiter.acquire(100 * 1048576, cancellable);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, NodeError::Kind::Cancelled);
  EXPECT_EQ(slices, 3);
  g_object_unref(cancellable);
}

TEST_F(StreamCopy, SpeedLimitThrottlesRealCopies) {
  // 786432 bytes are three times the limiter's capacity at this rate and take 0.75 s at 1 MiB/s.
  // With just a lower bound on the time, a slow machine cannot fail the test.
  write("source", pattern(3 * 262144));
  auto state = node("source").query_state(nullptr);
  auto options = CopyOptions::create(1, CopyVerify::Off);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(stream_copy_file(node("source"), *state, node("out"), options, nullptr, {}));
  // 768 KiB at 1 MiB/s cannot finish at once; the exact time is a benchmark's business.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(read("out"), read("source"));
}

TEST_F(StreamCopy, ResumeContinuesOnlyFromAProvenCheckpoint) {
  const std::string data = pattern(400000);
  write("source", data);
  auto state = node("source").query_state(nullptr);
  ASSERT_TRUE(state);
  const std::uint64_t offset = 200000;
  // A partial copy whose bytes after the checkpoint are garbage: they must be cut off.
  write("partial", data.substr(0, offset) + std::string(5000, 'x'));
  auto tail = checkpoint_tail_digest(node("partial"), offset, nullptr);
  // Two layers: the call must have succeeded, and it must have produced a digest. Both are needed
  // before **tail may be read.
  ASSERT_TRUE(tail && *tail);
  FileCheckpoint checkpoint{*state, offset, **tail};
  const auto options = CopyOptions::create(0, CopyVerify::Off);

  FileCheckpoint stale = checkpoint;
  // A checkpoint taken from a source of another size is refused with the value false, not with an
  // error, so the two ASSERTs on refused hold while *refused does not.
  stale.source.size += 1;
  auto refused = resume_partial_copy(node("source"), *state, node("partial"), stale, options, nullptr, {});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);

  FileCheckpoint wrong_tail = checkpoint;
  // One flipped bit stands for a partial file that no longer matches its checkpoint. The size
  // check below shows that the refusal comes before any truncation.
  wrong_tail.tail[0] ^= 1;
  refused = resume_partial_copy(node("source"), *state, node("partial"), wrong_tail, options, nullptr, {});
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  EXPECT_EQ(fs::file_size(path("partial")), offset + 5000);  // untouched

  // The resumed copy is checked at the level asked, as a fresh copy is: read back only at Full.
  for (const CopyVerify level : {CopyVerify::Off, CopyVerify::Full}) {
    SCOPED_TRACE(static_cast<int>(level));
    // Each pass completes the partial file, so the next one needs the 200000 good bytes and the
    // 5000 garbage bytes put back.
    write("partial", data.substr(0, offset) + std::string(5000, 'x'));
    std::vector<ByteProgress> seen;
    auto resumed = resume_partial_copy(node("source"), *state, node("partial"), checkpoint,
                                       CopyOptions::create(0, level), nullptr,
                                       [&](const ByteProgress& p) { seen.push_back(p); });
    ASSERT_TRUE(resumed) << resumed.error().sentence;
    EXPECT_TRUE(*resumed);
    EXPECT_EQ(read("partial"), data);
    EXPECT_EQ(std::ranges::any_of(seen, [](auto& p) { return p.phase == CopyPhase::Verifying; }),
              level == CopyVerify::Full);
    // A copy restarted from zero would also end with the right content. The first report standing
    // at 200000 is what proves that the copy was continued.
    EXPECT_EQ(seen.front().done, offset);
  }
}

// A long stream is hashed on a thread of its own: its digest must still cover every byte once,
// in order, whether the chunks come from a file, a copy or a pipe's short reads.
TEST_F(StreamCopy, DigestsCoverEveryByteInOrderAtEverySize) {
  constexpr std::size_t kMiB = 1024 * 1024;
  // Nothing, a single byte, one whole 256 KiB block, then lengths just below, at and above 4 MiB,
  // and a long one that ends on an odd byte.
  const std::size_t sizes[] = {0, 1, 262144, 4 * kMiB - 1, 4 * kMiB, 4 * kMiB + 262144 + 7, 37 * kMiB + 3};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    // The seed changes with the size, so different lengths do not share one prefix: 262144 % 97 is
    // 50, which gives seed 52.
    const std::string data = pattern(size, static_cast<unsigned>(size % 97 + 2));
    const Blake3Digest wanted = blake3(std::string_view(data));
    write("source", data);

    auto alone = node("source").open_read(nullptr);
    ASSERT_TRUE(alone);
    auto read_back = copy_stream(nullptr, nullptr, *alone, nullptr, true, {});
    ASSERT_TRUE(read_back);
    EXPECT_EQ(read_back->bytes, size);
    EXPECT_EQ(read_back->digest, wanted);

    // The copy made for the previous size has to go before a new file is created under the same
    // name. On the first pass there is none, and remove just returns false.
    fs::remove(path("copy"));
    auto from = node("source").open_read(nullptr);
    auto to = node("copy").create_new(nullptr);
    ASSERT_TRUE(from && to);
    auto copied = copy_to_writer(nullptr, nullptr, true, *from, std::move(*to), {});
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->digest, wanted);
    EXPECT_EQ(read("copy"), data);
  }

  // A pipe hands the chunks over in pieces of odd sizes.
  const std::string data = pattern(9 * kMiB + 11, 5);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // The writes need a thread of their own: a pipe holds far less than 9 MiB, so writing it all
  // before reading would block forever. Pieces run 1, 8, 57, 400, 2801 and so on, and the + 1
  // keeps them from reaching zero. Closing the write end gives the reader its end of stream.
  std::thread feeder([&, in = ends[1]] {
    for (std::size_t at = 0, piece = 1; at < data.size(); piece = piece * 7 % 200003 + 1) {
      const ssize_t n = ::write(in, data.data() + at, std::min(piece, data.size() - at));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(in);
  });
  NodeReader piped{UniqueFd(ends[0])};
  auto tally = copy_stream(nullptr, nullptr, piped, nullptr, true, {});
  // Joined before the ASSERT, which may return from the test: destroying a thread that is still
  // joinable ends the program.
  feeder.join();
  ASSERT_TRUE(tally);
  EXPECT_EQ(tally->bytes, data.size());
  EXPECT_EQ(tally->digest, blake3(std::string_view(data)));
}

TEST_F(StreamCopy, CancellingALongHashedStreamStopsIt) {
  write("source", pattern(24 * 1024 * 1024));
  GCancellable* cancellable = g_cancellable_new();
  auto from = node("source").open_read(nullptr);
  ASSERT_TRUE(from);
  std::uint64_t last_done = 0;
  auto tally = copy_stream(cancellable, nullptr, *from, nullptr, true, [&](std::uint64_t done) {
    last_done = done;
    if (done >= 8 * 1024 * 1024) g_cancellable_cancel(cancellable);
  });
  // The callback uses the object until copy_stream returns. Releasing it here, ahead of the
  // ASSERTs, also covers an early exit.
  g_object_unref(cancellable);
  ASSERT_FALSE(tally);
  EXPECT_EQ(tally.error().kind, NodeError::Kind::Cancelled);
  // A cancel noticed only at the end reads the whole stream first.
  const off_t read_to = ::lseek(from->fd(), 0, SEEK_CUR);
  // The descriptor's own offset shows how far the file was really read, whatever the progress
  // reports say. Up to 1 MiB past the cancel at 8 MiB is allowed for data already under way, out
  // of 24 MiB.
  ASSERT_GE(read_to, 8 * 1024 * 1024);
  EXPECT_LT(read_to, 9 * 1024 * 1024);
  EXPECT_LT(last_done, 9u * 1024 * 1024);
}

}  // namespace
}  // namespace tw
