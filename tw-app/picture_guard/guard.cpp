/*
 * Turns a picture source into a pixel buffer or texture, preferring a pooled decoder process and
 * decoding in the application when no launcher exists. A request takes an idle decoder or starts
 * one, exchanges the picture with it, and puts the decoder back in the pool if the exchange hands
 * it back. Idle decoders are reaped by a chain of one-shot timeouts on the default main context,
 * and one atomic flag keeps that chain single. The in-application road reads a prefix first,
 * because its content decides between the streaming decode and the vector helper.
 */
#include "tw-app/picture_guard/guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdint>
#include <format>
#include <vector>

#include "tw-app/picture_guard/decode.hpp"
#include "tw-app/picture_guard/header.hpp"
#include "tw-app/picture_guard/process.hpp"
#include "tw-app/picture_guard/trace.hpp"
#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/worker.hpp"
#include "tw-core/preview/preview_file.hpp"
#include "tw-core/thumbnail_cache/policy.hpp"

namespace tw {

namespace {

constexpr auto kIdleTime = std::chrono::seconds(30);
// True from the moment a timeout is scheduled until a tick finds no idle decoder left to wait for.
std::atomic<bool> reaper_armed{false};

void schedule_reaper(guint milliseconds);

gboolean reap_idle_decoders_tick(gpointer) {
  auto left = reap_idle_decoders(kIdleTime);
  if (!left) {
    reaper_armed.store(false);
  } else {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*left).count();
    // The remaining time is truncated to whole milliseconds, so 0.6 ms becomes 0; the floor of 10
    // keeps the tick from spinning on such remainders. The upper bound keeps the cast to guint
    // from wrapping.
    schedule_reaper(ms <= 10 ? 10u : static_cast<guint>(std::min<long long>(ms, G_MAXUINT)));
  }
  // Each source fires once; a further wait is a new source with its own delay.
  return G_SOURCE_REMOVE;
}

void schedule_reaper(guint milliseconds) {
  GSource* source = g_timeout_source_new(milliseconds);
  g_source_set_callback(source, reap_idle_decoders_tick, nullptr, nullptr);
  g_source_set_static_name(source, "tw-idle-decoders");
  g_source_attach(source, g_main_context_default());
  // The context holds its own reference after the attach, so dropping this one leaves the timeout
  // running.
  g_source_unref(source);
}

Ref<GdkTexture> texture_of(const DecodedPicture& picture) {
  return Ref<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(picture.pixbuf.get()));
}

}  // namespace

void arm_idle_reaper() {
  bool expected = false;
  // The exchange lets just one of several concurrent callers start the chain; the others find the
  // flag set and leave.
  if (reaper_armed.compare_exchange_strong(expected, true)) schedule_reaper(30'000);
}

bool idle_reaper_armed() { return reaper_armed.load(); }

void warm_up_decoders(unsigned count) {
  const DecoderLauncher& launcher = get_decoder_launcher();
  if (!launcher) return;
  // Requests above the pool's limit are cut down to it, so the loop does not aim for more idle
  // decoders than that.
  const std::size_t wanted = std::min<std::size_t>(count, kIdleDecoderLimit);
  // The pool's lock is never held while a helper starts, so decodes meanwhile are not held up.
  while (idle_decoder_count() < wanted) {
    auto decoder = start_decoder(*launcher);
    // A failed start ends the warm-up; without this the count would not rise and the loop would
    // keep retrying.
    if (!decoder) break;
    return_decoder(std::move(*decoder));
  }
  arm_idle_reaper();
}

// The count travels inside the pointer value, so no memory has to outlive this call. If the thread
// cannot be created, the warm-up is simply skipped.
void start_picture_warm_up(unsigned count) {
  GThread* thread = g_thread_try_new("tw-picture-warm-up", [](gpointer data) -> gpointer {
    warm_up_decoders(GPOINTER_TO_UINT(data));
    return nullptr;
  }, GUINT_TO_POINTER(count), nullptr);
  if (thread != nullptr) g_thread_unref(thread);
}

PictureResult decode_in_app(PictureSource source, std::int32_t max_width, std::int32_t max_height,
                            const PictureLimits& limits, GCancellable* cancellable) {
  // Taken before the source is opened, so a slow open uses up the same time limit as the reads.
  auto start = std::chrono::steady_clock::now();
  auto cancelled = [&] { return cancellable != nullptr && g_cancellable_is_cancelled(cancellable); };
  auto opened = open_picture_source(std::move(source), cancellable);
  if (!opened) return std::unexpected(opened.error());
  PictureReader& input = **opened;
  // Cancellation and the time limit are tested before each read, with cancellation first, so a
  // request that is both cancelled and late reports Cancelled.
  PieceReader reader = [&](unsigned char* into, std::size_t capacity) -> std::expected<std::size_t, PictureError> {
    if (cancelled()) return std::unexpected(PictureError{PictureErrorKind::Cancelled});
    if (limits.time_limit.reached_since(start)) return std::unexpected(PictureError{PictureErrorKind::TimedOut});
    auto n = input.read(into, std::min(capacity, kPictureChunk));
    // A read can fail because of the cancellation itself, so the flag is looked at again before
    // the source is called unreadable.
    if (!n) return std::unexpected(PictureError{cancelled() ? PictureErrorKind::Cancelled : PictureErrorKind::Unreadable});
    return *n;
  };
  std::vector<unsigned char> prefix, piece(kPictureChunk);
  // Reads may be short, so they repeat until 4096 bytes are there, the span is_vector_picture
  // examines, or the input ends. The last piece can carry the prefix past 4096.
  while (prefix.size() < 4096) {
    auto n = reader(piece.data(), piece.size());
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    prefix.insert(prefix.end(), piece.begin(), piece.begin() + static_cast<long>(*n));
  }
  // The same reader is passed on, so the streaming decode continues with the byte after the
  // prefix.
  if (!is_vector_picture(prefix)) return streaming_decode(prefix, reader, {max_width, max_height}, limits, start);
  std::vector<unsigned char>& text = prefix;
  while (true) {
    auto n = reader(piece.data(), piece.size());
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    text.insert(text.end(), piece.begin(), piece.begin() + static_cast<long>(*n));
    // Tested after each append, so the text can overshoot the limit by at most one piece. The size
    // is given as 0 by 0 because no dimensions are known here.
    if (text.size() > kVectorTextLimit) return std::unexpected(PictureError::too_large(0, 0));
  }
  // The last read passed its checks before it found the end, so both conditions are tested once
  // more before the helper is run.
  if (cancelled()) return std::unexpected(PictureError{PictureErrorKind::Cancelled});
  if (limits.time_limit.reached_since(start)) return std::unexpected(PictureError{PictureErrorKind::TimedOut});
  return run_vector_helper(text, max_width, max_height, limits, start, cancellable);
}

PictureResult decode_picture(PictureSource source, std::int32_t max_width, std::int32_t max_height,
                             const PictureLimits& limits, GCancellable* cancellable) {
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable))
    return std::unexpected(PictureError{PictureErrorKind::Cancelled});
  const DecoderLauncher& launcher = get_decoder_launcher();
  if (!launcher) return decode_in_app(std::move(source), max_width, max_height, limits, cancellable);
  picture_trace("decode-request", std::format("{}x{}", max_width, max_height));
  std::optional<DecoderProcess> decoder = take_idle_decoder();
  if (!decoder) {
    auto started = start_decoder(*launcher);
    // A launcher that fails to start a decoder ends the request with its error; there is no fall
    // back to decode_in_app.
    if (!started) return std::unexpected(started.error());
    decoder.emplace(std::move(*started));
  }
  Exchanged done = exchange_picture(std::move(*decoder), std::move(source), max_width, max_height, limits, cancellable);
  // The decoder was moved into the exchange, and only one that comes back in the result rejoins
  // the pool.
  if (done.decoder) return_decoder(std::move(*done.decoder));
  arm_idle_reaper();
  return std::move(done.result);
}

Ref<GdkTexture> decode_file_texture(const std::string& path, std::int32_t size, GCancellable* cancellable) {
  // Checked before it is opened too: opening a device node or a pipe can itself act.
  UniqueFd fd = open_regular_file(path);
  if (!fd) return nullptr;
  auto decoded =
      decode_picture(PictureSource::reader(descriptor_reader(fd.release())), size, size, kPictureLimits, cancellable);
  return decoded ? texture_of(*decoded) : nullptr;
}

std::optional<std::pair<std::int32_t, std::int32_t>> probe_picture_size(const std::string& uri) {
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  if (!path || is_network_location(path.get())) return std::nullopt;
  // Non-blocking, so that a FIFO named like a picture cannot hold the worker.
  const int fd = open(path.get(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::vector<unsigned char> head;
  // The type is taken from the open descriptor, so it describes the very file that is read.
  // Anything but a regular file leaves the head empty, which yields no size below.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    head.resize(kHeaderWaitLimit);
    std::size_t got = 0;
    while (got < head.size()) {
      const ssize_t n = read(fd, head.data() + got, head.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        close(fd);
        return std::nullopt;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Cuts off the zero filler after a short file, which the header probe would otherwise take for
    // picture bytes.
    head.resize(got);
  }
  close(fd);
  auto size = picture_size_from_header(head);
  // Headers can state unsigned sizes up to 4,294,967,295; those that do not fit the signed result
  // are dropped.
  if (!size || size->first > std::uint32_t(INT32_MAX) || size->second > std::uint32_t(INT32_MAX)) return std::nullopt;
  return std::pair{std::int32_t(size->first), std::int32_t(size->second)};
}

void fill_picture_image(GtkImage* image, std::move_only_function<Ref<GdkTexture>(GCancellable*)> decode,
                        GCancellable* cancellable) {
  // The worker holds just a weak reference, so a pending decode does not keep the image alive.
  // With a null texture the image keeps what it shows.
  run_worker<Ref<GdkTexture>>(cancellable, std::move(decode), [weak = WeakObject<GtkImage>(image)](Ref<GdkTexture> texture) {
    Ref<GtkImage> alive = weak.lock();
    if (alive && texture) gtk_image_set_from_paintable(alive.get(), GDK_PAINTABLE(texture.get()));
  });
}

std::int32_t doubled_picture_box(std::int32_t pixel_size) {
  // Widened before doubling: 1,500,000,000 becomes 3,000,000,000 without overflow and is then
  // clamped to 2,147,483,647.
  const std::int64_t doubled = std::int64_t(pixel_size) * 2;
  return std::int32_t(std::clamp<std::int64_t>(doubled, INT32_MIN, INT32_MAX));
}

Ref<GdkTexture> picture_decode_job(const std::string& uri, std::int32_t pixel_size) {
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
  const std::int32_t box = doubled_picture_box(pixel_size);
  auto decoded = decode_picture(PictureSource::file(file.get()), box, box, kPictureLimits, nullptr);
  return decoded ? texture_of(*decoded) : nullptr;
}

}  // namespace tw
