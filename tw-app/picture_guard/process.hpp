// Decoder helper processes: how they start here (sandboxed when that works), a pool of idle
// ones for reuse, one request-and-answer exchange, and their end. A dead or stuck helper
// costs only its picture.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/picture_guard/protocol.hpp"
#include "tw-app/picture_guard/picture_batch.hpp"
#include "tw-app/picture_guard/source.hpp"
#include "tw-app/picture_guard/spawn.hpp"

namespace tw {

using DecoderLauncher = std::optional<std::vector<std::string>>;

inline constexpr std::size_t kIdleDecoderLimit = 4;
inline constexpr std::uint32_t kDecoderServeLimit = 500;

class DecoderProcess {
 public:
  DecoderProcess(HelperChild child, PictureAnswerChannel::Receiver answers, std::shared_ptr<std::atomic<std::uint64_t>> limit);
  // A moved-from record owns no process any more.
  DecoderProcess(DecoderProcess&& other) noexcept;
  DecoderProcess& operator=(DecoderProcess&& other) noexcept;
  ~DecoderProcess();

  HelperChild child;
  std::optional<PictureAnswerChannel::Receiver> answers;
  std::shared_ptr<std::atomic<std::uint64_t>> answer_limit;
  std::chrono::steady_clock::time_point last_used;
  std::uint32_t served = 0;
};

// A bubblewrap command line around `program` (with /proc mounted when asked), or none.
[[nodiscard]] std::optional<std::vector<std::string>> sandboxed_command(const std::string& program, bool with_proc);

[[nodiscard]] const DecoderLauncher& get_decoder_launcher();
[[nodiscard]] std::expected<DecoderProcess, PictureError> start_decoder(const std::vector<std::string>& command);
[[nodiscard]] bool probe_decoder_command(const std::vector<std::string>& command);

// One picture for a pooled decoder: the request head, then the source in chunks of at most
// 64 KiB and the end chunk, written to `pipe`, which goes back over `done` (or is closed, and
// nothing sent, after a failed write).
struct FeedRequest {
  DescriptorChannel::Sender done;
  PictureBytes header;
  std::shared_ptr<std::atomic<bool>> stop;
  PictureSource source;
  Ref<GCancellable> cancellable;
  int pipe = -1;
};
// The body of the thread tw-picture-feed.
void feed_picture_to_decoder(FeedRequest request);

struct Exchanged {
  PictureResult result;
  std::optional<DecoderProcess> decoder;  // when it can serve again
};
[[nodiscard]] Exchanged exchange_picture(DecoderProcess decoder, PictureSource source, std::int32_t max_width,
                                         std::int32_t max_height, const PictureLimits& limits,
                                         GCancellable* cancellable);

[[nodiscard]] std::optional<DecoderProcess> take_idle_decoder();
// Pools it when fewer than 4 wait and it served fewer than 500 requests; else ends it.
void return_decoder(DecoderProcess decoder);
// The decoders idle for at least `limit`, then the others, each in the given order.
[[nodiscard]] std::pair<std::vector<DecoderProcess>, std::vector<DecoderProcess>> split_idle_decoders(
    std::vector<DecoderProcess> idle, std::chrono::nanoseconds limit);
[[nodiscard]] std::optional<std::chrono::nanoseconds> reap_idle_decoders(std::chrono::nanoseconds idle);
[[nodiscard]] std::size_t idle_decoder_count();
void end_decoder(DecoderProcess& decoder);

// The launcher for an executable: the first candidate (sandboxed with /proc, sandboxed, bare)
// that decodes the test picture; none when no helper runs here.
[[nodiscard]] DecoderLauncher compute_decoder_launcher(const std::string& executable);
// The program's own executable, as the launcher finds it.
[[nodiscard]] std::optional<std::string> decoder_executable();

}  // namespace tw
