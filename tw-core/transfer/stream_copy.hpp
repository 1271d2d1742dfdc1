// Copying the bytes of one file through one buffer, throttled by the transfer's speed limit,
// and deciding afterwards whether the copy may be kept (size, date, BLAKE3 read-back).
#pragma once

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/settings/model/copy_verify.hpp"
#include "tw-core/transfer/progress.hpp"

namespace tw {

using CopyDigest = std::array<std::uint8_t, 32>;

class RateClock {
 public:
  virtual ~RateClock() = default;
  [[nodiscard]] virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::nanoseconds duration) = 0;
};

// A token bucket shared by every copy of one transfer.
class RateLimiter {
 public:
  explicit RateLimiter(std::uint32_t speed_limit_mib, std::shared_ptr<RateClock> clock = nullptr);
  // Charges n bytes, then waits off any debt in slices of 50 ms; Cancelled when cancelled.
  [[nodiscard]] NodeResult<void> acquire(std::uint64_t bytes, GCancellable* cancellable);
  [[nodiscard]] std::uint64_t rate() const noexcept { return rate_; }
  [[nodiscard]] double capacity() const noexcept { return capacity_; }

 private:
  std::shared_ptr<RateClock> clock_;
  std::uint64_t rate_;
  double capacity_;
  std::mutex mutex_;
  double tokens_ = 0.0;
  std::chrono::steady_clock::time_point last_;
};

struct CopyOptions {
  std::optional<unsigned> workers;
  std::uint32_t speed_limit_mib = 0;
  CopyVerify verify = CopyVerify::Off;
  std::shared_ptr<RateLimiter> limiter;
  // The destination keeps dates only from 1980 to 2107 (FAT): outside that range the date
  // cannot be compared.
  bool fat_dates = false;

  [[nodiscard]] static CopyOptions create(std::uint32_t speed_limit_mib, CopyVerify verify);
};

struct StreamTally {
  std::uint64_t bytes = 0;
  std::optional<CopyDigest> digest;
};

struct CopyOutcome {
  bool streamed = false;
  std::uint64_t bytes = 0;
  std::optional<CopyDigest> digest;
  bool attributes_pending = false;
};

using StreamProgress = std::function<void(std::uint64_t)>;

[[nodiscard]] NodeResult<StreamTally> copy_stream(GCancellable* cancellable, RateLimiter* limiter,
                                                  NodeReader& reader, NodeWriter* writer, bool hash,
                                                  const StreamProgress& progress);
[[nodiscard]] NodeResult<StreamTally> copy_to_writer(GCancellable* cancellable,
                                                     RateLimiter* limiter, bool hash,
                                                     NodeReader& reader, NodeWriter writer,
                                                     const StreamProgress& progress);

// What finish_copy found that did not fail the copy: the attributes (modes, dates, extended
// attributes such as colour tags) could not all be given to the copy.
struct CopyNotes {
  bool attributes_lost = false;
};

[[nodiscard]] NodeResult<void> stream_copy_file(const GioNode& source, const ItemState& source_state,
                                                const GioNode& destination,
                                                const CopyOptions& options,
                                                GCancellable* cancellable,
                                                const ByteProgressSink& progress,
                                                CopyNotes* notes = nullptr);

[[nodiscard]] NodeResult<void> finish_copy(const GioNode& source, const ItemState& source_state,
                                           const GioNode& destination, const CopyOutcome& outcome,
                                           const CopyOptions& options, GCancellable* cancellable,
                                           const ByteProgressSink& progress,
                                           CopyNotes* notes = nullptr);

// At most 2 s apart (FAT keeps dates in steps of 2 s).
[[nodiscard]] bool copy_dates_match(const ItemTime& source, const ItemTime& copy) noexcept;

// Whether a FAT destination can hold this time at all (1980-01-01 to 2107-12-31).
[[nodiscard]] bool fat_can_store(const ItemTime& time) noexcept;

}  // namespace tw
