/*
 * Measures a job's speed from its byte counts and words the results for display. Each sample
 * converts the clock to active time, which is the time since the first sample less the pauses, and
 * queues it with the bytes done. The window's oldest entry gives the speed and the whole run gives
 * the average behind the time remaining. The text functions keep no state and work from the values
 * they are given.
 */
#include "tw-core/progress/rate_meter.hpp"

#include <limits>

#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

using std::chrono::nanoseconds;

constexpr nanoseconds kWindow = std::chrono::seconds(3);
constexpr nanoseconds kShortest = std::chrono::milliseconds(250);

// bytes × 1000 ÷ whole milliseconds, in 128 bits, saturated.
std::uint64_t per_second(std::uint64_t bytes, nanoseconds span) {
  auto ms = static_cast<unsigned __int128>(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
  // A span below one millisecond counts as one, which also avoids dividing by zero.
  if (ms == 0) ms = 1;
  // In 64 bits the product would overflow from about 1.8e16 bytes.
  const unsigned __int128 rate = static_cast<unsigned __int128>(bytes) * 1000 / ms;
  if (rate > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rate);
}

}  // namespace

RateSnapshot RateMeter::sample(bool total_known, std::uint64_t total, std::uint64_t done, Clock::time_point now) {
  if (!start_) start_ = now;
  // During a pause the time is read at the pause's start, so active stands still; paused_ holds
  // finished pauses only. Started at 0 s, paused at 10 s, resumed at 15 s and sampled at 20 s, the
  // job has 15 s of active time.
  const Clock::time_point reference = pause_start_.value_or(now);
  nanoseconds active = reference > *start_ ? reference - *start_ : nanoseconds(0);
  active = active > paused_ ? active - paused_ : nanoseconds(0);
  while (!samples_.empty() && active - samples_.front().at > kWindow) samples_.pop_front();
  // Added after the trimming, so front() below exists even when a long gap has emptied the window.
  samples_.push_back({active, done});

  std::optional<std::uint64_t> average;
  if (done != 0 && active >= kShortest) {
    const std::uint64_t rate = per_second(done, active);
    // A rate of 0 is left out because the average is a divisor below.
    if (rate != 0) average = rate;
  }
  RateSnapshot snapshot;
  const Sample& oldest = samples_.front();
  // With less than 250 ms between the oldest and the newest sample, as on the first call, the
  // overall average stands in. A byte count that went down gives speed 0 instead of wrapping
  // around.
  if (active - oldest.at >= kShortest)
    snapshot.speed = per_second(done > oldest.done ? done - oldest.done : 0, active - oldest.at);
  else
    snapshot.speed = average;
  // A total smaller than the bytes done is treated as unknown, which also keeps the subtraction
  // below from wrapping.
  snapshot.total_known = total_known && total >= done;
  if (snapshot.total_known) {
    snapshot.remaining_bytes = total - done;
    // Rounded up: 1000 bytes left at 300 per second give 1299 / 300 = 4 seconds.
    if (average) snapshot.remaining_time = (total - done + *average - 1) / *average;
  }
  snapshot.processed = done;
  return snapshot;
}

void RateMeter::pause(Clock::time_point now) {
  // A second pause keeps the first one's start, so the time between them is still left out.
  if (!pause_start_) pause_start_ = now;
}

void RateMeter::resume(Clock::time_point now) {
  if (!pause_start_) return;
  if (now > *pause_start_) paused_ += now - *pause_start_;
  pause_start_.reset();
}

std::string speed_text(std::uint64_t bytes_per_second) {
  return translate_format("Speed: {size}/s", {{"size", format_size(bytes_per_second)}});
}

std::string group_digits(std::uint64_t count) { return group_thousands(count, ","); }

std::string fill_count(std::string_view text, std::uint64_t n) {
  return fill_placeholders(text, {{"count", std::to_string(n)}});
}

std::string items_remaining_text(std::uint64_t remaining, const std::optional<RateSnapshot>& rates) {
  const std::string count = group_digits(remaining);
  if (!rates) return translate_format("Items remaining: {count}", {{"count", count}});
  const std::string size = rates->total_known && rates->remaining_bytes
                               ? format_size(*rates->remaining_bytes)
                               : translate_format("{size} processed", {{"size", format_size(rates->processed)}});
  return translate_format("Items remaining: {count} ({size})", {{"count", count}, {"size", size}});
}

namespace {

std::string counted(const char* singular, const char* plural, std::uint64_t n) {
  return fill_count(translate_plural(singular, plural, n), n);
}

std::string joined(const std::string& larger, const std::string& smaller) {
  return translate_format("{larger} and {smaller}", {{"larger", larger}, {"smaller", smaller}});
}

}  // namespace

std::string remaining_time_text(std::optional<std::uint64_t> seconds) {
  std::string time;
  if (!seconds) {
    time = translate("Calculating…");
  } else {
    const std::uint64_t s = *seconds;
    if (s < 60) {
      time = counted("{count} second", "{count} seconds", s);
    } else if (s < 3600) {
      const std::uint64_t m = s / 60;
      time = counted("{count} minute", "{count} minutes", m);
      if (s - 60 * m != 0) time = joined(time, counted("{count} second", "{count} seconds", s - 60 * m));
    } else {
      // From an hour on, seconds are dropped: 3725 becomes 1 hour and 2 minutes, and 3659 just 1
      // hour.
      const std::uint64_t h = s / 3600;
      const std::uint64_t r = s - 3600 * h;
      time = counted("{count} hour", "{count} hours", h);
      if (r >= 60) time = joined(time, counted("{count} minute", "{count} minutes", r / 60));
    }
    time = translate_format("About {time}", {{"time", time}});
  }
  return translate_format("Time remaining: {time}", {{"time", time}});
}

}  // namespace tw
