/*
 * Draws markup pictures in a child process and brings the pixels back as a PNG. In the
 * application, run_vector_helper starts the helper program with the box as arguments, feeds it the
 * markup and collects its output on two threads while it watches for exit, cancellation and the
 * time limit, then decodes the PNG. In the child, vector_picture_mode recognises the arguments and
 * draw_vector_picture decodes the input and writes the answer. helper_program_path fails unless
 * enable_helper_modes or use_helper_program ran first.
 */
#include "tw-app/picture_guard/vector.hpp"

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <thread>

#include "tw-app/picture_guard/decode.hpp"
#include "tw-app/picture_guard/spawn.hpp"

namespace tw {

namespace {

constexpr PictureLimits kVectorLimits{67'108'864, 268'435'456, {10, 0}};

}  // namespace

PictureResult decode_vector_png(std::span<const unsigned char> png) {
  return streaming_decode_bytes(png, {INT32_MAX, INT32_MAX}, kVectorLimits, std::chrono::steady_clock::now());
}

namespace {
std::optional<std::string>& override_slot() {
  // No lock guards this, unlike the atomic flag below, so it has to be set before other threads
  // read it.
  static std::optional<std::string> path;
  return path;
}
}  // namespace

std::atomic<bool> helper_modes{false};

void enable_helper_modes() { helper_modes.store(true); }
bool helper_modes_enabled() { return helper_modes.load() || override_slot().has_value(); }

void use_helper_program(std::string path) { override_slot() = std::move(path); }
const std::optional<std::string>& helper_program_override() { return override_slot(); }

std::expected<std::string, std::string> helper_program_path() {
  if (override_slot()) return *override_slot();
  if (!helper_modes.load()) return std::unexpected(std::string("this program has no helper modes"));
  struct stat st {};
  // The link itself is preferred to its target: it still opens the running executable after the
  // file on disk was replaced or deleted.
  if (stat("/proc/self/exe", &st) == 0) return std::string("/proc/self/exe");
  char target[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
  if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
  return std::string(target, static_cast<std::size_t>(n));
}

std::pair<bool, int> vector_picture_mode(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1] != "--tw-draw-vector-picture") return {false, 0};
  auto width = args.size() >= 4 ? parse_box_side(args[2]) : std::nullopt;
  auto height = args.size() >= 4 ? parse_box_side(args[3]) : std::nullopt;
  if (!width || !height) return {true, 1};
  return {true, draw_vector_picture(*width, *height)};
}

std::optional<std::int32_t> parse_box_side(const std::string& text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars takes a minus but no plus, so the plus is stepped over. "+640" gives 640; an empty
  // text, "12px" and "2147483648" give nothing.
  if (begin != end && *begin == '+') ++begin;
  std::int32_t value = 0;
  auto [at, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || at != end || begin == end) return std::nullopt;
  return value;
}

void write_pipe_all(std::span<const unsigned char> bytes, int fd) {
  if (!bytes.empty()) (void)write_all_fd(fd, bytes.data(), bytes.size());
  close(fd);
}

std::optional<PictureBytes> read_pipe_capped(int fd, std::size_t cap) {
  PictureBytes output;
  std::vector<unsigned char> piece(65'536);
  bool failed = false;
  while (output.size() < cap) {
    // Asks for no more than the cap leaves: with a cap of 100,000, a full first read of 65,536
    // leaves at most 34,464. Output that reaches the cap is returned as if it had ended there.
    const ssize_t n = read(fd, piece.data(), std::min(piece.size(), cap - output.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    output.insert(output.end(), piece.data(), piece.data() + n);
  }
  close(fd);
  if (failed) return std::nullopt;
  return output;
}

PictureResult run_vector_helper(std::span<const unsigned char> text, std::int32_t max_width, std::int32_t max_height,
                                const PictureLimits& limits, std::chrono::steady_clock::time_point start,
                                GCancellable* cancellable) {
  const PictureError unreadable{PictureErrorKind::Unreadable}, undecodable{PictureErrorKind::Undecodable};
  max_width = std::max(max_width, 1);
  max_height = std::max(max_height, 1);
  auto program = helper_program_path();
  if (!program) return std::unexpected(unreadable);
  // Unlike the decoders it inherits the environment but the display, and stays in our group.
  auto started = spawn_helper({{*program, "--tw-draw-vector-picture", std::to_string(max_width),
                                std::to_string(max_height)},
                               environment_without_display(),
                               false});
  if (!started) return std::unexpected(unreadable);
  HelperChild child = *started;

  // The writer thread takes over the descriptor and closes it; the -1 keeps end_helper from
  // closing that number again.
  int input = std::exchange(child.input, -1);
  // Input and output need a thread each: a helper that fills its output pipe before reading all
  // its input would otherwise block both sides. The text is only borrowed, so the writer must be
  // joined before this function returns.
  std::thread writer([input, text] { write_pipe_all(text, input); });
  std::optional<PictureBytes> output;
  int output_fd = std::exchange(child.output, -1);
  std::thread reader([output_fd, &output] { output = read_pipe_capped(output_fd); });

  std::optional<PictureError> failed;
  int status = 0;
  while (true) {
    siginfo_t info{};
    // WNOWAIT leaves an ended helper unreaped, so its pid stays its own until the waitpid below.
    // Exit is tested before cancellation and time, so a helper already seen to have finished still
    // counts.
    if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      failed = unreadable;
      break;
    }
    if (info.si_pid != 0) {
      status = info.si_code == CLD_EXITED ? info.si_status : -1;
      break;
    }
    if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) {
      failed = PictureError{PictureErrorKind::Cancelled};
      break;
    }
    if (limits.time_limit.reached_since(start)) {
      failed = PictureError{PictureErrorKind::TimedOut};
      break;
    }
    // The pidfd ends the pause as soon as the helper does: a short drawing is not rounded up to
    // the next pause. Cancellation and the time limit are still looked at every 10 ms.
    if (child.pidfd >= 0) {
      struct pollfd ended {child.pidfd, POLLIN, 0};
      (void)poll(&ended, 1, 10);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Killing it ends both pipes, so the two threads finish.
  if (failed) kill_helper(child);
  writer.join();
  while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  // Tells end_helper that the waitpid above did the reaping, so it sends no signal and only closes
  // the pidfd.
  child.reaped = true;
  reader.join();
  end_helper(child);
  if (failed) return std::unexpected(*failed);
  if (status != 0 || !output) return std::unexpected(undecodable);

  auto answer = parse_vector_answer(*output);
  if (!answer) return std::unexpected(answer.error());
  // A status is one more than the PictureErrorKind value, with 0 for success: TooLarge (0) arrives
  // as 1 and TimedOut (3) as 4. Undecodable arrives as 3 and shares the default with unknown
  // numbers.
  switch (answer->status) {
    case 0: {
      auto decoded = decode_vector_png(answer->png);
      if (!decoded) return std::unexpected(undecodable);
      // The decode reported the size of the PNG, which may be scaled to the box; the answer
      // carries the picture's own size.
      decoded->source_width = answer->width;
      decoded->source_height = answer->height;
      return decoded;
    }
    case 1:
      return std::unexpected(PictureError::too_large(answer->width, answer->height));
    case 2:
      return std::unexpected(unreadable);
    case 4:
      return std::unexpected(PictureError{PictureErrorKind::TimedOut});
    default:
      return std::unexpected(undecodable);
  }
}

int draw_vector_picture(std::int32_t width, std::int32_t height) {
  lower_limit(RLIMIT_CPU, 10);
  lower_limit(RLIMIT_DATA, 1'073'741'824ull);
  auto start = std::chrono::steady_clock::now();
  std::size_t total = 0;
  PieceReader reader = [&](unsigned char* into, std::size_t capacity) -> std::expected<std::size_t, PictureError> {
    // Reaching the text limit looks like the end of the input to the decoder, so no byte beyond it
    // is read.
    if (total >= kVectorTextLimit) return 0;
    while (true) {
      ssize_t n = read(STDIN_FILENO, into, std::min(capacity, kVectorTextLimit - total));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(PictureError{PictureErrorKind::Unreadable});
      total += static_cast<std::size_t>(n);
      return static_cast<std::size_t>(n);
    }
  };
  PictureResult result = streaming_decode({}, reader, {std::max(width, 1), std::max(height, 1)}, kVectorLimits, start);
  PictureBytes answer;
  if (result) {
    gchar* png = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(result->pixbuf.get(), &png, &size, "png", &error, "compression", "1", nullptr)) {
      g_clear_error(&error);
      return 1;
    }
    answer = encode_vector_answer(std::pair{result->source_width, result->source_height},
                                  std::span(reinterpret_cast<const unsigned char*>(png), size));
    g_free(png);
  } else {
    // A failed decode is still an answer, and the exit code is then 0 once it is written. The
    // parent reads the reason from the answer; exit code 1 gives it only Undecodable.
    answer = encode_vector_answer(std::unexpected(result.error()), {});
  }
  return write_all_fd(STDOUT_FILENO, answer.data(), answer.size()) ? 0 : 1;
}

}  // namespace tw
