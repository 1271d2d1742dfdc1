/*
 * Runs the decoder helpers: finds a command that works, starts processes with it, exchanges one
 * picture at a time with them and keeps idle ones for reuse. get_decoder_launcher settles the
 * command once by probing candidates with a test picture. start_decoder then spawns through one
 * long-lived thread and gives each helper a thread that reads its answers. exchange_picture feeds
 * the request from another thread while it polls for the answer, and returns the decoder only if
 * it can serve again. Callers put such a decoder into the pool, which is guarded by pool_lock and
 * emptied of old entries by reap_idle_decoders.
 */
#include "tw-app/picture_guard/process.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "tw-core/sandbox/sandbox.hpp"
#include "tw-app/picture_guard/decode.hpp"
#include "tw-app/picture_guard/picture_batch.hpp"
#include "tw-app/picture_guard/trace.hpp"
#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/startup_trace/named_thread.hpp"

namespace tw {

namespace {

constexpr PictureError kUnreadable{PictureErrorKind::Unreadable};

// Pool of idle decoders, most recently returned last.
std::mutex pool_lock;
// Allocated once and never freed, so no static destructor takes the decoders away under a thread
// still running at exit. Callers hold pool_lock for as long as they use the reference.
std::vector<DecoderProcess>& pool() {
  static auto* decoders = new std::vector<DecoderProcess>();
  return *decoders;
}

// The spawner: decoders start from one long-lived thread, whose parent-death signal and
// signal mask the helpers never inherit from a short-lived worker.
struct SpawnRequest {
  HelperCommand command;
  std::promise<std::expected<HelperChild, std::string>> reply;
};
// `lock` guards the queue. `running` is set before spawner() hands the object to its first caller
// and does not change afterwards.
struct Spawner {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::shared_ptr<SpawnRequest>> queue;
  bool running = false;
};

// Serves the requests one at a time in the order they came, for the life of the process (the
// queue is never dropped); a failed start is the reply, never the end of the loop.
void run_process_spawner(Spawner* s) {
  while (true) {
    std::shared_ptr<SpawnRequest> request;
    {
      // The lock covers only the queue, so others can add requests while a helper is being
      // started.
      std::unique_lock lock(s->lock);
      s->wake.wait(lock, [&] { return !s->queue.empty(); });
      request = std::move(s->queue.front());
      s->queue.pop_front();
    }
    request->reply.set_value(spawn_helper(request->command));
  }
}

// The thread is tried once per process; if it could not start, each call returns null and
// spawn_through_spawner starts the helper on the calling thread.
Spawner* spawner() {
  static Spawner* instance = [] {
    auto* s = new Spawner();
    auto started = start_detached_thread("tw-picture-spawner", [s] { run_process_spawner(s); });
    s->running = started.has_value();
    return s;
  }();
  return instance->running ? instance : nullptr;
}

// Blocks until the spawner has replied. The shared request keeps the promise alive for whichever
// side finishes last.
std::expected<HelperChild, std::string> spawn_through_spawner(HelperCommand command) {
  Spawner* s = spawner();
  if (s == nullptr) return spawn_helper(command);
  auto request = std::make_shared<SpawnRequest>();
  request->command = std::move(command);
  auto answer = request->reply.get_future();
  {
    std::lock_guard lock(s->lock);
    s->queue.push_back(request);
  }
  s->wake.notify_one();
  // A request dropped unanswered means the spawner is gone: a failed start, not a fault.
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string("the decoder spawner ended"));
  }
}

}  // namespace

DecoderProcess::DecoderProcess(HelperChild c, PictureAnswerChannel::Receiver a, std::shared_ptr<std::atomic<std::uint64_t>> l)
    : child(c), answers(std::move(a)), answer_limit(std::move(l)), last_used(std::chrono::steady_clock::now()) {}

// The source gets a fresh HelperChild because its destructor judges by pid and input whether there
// is a helper to end. `answers` is emptied explicitly, since a moved-from optional stays engaged.
DecoderProcess::DecoderProcess(DecoderProcess&& other) noexcept
    : child(std::exchange(other.child, HelperChild{})),
      answers(std::exchange(other.answers, std::nullopt)),
      answer_limit(std::move(other.answer_limit)),
      last_used(other.last_used),
      served(other.served) {}

DecoderProcess& DecoderProcess::operator=(DecoderProcess&& other) noexcept {
  if (this != &other) {
    // The helper held so far is ended before its fields are overwritten, or nothing would be left
    // to end it by.
    if (child.pid > 0 || child.input >= 0) end_decoder(*this);
    child = std::exchange(other.child, HelperChild{});
    answers = std::exchange(other.answers, std::nullopt);
    answer_limit = std::move(other.answer_limit);
    last_used = other.last_used;
    served = other.served;
  }
  return *this;
}

DecoderProcess::~DecoderProcess() {
  if (child.pid > 0 || child.input >= 0) end_decoder(*this);
}

// Setting pid to -1 tells the destructor that this process has been dealt with. The thread reading
// the answers has its own share of the limit, so dropping ours does not pull it away.
void end_decoder(DecoderProcess& decoder) {
  end_helper(decoder.child);
  decoder.child.pid = -1;
  decoder.answers.reset();
  decoder.answer_limit.reset();
}

std::optional<std::vector<std::string>> sandboxed_command(const std::string& program, bool with_proc) {
  // The pixbuf module list the helper is told to use stays visible inside.
  std::vector<std::string> extra;
  for (const char* variable : {"GDK_PIXBUF_MODULE_FILE", "GDK_PIXBUF_MODULEDIR"})
    if (const char* path = g_getenv(variable); path != nullptr && g_path_is_absolute(path)) extra.emplace_back(path);
  return sandboxed_program_command(program, with_proc, extra);
}

// Any failed step gives the same Unreadable error, and what was already started is ended first.
std::expected<DecoderProcess, PictureError> start_decoder(const std::vector<std::string>& command) {
  picture_trace("decoder-start", "");
  if (command.empty()) return std::unexpected(kUnreadable);
  HelperCommand prepared{command, helper_environment()};
  prepared.argv.push_back("--tw-decode-picture");
  auto started = spawn_through_spawner(std::move(prepared));
  if (!started) return std::unexpected(kUnreadable);
  HelperChild child = *started;
  auto [sender, receiver] = PictureAnswerChannel::create();
  // Zero is just a placeholder: exchange_picture and decode_picture_batch store the real limit
  // before they send a request.
  auto limit = std::make_shared<std::atomic<std::uint64_t>>(0);
  // The output descriptor goes to the reader thread, so it is taken out of `child`; if that thread
  // cannot start, it is closed separately.
  int output = std::exchange(child.output, -1);
  auto reader = start_detached_thread("tw-picture-answers",
                                      [output, sender = std::make_shared<PictureAnswerChannel::Sender>(std::move(sender)),
                                       limit]() mutable { read_answer_frames(output, std::move(*sender), limit); });
  if (!reader) {
    close(output);
    end_helper(child);
    return std::unexpected(kUnreadable);
  }
  return DecoderProcess(child, std::move(receiver), std::move(limit));
}

// Writes the head, then pieces each led by their length, then a zero length. A source that fails
// to open, breaks off or is stopped still gets the zero, so the request is complete and the
// descriptor can be handed back. A failed write leaves the request cut off, and the descriptor is
// closed.
void feed_picture_to_decoder(FeedRequest request) {
  const int fd = std::exchange(request.pipe, -1);
  bool ok = write_all_fd(fd, request.header.data(), request.header.size());
  if (ok) {
    auto reader = open_picture_source(std::move(request.source), request.cancellable.get());
    std::vector<unsigned char> piece(kPictureChunk);
    const auto cancelled = [&] { return request.cancellable && g_cancellable_is_cancelled(request.cancellable.get()); };
    while (ok && reader && !request.stop->load() && !cancelled()) {
      auto n = (*reader)->read(piece.data(), piece.size());
      if (!n || *n == 0) break;
      // A reader that claims more than it was given room for has not filled what it claims.
      if (*n > piece.size()) {
        ok = false;
        break;
      }
      auto length = static_cast<std::uint32_t>(*n);
      ok = write_all_fd(fd, &length, 4) && write_all_fd(fd, piece.data(), *n);
    }
    std::uint32_t end = 0;
    ok = ok && write_all_fd(fd, &end, 4);
  }
  if (!ok) {
    close(fd);
    (void)request.done.send(std::nullopt);
    return;
  }
  if (!request.done.send(fd)) close(fd);
}

// Owns the decoder for the whole exchange. It comes back in the result only when the answer
// arrived without the exit mark and the feed returned the input; on the other roads the helper is
// ended.
Exchanged exchange_picture(DecoderProcess decoder, PictureSource source, std::int32_t max_width,
                           std::int32_t max_height, const PictureLimits& limits, GCancellable* cancellable) {
  decoder.answer_limit->store(answer_limit_for(max_width, max_height, limits));
  decoder.answers->drain();
  PictureBytes head = encode_request_head(max_width, max_height, limits);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The feed hands the descriptor back, or nothing after a failed write; one that nobody
  // takes any more is closed.
  auto [back, returned] = DescriptorChannel::create();
  int input = std::exchange(decoder.child.input, -1);
  Ref<GCancellable> cancel = cancellable ? Ref<GCancellable>::share(cancellable) : nullptr;
  auto request = std::make_shared<FeedRequest>(FeedRequest{std::move(back), std::move(head), stop, std::move(source),
                                                           std::move(cancel), input});
  auto feed = start_detached_thread("tw-picture-feed", [request] { feed_picture_to_decoder(std::move(*request)); });
  if (!feed) {
    close(input);
    end_decoder(decoder);
    return {std::unexpected(kUnreadable), std::nullopt};
  }
  auto began = std::chrono::steady_clock::now();
  PictureDuration patience = limits.time_limit;
  patience.seconds = patience.seconds > UINT64_MAX - 3 ? UINT64_MAX : patience.seconds + 3;
  PictureBytes answer;
  while (true) {
    // Short waits let cancelling and the time limit be noticed within about 5 ms. The message is
    // looked at first, so an answer already there wins over a cancellation.
    auto waited = decoder.answers->receive(std::chrono::milliseconds(5), answer);
    std::optional<PictureError> failed;
    if (waited == PictureAnswerChannel::Wait::Message) break;
    if (waited == PictureAnswerChannel::Wait::Disconnected) {
      g_log("tidewell", G_LOG_LEVEL_DEBUG, "A picture's decoder ended without an answer: the picture is not shown");
      failed = PictureError{PictureErrorKind::Undecodable};
    } else if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) {
      failed = PictureError{PictureErrorKind::Cancelled};
    } else if (patience.reached_since(began)) {
      failed = PictureError{PictureErrorKind::TimedOut};
    }
    if (failed) {
      // The feed sees the flag before its next piece. Its descriptor is closed either by the feed
      // itself or by `returned` as that goes out of scope.
      stop->store(true);
      end_decoder(decoder);
      return {std::unexpected(*failed), std::nullopt};
    }
  }
  // An answer may come before the whole source was sent. The feed then skips the rest, writes its
  // end mark and gives the descriptor back.
  stop->store(true);
  Exchanged done{parse_picture_answer(answer), std::nullopt};
  if (!answer.empty() && answer[0] == kExitMark) {
    end_decoder(decoder);
    return done;
  }
  // The feed may still be inside a read or a write. If it does not finish in two seconds the
  // decoder is given up, but the picture's result stands.
  auto fd = returned.receive(std::chrono::seconds(2));
  if (!fd || !*fd) {
    end_decoder(decoder);
    return done;
  }
  decoder.child.input = **fd;
  if (decoder.served < UINT32_MAX) ++decoder.served;
  decoder.last_used = std::chrono::steady_clock::now();
  done.decoder = std::move(decoder);
  return done;
}

// Makes a full exchange, because a command may start well and still be unable to decode; the width
// in the answer shows that the test picture was really read.
bool probe_decoder_command(const std::vector<std::string>& command) {
  auto decoder = start_decoder(command);
  if (!decoder) return false;
  auto done = exchange_picture(std::move(*decoder),
                               PictureSource::reader(bytes_reader(PictureBytes(test_picture().begin(), test_picture().end()))),
                               1, 1, {67'108'864, 268'435'456, {10, 0}}, nullptr);
  if (done.decoder) end_decoder(*done.decoder);
  return done.result && done.result->source_width == 1;
}

// A chosen program comes first, even when helper modes are off. Otherwise the path behind
// /proc/self/exe is used if it still names a regular file.
std::optional<std::string> decoder_executable() {
  if (const auto& chosen = helper_program_override()) return *chosen;
  if (!helper_modes_enabled()) return std::nullopt;
  char target[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
  struct stat st {};
  if (n > 0) {
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string path(target, static_cast<std::size_t>(n));
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  // Once the running program's file has been replaced or removed, the link's text no longer names
  // it, but the link itself still leads to it.
  if (stat("/proc/self/exe", &st) == 0) return std::string("/proc/self/exe");
  auto reported = helper_program_path();
  if (reported) return *reported;
  return std::nullopt;
}

// Tries the sandbox with proc, the sandbox without it, then the plain program, and keeps the first
// that passes the probe. An empty result makes callers decode in the app.
DecoderLauncher compute_decoder_launcher(const std::string& executable) {
  std::vector<std::vector<std::string>> candidates;
  for (bool with_proc : {true, false})
    if (auto sandboxed = sandboxed_command(executable, with_proc)) candidates.push_back(std::move(*sandboxed));
  candidates.push_back({executable});
  for (auto& candidate : candidates)
    if (probe_decoder_command(candidate)) return candidate;
  g_log("tidewell", G_LOG_LEVEL_WARNING, "The picture decoder does not run here: pictures are decoded in the app");
  return std::nullopt;
}

// The first call blocks while the candidates are probed, and calls made meanwhile wait for it. The
// outcome, empty or not, holds for the life of the process.
const DecoderLauncher& get_decoder_launcher() {
  // Never destroyed: worker threads may still read it while the process exits.
  static const auto& launcher = *new DecoderLauncher([] {
    if (!helper_modes_enabled()) return DecoderLauncher{};
    auto executable = decoder_executable();
    if (!executable) {
      g_log("tidewell", G_LOG_LEVEL_WARNING, "The picture decoder cannot be started: pictures are decoded in the app");
      return DecoderLauncher{};
    }
    return compute_decoder_launcher(*executable);
  }());
  return launcher;
}

// Takes the most recently returned decoder first. One whose process has died is ended by its
// destructor as the loop moves on.
std::optional<DecoderProcess> take_idle_decoder() {
  std::lock_guard lock(pool_lock);
  auto& idle = pool();
  while (!idle.empty()) {
    DecoderProcess decoder = std::move(idle.back());
    idle.pop_back();
    if (helper_alive(decoder.child)) return decoder;
  }
  return std::nullopt;
}

void return_decoder(DecoderProcess decoder) {
  std::unique_lock lock(pool_lock);
  if (pool().size() < kIdleDecoderLimit && decoder.served < kDecoderServeLimit) {
    pool().push_back(std::move(decoder));
    return;
  }
  // Ending a helper may take a while, so other threads get the pool back first.
  lock.unlock();
  end_decoder(decoder);
}

// The first list holds those idle for `limit` or longer, the second those to keep: with a limit of
// 30 s, one idle for exactly 30 s is in the first. A last use later than `now` counts as no idle
// time.
std::pair<std::vector<DecoderProcess>, std::vector<DecoderProcess>> split_idle_decoders(std::vector<DecoderProcess> idle,
                                                                                      std::chrono::nanoseconds limit) {
  std::pair<std::vector<DecoderProcess>, std::vector<DecoderProcess>> split;
  for (DecoderProcess& decoder : idle) {
    const auto now = std::chrono::steady_clock::now();
    const auto idle_for = now > decoder.last_used ? now - decoder.last_used : std::chrono::steady_clock::duration::zero();
    (idle_for < limit ? split.second : split.first).push_back(std::move(decoder));
  }
  return split;
}

// Returns how long until the next kept decoder falls due, or nothing when none is left. With
// `idle` at 30 s and two kept decoders idle for 10 s and 25 s, 20 s and 5 s remain, so the answer
// is 5 s.
std::optional<std::chrono::nanoseconds> reap_idle_decoders(std::chrono::nanoseconds idle) {
  // Declared outside the locked block so that its decoders are ended after pool_lock is released.
  std::vector<DecoderProcess> ended;
  std::optional<std::chrono::nanoseconds> shortest;
  {
    std::lock_guard lock(pool_lock);
    auto [old, kept] = split_idle_decoders(std::move(pool()), idle);
    ended = std::move(old);
    const auto now = std::chrono::steady_clock::now();
    for (const DecoderProcess& decoder : kept) {
      const auto idle_for = now > decoder.last_used ? now - decoder.last_used : std::chrono::steady_clock::duration::zero();
      // The clock is read again after the split, so a decoder kept by a hair may be due by now; it
      // then counts as zero, not as a negative time.
      const auto left = std::max(std::chrono::nanoseconds::zero(),
                                 std::chrono::duration_cast<std::chrono::nanoseconds>(idle - idle_for));
      if (!shortest || left < *shortest) shortest = left;
    }
    pool() = std::move(kept);
  }
  return shortest;  // `ended` ends its decoders here
}

std::size_t idle_decoder_count() {
  std::lock_guard lock(pool_lock);
  return pool().size();
}

}  // namespace tw
