/*
 * Copies one file's bytes, at a limited rate if asked, and decides whether the copy may be kept.
 * stream_copy_file streams from a reader to a writer, or falls back to the node's native copy, and
 * passes what it learned to finish_copy as a CopyOutcome. copy_stream moves the bytes by keeping
 * holes, through the kernel or through a buffer, and hashes them on request; with no writer it
 * just reads, which is how finish_copy verifies. The same limiter is charged for copying and for
 * reading back. finish_copy checks content first, then applies pending attributes, and compares
 * dates last.
 */
#include "tw-core/transfer/stream_copy.hpp"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "tw-core/blake3/blake3.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

constexpr std::size_t kChunk = 262144;
// Longest single sleep in RateLimiter::acquire, and so roughly the delay before a waiting copy
// notices a cancellation.
constexpr auto kSlice = std::chrono::milliseconds(50);

class SteadyClock final : public RateClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::nanoseconds duration) override {
    // nanosleep() needs the nanoseconds below one second, hence the split: 1.5 s becomes 1 and
    // 500000000. After a signal it goes on with the time that was left.
    timespec wanted{static_cast<time_t>(duration.count() / 1000000000),
                    static_cast<long>(duration.count() % 1000000000)};
    timespec rest{};
    while (::nanosleep(&wanted, &rest) != 0 && errno == EINTR) wanted = rest;
  }
};

NodeError stream_error(GCancellable* cancellable, NodeError error) {
  if (g_cancellable_is_cancelled(cancellable)) return NodeError::cancelled();
  return error;
}

NodeError readback_failure(const NodeError& error) {
  if (error.kind == NodeError::Kind::Cancelled) return error;
  return NodeError::failed(
      translate_format("The copy could not be read back to verify it, so it was not kept. {error}",
                       {{"error", error.message()}}));
}

// Hashes a stream's chunks as they are read. A long stream's chunks go to a thread of its own,
// so its reads, writes and hashing overlap; a short one is hashed in line and starts no thread.
class ChunkHasher {
 public:
  ChunkHasher() : slots_(1, std::vector<std::byte>(kChunk)) {}
  ChunkHasher(const ChunkHasher&) = delete;
  ChunkHasher& operator=(const ChunkHasher&) = delete;
  // copy_stream can leave on an error with the thread still running, and destroying a joinable
  // std::thread ends the process. The worker first hashes what is queued and then returns.
  ~ChunkHasher() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  // Where the next chunk is read; it stays unchanged until the chunk after it is asked for.
  std::span<std::byte> next_buffer() {
    if (!worker_.joinable()) return slots_[0];
    std::unique_lock lock(mutex_);
    // Blocks while the four slots are queued or being hashed, which holds memory to 1 MiB and
    // slows the reader to the hasher's pace.
    changed_.wait(lock, [&] { return !free_.empty(); });
    current_ = free_.front();
    free_.pop_front();
    return slots_[current_];
  }

  // The first `n` bytes of the buffer last given out are the stream's next chunk.
  void take(std::size_t n) {
    if (!worker_.joinable()) {
      hasher_.update(slots_[0].data(), n);
      inline_bytes_ += n;
      // Sixteen full chunks reach the 4 MiB threshold. tried_thread_ keeps a failed start from
      // being repeated with later chunks.
      if (inline_bytes_ >= kThreadAfter && !tried_thread_) start();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      full_.push_back({current_, n});
    }
    changed_.notify_all();
  }

  // An empty queue is not enough: the last chunk has left full_ while it is still being hashed, so
  // hashing_ is checked too. After the join no other thread touches hasher_, and it can be
  // finalized without the lock.
  [[nodiscard]] CopyDigest finish() {
    if (worker_.joinable()) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return full_.empty() && !hashing_; });
        stopping_ = true;
      }
      changed_.notify_all();
      worker_.join();
    }
    return hasher_.finalize();
  }

 private:
  static constexpr std::size_t kThreadAfter = 4 * 1024 * 1024;
  static constexpr std::size_t kSlots = 4;

  void start() {
    tried_thread_ = true;
    while (slots_.size() < kSlots) slots_.emplace_back(kChunk);
    // Slot 0 is listed as free although the caller may still have to write its chunk out; it is
    // not refilled before the following next_buffer() call. Growing slots_ moves the inner vectors
    // but not their storage, so the span the caller holds stays valid.
    for (std::size_t i = 0; i < kSlots; ++i) free_.push_back(i);
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      free_.clear();  // no thread to be had: the rest is hashed in line too
    }
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !full_.empty(); });
      if (full_.empty()) return;
      const auto [slot, n] = full_.front();
      full_.pop_front();
      hashing_ = true;
      lock.unlock();
      // Hashed without the lock, so the reader can fill other slots meanwhile. This slot is in
      // neither queue until it is done, so it is not overwritten.
      hasher_.update(slots_[slot].data(), n);
      lock.lock();
      hashing_ = false;
      free_.push_back(slot);
      changed_.notify_all();
    }
  }

  // Used by the reading thread until start() succeeds, then by the worker alone until it is
  // joined; that hand-over replaces a lock.
  Blake3Hasher hasher_;
  std::vector<std::vector<std::byte>> slots_;
  std::uint64_t inline_bytes_ = 0;
  bool tried_thread_ = false;
  std::size_t current_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::size_t> free_;
  // Slot and byte count, oldest first; the digest depends on this order.
  std::deque<std::pair<std::size_t, std::size_t>> full_;
  bool hashing_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace

// Allows two seconds either way, the step in which FAT stores modification times: 10 s and 12 s
// match, 10 s and 12.000000001 s do not. The 128-bit arithmetic keeps large dates from
// overflowing.
bool copy_dates_match(const ItemTime& a, const ItemTime& b) noexcept {
  const auto as_ns = [](const ItemTime& t) {
    return static_cast<__int128>(t.seconds) * 1000000000 + t.nanoseconds;
  };
  __int128 difference = as_ns(a) - as_ns(b);
  if (difference < 0) difference = -difference;
  return difference <= static_cast<__int128>(2) * 1000000000;
}

// The capacity is a quarter second of traffic but at least one chunk: 10 MiB/s gives 2621440
// bytes. Idle time therefore buys a short burst at most.
RateLimiter::RateLimiter(std::uint32_t speed_limit_mib, std::shared_ptr<RateClock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>()),
      rate_(static_cast<std::uint64_t>(speed_limit_mib) * 1048576),
      capacity_(std::max(static_cast<double>(rate_) * 0.25, 262144.0)),
      last_(clock_->now()) {}

// Charges the bytes at once, letting the balance go below zero, then sleeps until the debt would
// be repaid. At 1 MiB/s with an empty balance, 262144 bytes cost 0.25 s, slept in five slices of
// 50 ms. The lock covers just the bookkeeping, so callers sharing the limiter can sleep at the
// same time.
NodeResult<void> RateLimiter::acquire(std::uint64_t bytes, GCancellable* cancellable) {
  const auto now = clock_->now();
  double tokens = 0.0;
  {
    std::lock_guard lock(mutex_);
    const double elapsed =
        now > last_ ? std::chrono::duration<double>(now - last_).count() : 0.0;
    double refilled = tokens_ + elapsed * static_cast<double>(rate_);
    if (std::isnan(refilled)) refilled = capacity_;
    tokens_ = std::min(capacity_, refilled);
    last_ = now;
    tokens_ -= static_cast<double>(bytes);
    tokens = tokens_;
  }
  if (tokens < 0 && rate_ > 0) {
    auto wait = std::chrono::nanoseconds(
        static_cast<std::int64_t>(-tokens / static_cast<double>(rate_) * 1e9));
    while (wait.count() > 0) {
      if (g_cancellable_is_cancelled(cancellable))
        return std::unexpected(NodeError::cancelled());
      const auto slice = std::min<std::chrono::nanoseconds>(wait, kSlice);
      clock_->sleep(slice);
      wait -= slice;
    }
  }
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  return {};
}

CopyOptions CopyOptions::create(std::uint32_t speed_limit_mib, CopyVerify verify) {
  CopyOptions options;
  options.speed_limit_mib = speed_limit_mib;
  options.verify = verify;
  // Zero means no limit and leaves the limiter unset. Copies of the options share the one limiter,
  // and so one budget.
  if (speed_limit_mib != 0) options.limiter = std::make_shared<RateLimiter>(speed_limit_mib);
  return options;
}

// finish_copy can skip the date comparison for dates refused here. With the day's margin the first
// accepted second is 315619200; 315532800, the start of 1980 in UTC, is refused.
bool fat_can_store(const ItemTime& time) noexcept {
  // 1980-01-01T00:00:00 to 2107-12-31T23:59:59 (UTC; FAT keeps local time, a day either side
  // covers any zone).
  constexpr std::int64_t kFirst = 315532800 + 86400;
  constexpr std::int64_t kLast = 4354819199 - 86400;
  return time.seconds >= kFirst && time.seconds <= kLast;
}

NodeResult<StreamTally> copy_stream(GCancellable* cancellable, RateLimiter* limiter,
                                    NodeReader& reader, NodeWriter* writer, bool hash,
                                    const StreamProgress& progress) {
  std::uint64_t total = 0;
  if (writer != nullptr && reader.fd() >= 0 && writer->fd() >= 0 && has_holes(reader.fd())) {
    std::optional<Blake3Hasher> hasher;
    if (hash) hasher.emplace();
    // Holes are not written; a digest still covers their zeros.
    static const std::vector<std::byte> zeros(kChunk);
    auto copied = copy_keeping_holes(
        reader.fd(), writer->fd(), hash, cancellable,
        [&](const CopyPiece& piece) -> NodeResult<void> {
          if (hasher && !piece.hole) hasher->update(piece.bytes.data(), piece.bytes.size());
          // A hole is hashed as zeros in pieces of one chunk, so that the digest equals that of a
          // plain read: 600000 bytes go in as 262144, 262144 and 75712.
          for (std::uint64_t left = piece.length; hasher && piece.hole && left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
            hasher->update(zeros.data(), n);
            left -= n;
          }
          // Holes move no data and are not charged to the limiter, yet they count towards the
          // total.
          if (limiter != nullptr && !piece.hole) {
            if (auto waited = limiter->acquire(piece.length, cancellable); !waited) return waited;
          }
          total += piece.length;
          if (progress) progress(total);
          return {};
        });
    if (!copied) return std::unexpected(stream_error(cancellable, copied.error()));
    StreamTally tally{*copied, std::nullopt};
    if (hasher) tally.digest = hasher->finalize();
    return tally;
  }
  std::optional<ChunkHasher> chunks;
  if (hash) chunks.emplace();
  std::vector<std::byte> buffer(chunks ? 0 : kChunk);
  // Between two files with nothing to hash the kernel moves the chunks itself.
  bool in_kernel = !hash && writer != nullptr && reader.fd() >= 0 && writer->fd() >= 0;
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable))
      return std::unexpected(NodeError::cancelled());
    if (in_kernel) {
      // Null offsets make the call use and advance both files' own positions, so each call goes on
      // where the last one stopped.
      const ssize_t moved = ::copy_file_range(reader.fd(), nullptr, writer->fd(), nullptr, kChunk, 0);
      if (moved < 0 && errno == EINTR) continue;
      // These errors mean the kernel cannot do it for this pair of files. Falling back to the
      // buffer is allowed just while nothing has moved; later the same errors end the copy.
      if (moved < 0 && total == 0 &&
          (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        in_kernel = false;
        continue;
      }
      if (moved < 0)
        return std::unexpected(stream_error(cancellable, node_error_from_errno(errno)));
      if (moved > 0) {
        if (limiter != nullptr) {
          if (auto waited = limiter->acquire(static_cast<std::uint64_t>(moved), cancellable); !waited)
            return std::unexpected(waited.error());
        }
        total += static_cast<std::uint64_t>(moved);
        if (progress) progress(total);
        continue;
      }
      if (auto flushed = writer->flush(); !flushed)
        return std::unexpected(stream_error(cancellable, flushed.error()));
      return StreamTally{total, std::nullopt};
    }
    const std::span<std::byte> chunk = chunks ? chunks->next_buffer() : std::span(buffer);
    auto n = reader.read(chunk);
    if (!n) return std::unexpected(stream_error(cancellable, n.error()));
    if (*n == 0) {
      if (writer != nullptr) {
        if (auto flushed = writer->flush(); !flushed)
          return std::unexpected(stream_error(cancellable, flushed.error()));
      }
      StreamTally tally{total, std::nullopt};
      if (chunks) tally.digest = chunks->finish();
      return tally;
    }
    // Hashed while it is written: both only read the chunk.
    if (chunks) chunks->take(*n);
    if (writer != nullptr) {
      if (auto written = writer->write_all(chunk.first(*n)); !written)
        return std::unexpected(stream_error(cancellable, written.error()));
    }
    if (limiter != nullptr) {
      if (auto waited = limiter->acquire(*n, cancellable); !waited)
        return std::unexpected(waited.error());
    }
    total += *n;
    if (progress) progress(total);
  }
}

// Takes the writer over. finish() runs after a complete copy alone, and its failure counts as a
// failed copy even though the bytes were streamed.
NodeResult<StreamTally> copy_to_writer(GCancellable* cancellable, RateLimiter* limiter, bool hash,
                                       NodeReader& reader, NodeWriter writer,
                                       const StreamProgress& progress) {
  auto tally = copy_stream(cancellable, limiter, reader, &writer, hash, progress);
  if (!tally) return tally;
  if (auto finished = writer.finish(); !finished) return std::unexpected(finished.error());
  return tally;
}

// Tries streams first and uses native_copy when opening either side reports NotSupported; other
// open errors end the copy.
NodeResult<void> stream_copy_file(const GioNode& source, const ItemState& source_state,
                                  const GioNode& destination, const CopyOptions& options,
                                  GCancellable* cancellable, const ByteProgressSink& progress,
                                  CopyNotes* notes) {
  RateLimiter* limiter = options.limiter.get();
  CopyOutcome outcome;
  bool native = false;
  auto reader = source.open_read(cancellable);
  if (!reader) {
    if (reader.error().kind != NodeError::Kind::NotSupported)
      return std::unexpected(reader.error());
    native = true;
  }
  if (!native) {
    auto writer = destination.create_new(cancellable);
    if (!writer) {
      if (writer.error().kind != NodeError::Kind::NotSupported)
        return std::unexpected(writer.error());
      native = true;
    } else {
      const std::uint64_t total = source_state.size;
      auto tally = copy_to_writer(cancellable, limiter, options.verify == CopyVerify::Full, *reader,
                                  std::move(*writer), [&](std::uint64_t done) {
                                    if (progress) progress({CopyPhase::Copying, done, total});
                                  });
      if (!tally) return std::unexpected(tally.error());
      outcome = {true, tally->bytes, tally->digest, true};
    }
  }
  if (native) {
    std::uint64_t last_seen = 0;
    // native_copy reports running totals, so the limiter is charged the growth since the highest
    // one seen: reports of 100, 80 and 150 cost 100, 0 and 50.
    auto copied = source.native_copy(
        destination, cancellable, [&](std::uint64_t current, std::uint64_t total) {
          if (progress) progress({CopyPhase::Copying, current, total});
          if (limiter != nullptr)
            (void)limiter->acquire(current > last_seen ? current - last_seen : 0, cancellable);
          last_seen = std::max(last_seen, current);
        });
    if (!copied) return copied;
    // No digest is known after a native copy, so a full verification has to hash the source as
    // well.
    outcome = {};
  }
  return finish_copy(source, source_state, destination, outcome, options, cancellable, progress,
                     notes);
}

// Success means the copy may be kept. On failure the destination is still there, as nothing here
// deletes it.
NodeResult<void> finish_copy(const GioNode& source, const ItemState& source_state,
                             const GioNode& destination, const CopyOutcome& outcome,
                             const CopyOptions& options, GCancellable* cancellable,
                             const ByteProgressSink& progress, CopyNotes* notes) {
  RateLimiter* limiter = options.limiter.get();
  const std::uint64_t expected = outcome.streamed ? outcome.bytes : source_state.size;
  auto verifying = [&](std::uint64_t done) {
    if (progress) progress({CopyPhase::Verifying, done, expected});
  };
  if (options.verify == CopyVerify::Full) {
    std::optional<CopyDigest> wanted = outcome.digest;
    if (!wanted) {
      auto reader = source.open_read(cancellable);
      if (!reader) return std::unexpected(readback_failure(reader.error()));
      verifying(0);
      auto tally = copy_stream(cancellable, limiter, *reader, nullptr, true, verifying);
      if (!tally) return std::unexpected(tally.error());
      wanted = tally->digest;
    }
    // Without this the read back could come from memory and say nothing about what reached the
    // device.
    if (auto synced = destination.sync_and_drop_cache(cancellable); !synced) return synced;
    auto reader = destination.open_read(cancellable);
    if (!reader) return std::unexpected(readback_failure(reader.error()));
    verifying(0);
    auto tally = copy_stream(cancellable, limiter, *reader, nullptr, true, verifying);
    if (!tally) return std::unexpected(tally.error());
    if ((outcome.streamed && tally->bytes != outcome.bytes) || tally->digest != wanted)
      return std::unexpected(NodeError::failed(
          translate("The copy read back from the destination does not match the original, so it "
                    "was not kept. Nothing was published.")));
  }
  bool skip_date = true;
  // Stays true when no attributes are pending, as this function has then set no date that could be
  // checked.
  if (outcome.attributes_pending) {
    auto applied = source.copy_attributes(destination, cancellable);
    if (!applied) return std::unexpected(applied.error());
    skip_date = !*applied;
    // Lost attributes do not fail the copy; they are noted for the caller and the date check is
    // dropped.
    if (!*applied && notes != nullptr) notes->attributes_lost = true;
  }
  // The attributes are applied before this return, so an unverified copy gets them too.
  if (options.verify == CopyVerify::Off) return {};

  // The source must still be what was copied: a file changed while it was read gives a copy
  // of no state it ever had.
  auto now = source.query_state(cancellable);
  if (!now) return std::unexpected(now.error());
  // A missing identity on either side counts as the same item; size and date then decide.
  const bool same_item = !source_state.identity || !now->identity ||
                         *source_state.identity == *now->identity;
  // The dates are compared exactly, without the two-second allowance, as both come from the
  // source. The streamed count is checked too, which catches a file that was longer or shorter
  // while it was read.
  if (!same_item || now->size != source_state.size ||
      (outcome.streamed && outcome.bytes != source_state.size) ||
      now->modified != source_state.modified)
    return std::unexpected(NodeError::failed(translate_format(
        "{name} changed while it was being copied, so the copy was not kept. Nothing was "
        "published.",
        {{"name", source.item_name()}})));

  auto copied = destination.query_state(cancellable);
  if (!copied) return std::unexpected(copied.error());
  if (copied->size != expected) {
    const std::string copied_text = group_digits(number_style(), copied->size);
    const std::string original_text = group_digits(number_style(), expected);
    return std::unexpected(NodeError::failed(translate_format(
        "The copy is {copied} bytes, but the original is {original} bytes, so it was not kept. "
        "Nothing was published.",
        {{"copied", copied_text}, {"original", original_text}})));
  }
  // A date missing on either side cannot be compared, nor can one that FAT is unable to hold;
  // neither case fails the copy.
  if (skip_date || !source_state.modified || !copied->modified) return {};
  if (options.fat_dates && !fat_can_store(*source_state.modified)) return {};
  if (!copy_dates_match(*source_state.modified, *copied->modified))
    return std::unexpected(NodeError::failed(
        translate("The copy's modification date does not match the original's, so it was not "
                  "kept. Nothing was published.")));
  return {};
}

}  // namespace tw
