// The speed of a running action from its byte reports: a 3-second window of active time for
// the speed, the average since the start for the time remaining. Paused time does not count.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct RateSnapshot {
  std::optional<std::uint64_t> speed;  // bytes per second
  std::optional<std::uint64_t> remaining_bytes;
  std::optional<std::uint64_t> remaining_time;  // whole seconds
  std::uint64_t processed = 0;
  bool total_known = false;
};

class RateMeter {
 public:
  using Clock = std::chrono::steady_clock;

  RateSnapshot sample(bool total_known, std::uint64_t total, std::uint64_t done, Clock::time_point now = Clock::now());
  void reset() { *this = RateMeter(); }
  // The clock stands still from pause to resume.
  void pause(Clock::time_point now = Clock::now());
  void resume(Clock::time_point now = Clock::now());
  [[nodiscard]] bool paused() const noexcept { return pause_start_.has_value(); }

 private:
  struct Sample {
    std::chrono::nanoseconds at;
    std::uint64_t done;
  };
  std::deque<Sample> samples_;
  std::chrono::nanoseconds paused_{0};
  std::optional<Clock::time_point> start_;
  std::optional<Clock::time_point> pause_start_;
};

// "Speed: {size}/s"
[[nodiscard]] std::string speed_text(std::uint64_t bytes_per_second);
// "Items remaining: {count}", with the bytes left (or processed) when rates are known.
[[nodiscard]] std::string items_remaining_text(std::uint64_t remaining, const std::optional<RateSnapshot>& rates);
// "Time remaining: About 1 minute and 1 second", "Time remaining: Calculating…" without a value.
[[nodiscard]] std::string remaining_time_text(std::optional<std::uint64_t> seconds);
// 1718 as "1,718".
[[nodiscard]] std::string group_digits(std::uint64_t count);
// Every "{count}" of the text as n in plain digits.
[[nodiscard]] std::string fill_count(std::string_view text, std::uint64_t n);

}  // namespace tw
