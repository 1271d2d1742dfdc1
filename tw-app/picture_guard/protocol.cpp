/*
 * Turns requests, pictures and failures into bytes for a pipe and back, and passes answers between
 * threads. A picture answer travels as a frame: a marker, a 64-bit body length, then a body that
 * starts with its own marker. read_answer_frames lifts bodies out of the pipe into a mutex-guarded
 * queue shared by a Sender and a Receiver, and parse_picture_answer checks such a body field by
 * field before it builds a pixbuf. An encoder and its parser agree on field order, so a change to
 * one needs the same change in the other.
 */
#include "tw-app/picture_guard/protocol.hpp"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tw {

namespace {

// Doubles as the saturation value: a bound that would overflow becomes this and then refuses no
// length.
constexpr std::uint64_t kNoBound = std::numeric_limits<std::uint64_t>::max();
constexpr unsigned char kRequestMagic[8] = {0, 'T', 'W', 'R', 'E', 'Q', '1', 0};
constexpr unsigned char kFrameMagic[8] = {0, 'T', 'W', 'F', 'R', 'M', '1', 0};
constexpr unsigned char kAnswerMagic[8] = {0, 'T', 'W', 'P', 'I', 'X', '1', 0};
// Counts the bytes read while looking for one frame marker, the marker included; stray output
// longer than this ends the reading.
constexpr std::size_t kFrameSearchLimit = 65'536;

// Both ends use this list: the encoder sends no other options and the parser drops any others. Its
// four entries are why the parser refuses an option count of 5 or more.
const char* const kThumbnailKeys[] = {"tEXt::Thumb::URI", "tEXt::Thumb::MTime", "tEXt::Thumb::Size",
                                      "tEXt::Thumb::Mimetype"};

// Low byte first, so 258 becomes 2, 1, 0, 0.
void put32(PictureBytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put64(PictureBytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Does no bounds check; the caller must know that four bytes exist from `at`. memcpy is used
// because the offset need not be aligned.
std::uint32_t get32(std::span<const unsigned char> b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Saturating arithmetic for the bound.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a > kNoBound - b ? kNoBound : a + b; }
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  return (a != 0 && b > kNoBound / a) ? kNoBound : a * b;
}

bool is_thumbnail_key(std::string_view key) {
  return std::ranges::any_of(kThumbnailKeys, [&](const char* k) { return key == k; });
}

}  // namespace

// Drops the part below a millisecond: 2 seconds and 1,500,000 nanoseconds give 2001. The division
// tests for overflow before the multiplication can wrap.
std::uint64_t PictureDuration::milliseconds() const {
  std::uint64_t extra = nanos / 1'000'000u;
  if (seconds > (kNoBound - extra) / 1000u) return kNoBound;
  return seconds * 1000u + extra;
}

bool PictureDuration::reached_since(std::chrono::steady_clock::time_point since) const {
  auto elapsed = std::chrono::steady_clock::now() - since;
  auto elapsed_ns = static_cast<std::uint64_t>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
  std::uint64_t elapsed_s = elapsed_ns / 1'000'000'000u;
  // Whole seconds are compared first, so a huge limit is never converted to nanoseconds, where it
  // could overflow. With a limit of 2 s and 500,000,000 ns, an elapsed 2.4 s ties on seconds and
  // then fails on the remainder; an exact match counts as reached.
  if (elapsed_s != seconds) return elapsed_s > seconds;
  return elapsed_ns % 1'000'000'000u >= nanos;
}

// Always 40 bytes: the marker, two 32-bit sizes and three 64-bit limits. The time limit goes out
// in whole milliseconds.
PictureBytes encode_request_head(std::int32_t max_width, std::int32_t max_height, const PictureLimits& limits) {
  PictureBytes head(kRequestMagic, kRequestMagic + 8);
  put32(head, static_cast<std::uint32_t>(max_width));
  put32(head, static_cast<std::uint32_t>(max_height));
  put64(head, limits.pixel_limit);
  put64(head, limits.jpeg_pixel_limit);
  put64(head, limits.time_limit.milliseconds());
  return head;
}

// Largest body length accepted for a box of this size. A 100 by 50 box gives 8 * 50 + 4 * 5000 =
// 20,400 bytes, plus the fixed 1,048,576, so 1,068,976.
std::uint64_t answer_limit_for(std::int32_t max_width, std::int32_t max_height, const PictureLimits& limits) {
  std::uint64_t w = static_cast<std::uint64_t>(std::max(max_width, 1));
  std::uint64_t h = static_cast<std::uint64_t>(std::max(max_height, 1));
  // Caps the pixel count for huge boxes, yet never below a limit the caller set. The product w * h
  // cannot wrap, since both factors are below 2^31.
  std::uint64_t cap = std::max({std::uint64_t{67'108'864}, limits.pixel_limit, limits.jpeg_pixel_limit});
  std::uint64_t pixels = std::min(w * h, cap);
  // Four bytes a pixel, a pixel buffer's row padding (under 8 bytes a row of the box) and a MiB
  // for the head and the options.
  const std::uint64_t body = sat_add(sat_mul(8, h), sat_mul(4, pixels));
  constexpr std::uint64_t kRest = 1'048'576;
  return body >= kNoBound - kRest + 1 ? kNoBound : body + kRest;
}

// Wakes a waiting receiver at once, so it learns of the end without sitting out its timeout. A
// moved-from sender has no shared state and must not report an end.
PictureAnswerChannel::Sender::~Sender() {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->sender_alive = false;
  shared_->cv.notify_all();
}

bool PictureAnswerChannel::Sender::send(PictureBytes body) {
  std::lock_guard lock(shared_->mutex);
  // False tells the sending thread that nobody will read any more, which is its cue to stop.
  if (!shared_->receiver_alive) return false;
  shared_->queue.push_back(std::move(body));
  shared_->cv.notify_all();
  return true;
}

PictureAnswerChannel::Receiver::~Receiver() {
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->receiver_alive = false;
  // The sender may keep the shared state alive for longer, so queued pictures are released here.
  shared_->queue.clear();
}

PictureAnswerChannel::Wait PictureAnswerChannel::Receiver::receive(std::chrono::milliseconds wait, PictureBytes& out) {
  std::unique_lock lock(shared_->mutex);
  shared_->cv.wait_for(lock, wait, [&] { return !shared_->queue.empty() || !shared_->sender_alive; });
  // The queue is looked at before the sender's state, so answers sent just before the sender went
  // away are still delivered; Disconnected comes once they are used up.
  if (!shared_->queue.empty()) {
    out = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    return Wait::Message;
  }
  return shared_->sender_alive ? Wait::Empty : Wait::Disconnected;
}

// Discards what is queued at this moment; an answer sent afterwards still arrives.
void PictureAnswerChannel::Receiver::drain() {
  std::lock_guard lock(shared_->mutex);
  shared_->queue.clear();
}

std::pair<PictureAnswerChannel::Sender, PictureAnswerChannel::Receiver> PictureAnswerChannel::create() {
  auto shared = std::make_shared<Shared>();
  return {Sender(shared), Receiver(shared)};
}

// Runs until the pipe ends, a frame breaks a rule or the receiver is gone, then closes `fd`, which
// it owns. Returning also destroys `answers`, and that is how the receiver sees Disconnected.
void read_answer_frames(int fd, PictureAnswerChannel::Sender answers, std::shared_ptr<std::atomic<std::uint64_t>> limit) {
  PipeReader pipe(fd);
  while (true) {
    unsigned char last[8] = {};
    std::size_t seen = 0;
    bool found = false;
    while (seen < kFrameSearchLimit) {
      unsigned char c;
      if (!pipe.byte(c)) break;
      // Slides an eight-byte window over the input, so a marker is found at any offset after stray
      // output.
      std::memmove(last, last + 1, 7);
      last[7] = c;
      ++seen;
      // The window starts as zeros and the marker begins with a zero byte. Without the count,
      // seven bytes read would already match although the leading zero never arrived.
      if (seen >= 8 && std::memcmp(last, kFrameMagic, 8) == 0) {
        found = true;
        break;
      }
    }
    if (!found) break;
    unsigned char length_bytes[8];
    if (!pipe.exact(length_bytes, 8)) break;
    std::uint64_t length;
    std::memcpy(&length, length_bytes, 8);
    // The bound is loaded anew for each frame because it is shared and can change between
    // pictures. A longer body ends the reading, as its bytes are not skipped.
    if (length > limit->load()) break;
    // The body grows with what actually arrives, never to the announced length at once.
    PictureBytes body;
    body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, kPictureChunk)));
    bool complete = true;
    unsigned char piece[8192];
    for (std::uint64_t left = length; left > 0;) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof piece));
      // A body cut short by the end of the pipe is dropped whole; the receiver never gets part of
      // one.
      if (!pipe.exact(piece, n)) {
        complete = false;
        break;
      }
      body.insert(body.end(), piece, piece + n);
      left -= n;
    }
    if (!complete || !answers.send(std::move(body))) break;
  }
  ::close(fd);
}

// Reads a 32-bit length and that many bytes, and moves `at` past them only on success.
std::optional<std::string> read_answer_text(std::span<const unsigned char> body, std::size_t& at) {
  // Testing size against `at` first keeps the unsigned subtraction from wrapping.
  if (body.size() < at || body.size() - at < 4) return std::nullopt;
  std::uint32_t length = get32(body, at);
  if (length > kAnswerTextLimit || body.size() - at - 4 < length) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(body.data() + at + 4);
  // This check also refuses zero bytes inside the text, so c_str() later passes on the full
  // string.
  if (!g_utf8_validate_len(text, length, nullptr)) return std::nullopt;
  at += 4 + length;
  return std::string(text, length);
}

PictureResult parse_picture_answer(std::span<const unsigned char> body) {
  const PictureError bad{PictureErrorKind::Unreadable};
  // Searching, not comparing at the start, lets the body carry bytes before the marker, such as
  // the exit mark that encode_answer_frame can put there.
  auto found = std::search(body.begin(), body.end(), kAnswerMagic, kAnswerMagic + 8);
  if (found == body.end()) return std::unexpected(bad);
  std::size_t at = static_cast<std::size_t>(found - body.begin()) + 8;
  if (at >= body.size()) return std::unexpected(bad);
  std::uint8_t status = body[at++];
  if (status >= 6) return std::unexpected(bad);
  if (status == 1) {
    if (body.size() - at < 8) return std::unexpected(bad);
    return std::unexpected(PictureError::too_large(get32(body, at), get32(body, at + 4)));
  }
  // Undoes the encoder's shift by one: status 0 is a picture, 1 carries a size, and 2 to 5 become
  // error kinds 1 to 4.
  if (status >= 2) return std::unexpected(PictureError{static_cast<PictureErrorKind>(status - 1)});
  // Five 32-bit numbers and the alpha byte make 21; the option count adds 4.
  if (body.size() - at < 21 + 4) return std::unexpected(bad);
  std::uint32_t source_width = get32(body, at), source_height = get32(body, at + 4);
  std::uint32_t width = get32(body, at + 8), height = get32(body, at + 12), rowstride = get32(body, at + 16);
  std::uint8_t has_alpha = body[at + 20];
  at += 21;
  if (has_alpha > 1) return std::unexpected(bad);
  std::uint32_t options = get32(body, at);
  at += 4;
  if (options >= 5) return std::unexpected(bad);
  std::vector<std::pair<std::string, std::string>> kept;
  for (std::uint32_t i = 0; i < options; ++i) {
    auto key = read_answer_text(body, at);
    if (!key) return std::unexpected(bad);
    auto value = read_answer_text(body, at);
    if (!value) return std::unexpected(bad);
    // An unlisted key is still read in full, because the pixels start right after the last option.
    if (is_thumbnail_key(*key)) kept.emplace_back(std::move(*key), std::move(*value));
  }
  constexpr std::uint32_t kSigned = 2'147'483'648u;
  std::uint64_t channels = has_alpha ? 4 : 3;
  if (width >= kSigned || height >= kSigned || rowstride >= kSigned || width == 0 || height == 0)
    return std::unexpected(bad);
  if (static_cast<std::int32_t>(source_width) <= 0 || static_cast<std::int32_t>(source_height) <= 0)
    return std::unexpected(bad);
  // A row must hold its pixels and may have at most 63 bytes of padding, which keeps the
  // allocation below close to the data received.
  if (channels * width > rowstride || rowstride - channels * width >= 64) return std::unexpected(bad);
  // The last row comes without padding. For 10 by 3 RGB pixels with a rowstride of 32, that is 2 *
  // 32 + 30 = 94 bytes, while the buffer has 96 and its last two stay zero.
  std::uint64_t expected = std::uint64_t(height - 1) * rowstride + channels * width;
  if (body.size() - at != expected) return std::unexpected(bad);
  std::size_t total = std::size_t(rowstride) * height;
  // Returns null when memory runs out instead of aborting the program, so a huge picture ends as
  // an error.
  auto* pixels = static_cast<guchar*>(g_try_malloc0(total));
  if (pixels == nullptr) return std::unexpected(bad);
  std::memcpy(pixels, body.data() + at, expected);
  // The pixbuf uses `pixels` without copying and frees it through the callback, so it must not be
  // freed here.
  auto pixbuf = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      pixels, GDK_COLORSPACE_RGB, has_alpha != 0, 8, static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(rowstride), [](guchar* data, gpointer) { g_free(data); }, nullptr));
  for (auto& [key, value] : kept) gdk_pixbuf_set_option(pixbuf.get(), key.c_str(), value.c_str());
  return DecodedPicture{std::move(pixbuf), source_width, source_height};
}

std::vector<std::pair<std::string, std::string>> collect_picture_options(GdkPixbuf* pixbuf) {
  std::vector<std::pair<std::string, std::string>> options;
  for (const char* key : kThumbnailKeys) {
    const char* value = gdk_pixbuf_get_option(pixbuf, key);
    // An overlong value is left out, since read_answer_text would refuse it and the whole answer
    // with it.
    if (value != nullptr && std::strlen(value) <= kAnswerTextLimit) options.emplace_back(key, value);
  }
  return options;
}

PictureBytes encode_answer_frame(const PictureResult& result, bool exit_mark) {
  PictureBytes body;
  if (exit_mark) body.push_back(kExitMark);
  body.insert(body.end(), kAnswerMagic, kAnswerMagic + 8);
  auto error_status = [&](const PictureError& e) {
    std::uint8_t kind = static_cast<std::uint8_t>(e.kind);
    // Keeps the status within 1 to 5, the range the parser takes for errors.
    body.push_back(static_cast<unsigned char>(std::min<std::uint8_t>(kind, 4) + 1));
    if (e.kind == PictureErrorKind::TooLarge) {
      put32(body, e.width);
      put32(body, e.height);
    }
  };
  if (!result) {
    error_status(result.error());
  } else {
    GdkPixbuf* p = result->pixbuf.get();
    int channels = gdk_pixbuf_get_n_channels(p);
    bool alpha = gdk_pixbuf_get_has_alpha(p);
    // The layout has no field for sample depth, so anything but 8-bit RGB or RGBA is answered with
    // an error.
    if (gdk_pixbuf_get_bits_per_sample(p) != 8 || channels != (alpha ? 4 : 3)) {
      error_status({PictureErrorKind::Undecodable});
    } else {
      std::uint32_t width = gdk_pixbuf_get_width(p), height = gdk_pixbuf_get_height(p);
      std::uint32_t rowstride = gdk_pixbuf_get_rowstride(p);
      body.push_back(0);
      put32(body, result->source_width);
      put32(body, result->source_height);
      put32(body, width);
      put32(body, height);
      put32(body, rowstride);
      body.push_back(alpha ? 1 : 0);
      auto options = collect_picture_options(p);
      put32(body, static_cast<std::uint32_t>(options.size()));
      for (auto& [key, value] : options) {
        put32(body, static_cast<std::uint32_t>(key.size()));
        body.insert(body.end(), key.begin(), key.end());
        put32(body, static_cast<std::uint32_t>(value.size()));
        body.insert(body.end(), value.begin(), value.end());
      }
      const guchar* pixels = gdk_pixbuf_read_pixels(p);
      // Stops at the last pixel, as the padding of the final row need not exist in memory. The
      // parser computes the same sum and refuses any other length.
      std::size_t bytes = std::size_t(height - 1) * rowstride + std::size_t(width) * channels;
      body.insert(body.end(), pixels, pixels + bytes);
    }
  }
  PictureBytes frame(kFrameMagic, kFrameMagic + 8);
  // The length covers the body alone, with the exit mark if there is one, but not the frame
  // marker.
  put64(frame, body.size());
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

PictureBytes encode_vector_answer(const std::expected<std::pair<std::uint32_t, std::uint32_t>, PictureError>& head,
                                  std::span<const unsigned char> png) {
  PictureBytes out(kVectorAnswerLine.begin(), kVectorAnswerLine.end());
  if (head) {
    out.push_back(0);
    put32(out, head->first);
    put32(out, head->second);
    out.insert(out.end(), png.begin(), png.end());
    return out;
  }
  // Indexed by error kind; kinds 2 and 4 share status 3, so the reader cannot tell them apart.
  static constexpr std::uint8_t kStatus[] = {1, 2, 3, 4, 3};
  out.push_back(kStatus[static_cast<std::uint8_t>(head.error().kind)]);
  bool sized = head.error().kind == PictureErrorKind::TooLarge;
  // Both numbers are written for every error, zero when unused, because the parser wants eight
  // bytes after any status.
  put32(out, sized ? head.error().width : 0);
  put32(out, sized ? head.error().height : 0);
  return out;
}

// A failure reported by the other side still comes back as a value with a nonzero status; the
// error result means the output itself was malformed. Callers have to check both.
std::expected<VectorAnswer, PictureError> parse_vector_answer(std::span<const unsigned char> output) {
  const PictureError bad{PictureErrorKind::Undecodable};
  auto found = std::search(output.begin(), output.end(), kVectorAnswerLine.begin(), kVectorAnswerLine.end());
  if (found == output.end()) return std::unexpected(bad);
  std::size_t at = static_cast<std::size_t>(found - output.begin()) + kVectorAnswerLine.size();
  if (at >= output.size()) return std::unexpected(bad);
  std::uint8_t status = output[at++];
  if (status >= 5 || output.size() - at < 8) return std::unexpected(bad);
  VectorAnswer answer{status, get32(output, at), get32(output, at + 4), {}};
  at += 8;
  if (status == 0) {
    static constexpr unsigned char kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (output.size() - at < 8 || std::memcmp(output.data() + at, kPng, 8) != 0) return std::unexpected(bad);
    // The span points into `output`, so that memory must outlive the use of the image.
    answer.png = output.subspan(at);
  }
  return answer;
}

bool PipeReader::byte(unsigned char& out) {
  if (at_ == filled_ && !fill()) return false;
  out = buffer_[at_++];
  return true;
}

// On false, some bytes may already be consumed and written to `out`, so the caller cannot retry
// from the start.
bool PipeReader::exact(unsigned char* out, std::size_t n) {
  while (n > 0) {
    if (at_ == filled_ && !fill()) return false;
    std::size_t take = std::min(n, filled_ - at_);
    std::memcpy(out, buffer_ + at_, take);
    at_ += take;
    out += take;
    n -= take;
  }
  return true;
}

// May give fewer bytes than asked; for a nonzero `n`, 0 means the end of the pipe or a read error.
std::size_t PipeReader::some(unsigned char* out, std::size_t n) {
  // A large read with nothing buffered goes straight into the caller's memory: a picture's
  // megabytes are not copied through the small buffer 8 KiB at a time.
  if (at_ == filled_ && n >= sizeof buffer_) {
    while (true) {
      const ssize_t got = ::read(fd_, out, n);
      if (got < 0 && errno == EINTR) continue;
      return got <= 0 ? 0 : static_cast<std::size_t>(got);
    }
  }
  if (at_ == filled_ && !fill()) return 0;
  std::size_t take = std::min(n, filled_ - at_);
  std::memcpy(out, buffer_ + at_, take);
  at_ += take;
  return take;
}

// Overwrites the buffer, so it is called only once all of it is consumed. After a failure the
// positions stay equal, and the next call tries the pipe again.
bool PipeReader::fill() {
  while (true) {
    ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at_ = 0;
    filled_ = static_cast<std::size_t>(n);
    return true;
  }
}

bool write_all_fd(int fd, const void* data, std::size_t size) {
  auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // A pipe may take only part of the data, so the loop goes on from where the write stopped. On
    // false, an unknown part has already been sent.
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace tw
