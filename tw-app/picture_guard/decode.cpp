/*
 * Decodes pictures with GdkPixbufLoader under limits of size and time, either from a reader or as
 * a helper process that answers requests over pipes. streaming_decode has the header judged first,
 * then feeds the loader piece by piece through GifFrameCut and PngEndTracker, which find where the
 * picture ends. The loader's size signal shares a DecodeState with it, and that is where a picture
 * is refused or scaled down. serve_decode_requests reads one framed request after another, picks
 * the path for vector or other pictures and writes an answer frame for each.
 */
#include "tw-app/picture_guard/decode.hpp"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "tw-app/picture_guard/header.hpp"

namespace tw {

namespace {

constexpr unsigned char kTestPicture[67] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
    0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
    0x0d, 0x0a, 0x2d, 0xb4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Written by the size signal and read by streaming_decode, which in turn sets abandoned and
// stop_size before it closes the loader. stop_size is the side asked for when the pixels are not
// wanted.
struct DecodeState {
  bool size_seen = false;
  std::int32_t reported_width = 0;
  std::int32_t reported_height = 0;
  bool refused = false;
  bool abandoned = false;
  int stop_size = 0;
};

// The signal's user data. It and the state live on the stack of streaming_decode, declared before
// the loader so that they outlast it.
struct SizeRule {
  std::int32_t box_width;
  std::int32_t box_height;
  DecodeState* state;
  std::uint64_t pixel_limit;
  std::uint64_t jpeg_pixel_limit;
};

void size_prepared_handler(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* rule = static_cast<SizeRule*>(data);
  DecodeState& state = *rule->state;
  // Decoding had stopped before a size was known, and closing the loader brought the signal after
  // all. The size is not recorded, so the earlier error stands.
  if (state.abandoned) {
    gdk_pixbuf_loader_set_size(loader, state.stop_size, state.stop_size);
    return;
  }
  state.size_seen = true;
  state.reported_width = width;
  state.reported_height = height;
  if (width < 1 || height < 1) {
    state.refused = true;
    gdk_pixbuf_loader_set_size(loader, state.stop_size, state.stop_size);
    return;
  }
  // A scalable format has no pixel limit, since the box alone bounds what is drawn. JPEG gets the
  // larger of the two limits, and a format not known yet gets the plain one.
  std::optional<std::uint64_t> limit = rule->pixel_limit;
  if (GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader)) {
    if (gdk_pixbuf_format_is_scalable(format)) {
      limit.reset();
    } else {
      char* name = gdk_pixbuf_format_get_name(format);
      if (name != nullptr && std::strcmp(name, "jpeg") == 0) limit = std::max(rule->pixel_limit, rule->jpeg_pixel_limit);
      g_free(name);
    }
  }
  std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  // Both sides are positive 32-bit values, so the product fits in 64 bits.
  if (limit && w * h > *limit) {
    state.refused = true;
    gdk_pixbuf_loader_set_size(loader, state.stop_size, state.stop_size);
    return;
  }
  std::uint64_t bw = static_cast<std::uint64_t>(rule->box_width), bh = static_cast<std::uint64_t>(rule->box_height);
  // A picture that fits the box keeps its size; it is not enlarged.
  if (w <= bw && h <= bh) return;
  std::uint64_t nw, nh;
  // Finds the tighter side without fractions. For a box of 800 by 800, 3000x4000 gives 2,400,000 <
  // 3,200,000, so the height becomes 800 and the width 800 * 3000 / 4000 = 600. 4000x3000 takes
  // the other branch and becomes 800x600.
  if (bh * w < bw * h) {
    nw = bh * w / h;
    nh = bh;
  } else {
    nw = bw;
    nh = bw * h / w;
  }
  // A very thin picture can round down to nothing: 10000x1 in a box of 100 gives a height of 0,
  // raised here to 1.
  auto side = [](std::uint64_t v) { return static_cast<int>(std::clamp<std::uint64_t>(v, 1, 2'147'483'647)); };
  gdk_pixbuf_loader_set_size(loader, side(nw), side(nh));
}

// 1500 ms becomes 1 second and 500,000,000 nanoseconds.
PictureDuration duration_of_ms(std::uint64_t ms) {
  return {ms / 1000u, static_cast<std::uint32_t>((ms % 1000u) * 1'000'000u)};
}

}  // namespace

std::span<const unsigned char> test_picture() { return kTestPicture; }

// Walks the GIF one byte at a time and finds the end of the first image. The whole position is
// kept in members, so a piece may end anywhere, and pieces must come in order. Anything unexpected
// switches to PassThrough, which keeps all the bytes and leaves the judgement to the loader.
GifFrameCut::Cut GifFrameCut::cut_gif_first_frame(std::span<const unsigned char> piece) {
  static constexpr char kSignature[4] = {'G', 'I', 'F', '8'};
  for (std::size_t i = 0; i < piece.size(); ++i) {
    unsigned char b = piece[i];
    switch (state_) {
      case State::Signature:
        first_[first_seen_] = b;
        if (b != static_cast<unsigned char>(kSignature[first_seen_])) {
          state_ = State::PassThrough;
        } else if (++first_seen_ == 4) {
          state_ = State::Screen;
          // What is left of the header and screen descriptor: two version bytes, width, height,
          // the packed byte, background and aspect. The packed byte is therefore met when three
          // are left.
          countdown_ = 9;
        }
        break;
      case State::Screen:
        if (countdown_ == 3) packed_ = b;
        if (countdown_ == 1) {
          if (packed_ & 0x80) {
            state_ = State::Table;
            // Three bytes a colour, with 2 to the power (low three bits + 1) colours: low bits of
            // 7 give 3 << 8 = 768 bytes.
            countdown_ = 3ull << ((packed_ & 7) + 1);
          } else {
            state_ = State::Block;
          }
        } else {
          --countdown_;
        }
        break;
      case State::Table:
        // The same state reads the global table and an image's own; in_image_ tells which of them
        // has ended.
        if (--countdown_ == 0) state_ = in_image_ ? State::CodeSize : State::Block;
        break;
      case State::Block:
        if (b == 0x21) {
          state_ = State::Extension;
        } else if (b == 0x2C) {
          state_ = State::Image;
          // Four 16-bit numbers and a packed byte, which is tested when one byte is left.
          countdown_ = 9;
        } else {
          state_ = State::PassThrough;
        }
        break;
      case State::Extension:
        // This byte is the extension's label; its data follows as sub-blocks.
        state_ = State::SubBlock;
        break;
      case State::Image:
        if (countdown_ == 1) {
          if (b & 0x80) {
            in_image_ = true;
            state_ = State::Table;
            countdown_ = 3ull << ((b & 7) + 1);
          } else {
            state_ = State::CodeSize;
          }
        } else {
          --countdown_;
        }
        break;
      case State::CodeSize:
        // From here an empty sub-block ends the image and no longer an extension. It is set again
        // for images without a table of their own.
        in_image_ = true;
        state_ = State::SubBlock;
        break;
      case State::SubBlock:
        if (b == 0) {
          if (in_image_) {
            state_ = State::PassThrough;
            // The end mark itself is kept, hence i + 1.
            return {i + 1, true};
          }
          state_ = State::Block;
        } else {
          state_ = State::Skip;
          countdown_ = b;
        }
        break;
      case State::Skip: {
        // Skip as much of the sub-block as this piece holds at once.
        std::uint64_t take = std::min<std::uint64_t>(countdown_, piece.size() - i);
        // One less, as the loop adds one. With 200 bytes to skip and 50 left in the piece, 50 are
        // taken and 150 wait for the next piece.
        i += static_cast<std::size_t>(take) - 1;
        countdown_ -= take;
        if (countdown_ == 0) state_ = State::SubBlock;
        break;
      }
      case State::PassThrough:
        return {piece.size(), false};
    }
  }
  return {piece.size(), false};
}

// Follows the chunk lengths to the end of IEND, so that bytes after the picture are dropped.
// Positions count from the start of the stream, with seen_ as the total of earlier pieces, so a
// chunk head may be split between two pieces. An end_ of 0 means not found yet.
PngEndTracker::Cut PngEndTracker::find_png_end(std::span<const unsigned char> piece) {
  static constexpr unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  const std::size_t n = piece.size();
  std::size_t i = 0;
  bool end_known = end_ != 0;
  while (i < n) {
    std::uint64_t pos = seen_ + i;
    if (pos < 8) {
      signature_[pos] = piece[i++];
      if (pos == 7) png_ = std::memcmp(signature_, kSignature, 8) == 0;
      continue;
    }
    // For other formats the piece is kept whole.
    if (!png_) break;
    if (end_known) {
      // The end may lie in a later piece than the IEND head, because the checksum still follows;
      // until it arrives, pieces are kept whole.
      if (end_ <= seen_ + n) {
        std::size_t keep = static_cast<std::size_t>(end_ - seen_);
        seen_ = end_;
        ended_ = true;
        return {keep, true};
      }
      break;
    }
    if (pos < next_chunk_) {
      // Jumps over the chunk's data and checksum, or to the end of the piece if that comes first.
      i += static_cast<std::size_t>(std::min<std::uint64_t>(n - i, next_chunk_ - pos));
      continue;
    }
    std::uint64_t in_head = pos - next_chunk_;
    chunk_head_[in_head] = piece[i++];
    if (in_head == 7) {
      std::uint64_t length = (std::uint64_t(chunk_head_[0]) << 24) | (chunk_head_[1] << 16) |
                             (chunk_head_[2] << 8) | chunk_head_[3];
      std::uint64_t start = next_chunk_;
      // Length, type and checksum add 12 bytes: a chunk at 8 with 13 bytes of data puts the next
      // one at 33.
      next_chunk_ = start + 12 + length;
      if (std::memcmp(chunk_head_ + 4, "IEND", 4) == 0) {
        end_ = next_chunk_;
        end_known = true;
      }
    }
  }
  seen_ += n;
  return {n, false};
}

namespace {

// Whether the PNG loader tells the size only when it is closed, found by decoding the test picture.
unsigned char probe_loader_size_report() {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (loader == nullptr) {
    g_clear_error(&error);
    return static_cast<unsigned char>(0);
  }
  bool ran = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader*, int, int, gpointer data) {
                     *static_cast<bool*>(data) = true;
                   }),
                   &ran);
  bool written = gdk_pixbuf_loader_write(loader, kTestPicture, sizeof kTestPicture, &error);
  g_clear_error(&error);
  // Noted before the close, which can send the signal itself.
  bool ran_before_close = ran;
  gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  return static_cast<unsigned char>(written && !ran_before_close ? 1 : 0);
}

}  // namespace

unsigned char loader_reports_size_late() {
  // The probe runs once, on the first call, and its answer is kept for the process.
  static const unsigned char late = probe_loader_size_report();
  return late;
}

// Gives the first frame scaled to the box, or one error. The steps are ordered: judge the header,
// feed the loader, close it, then choose the error, with a refusal for size ahead of the others.
// prefix holds bytes already taken from the source, which more continues.
PictureResult streaming_decode(std::span<const unsigned char> prefix, const PieceReader& more, DecodeBox box,
                               const PictureLimits& limits, std::chrono::steady_clock::time_point start) {
  DecodeState state;
  SizeRule rule{std::max(box.max_width, 1), std::max(box.max_height, 1), &state, limits.pixel_limit,
                limits.jpeg_pixel_limit};
  auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(size_prepared_handler), &rule);

  std::vector<unsigned char> buffer(kPictureChunk);
  std::optional<PictureError> stopped;
  bool input_ended = false;
  // Gives no value exactly when stopped has been set. The time is tested before each read, so a
  // read in progress is not cut short.
  auto read_piece = [&]() -> std::optional<std::size_t> {
    if (limits.time_limit.reached_since(start)) {
      stopped = PictureError{PictureErrorKind::TimedOut};
      return std::nullopt;
    }
    auto n = more(buffer.data(), buffer.size());
    if (!n) {
      stopped = n.error();
      return std::nullopt;
    }
    if (*n == 0) input_ended = true;
    return *n;
  };

  GifFrameCut gif;
  PngEndTracker png;
  bool complete = false;
  // False when decoding stops (with `stopped` set) or the stream is complete.
  auto feed = [&](std::span<const unsigned char> piece) {
    auto g = gif.cut_gif_first_frame(piece);
    // Sees the bytes that the GIF cut has kept, so both agree on what reaches the loader.
    auto p = png.find_png_end(piece.first(g.keep));
    std::span<const unsigned char> part = piece.first(p.keep);
    GError* error = nullptr;
    bool ok = part.empty() || gdk_pixbuf_loader_write(loader.get(), part.data(), part.size(), &error);
    g_clear_error(&error);
    if (ok && g.ended) {
      // The cut took the rest of the file away, so the loader gets the GIF trailer here and sees a
      // finished picture of one frame.
      static constexpr unsigned char kTrailer = ';';
      ok = gdk_pixbuf_loader_write(loader.get(), &kTrailer, 1, &error);
      g_clear_error(&error);
    }
    // Tested before ok, because a refusal in the signal can make the write fail as well, and the
    // size is the real reason.
    if (state.refused) {
      stopped = PictureError::too_large(0, 0);
      return false;
    }
    if (!ok) {
      // Once a size was reported, the format was understood and the data is at fault; before that,
      // the picture could not be read at all.
      stopped = PictureError{state.size_seen ? PictureErrorKind::Undecodable : PictureErrorKind::Unreadable};
      return false;
    }
    if (g.ended || p.ended) {
      complete = true;
      return false;
    }
    return true;
  };

  // Header phase: nothing reaches the loader until the header is judged.
  std::vector<unsigned char> header(prefix.begin(), prefix.end());
  std::size_t appended = prefix.size();
  if (appended == 0) {
    if (auto n = read_piece()) {
      header.insert(header.end(), buffer.begin(), buffer.begin() + static_cast<long>(*n));
      appended = *n;
    }
  }
  bool go = false;
  while (!stopped) {
    // appended tells how many bytes are new since the last verdict; 0 says that the input has
    // ended. With neither Stop nor Go, another piece is read and the longer header is judged
    // again.
    HeaderVerdict verdict = judge_picture_header(header, input_ended ? 0 : appended, limits.pixel_limit,
                                                 limits.jpeg_pixel_limit);
    if (auto* stop = std::get_if<header_verdict::Stop>(&verdict)) {
      stopped = stop->error;
      break;
    }
    if (std::holds_alternative<header_verdict::Go>(verdict)) {
      go = true;
      break;
    }
    auto n = read_piece();
    if (!n) break;
    header.insert(header.end(), buffer.begin(), buffer.begin() + static_cast<long>(*n));
    appended = *n;
  }
  if (go) {
    bool more_wanted = header.empty() || feed(header);
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<unsigned char>().swap(header);
    while (more_wanted && !input_ended) {
      auto n = read_piece();
      if (!n || *n == 0) break;
      more_wanted = feed(std::span<const unsigned char>(buffer.data(), *n));
    }
  }
  (void)complete;

  if (!state.size_seen) {
    // Closing the loader can still send the size signal. With an error already set, the handler
    // must then ask for the stop size and not start on a full picture.
    state.abandoned = stopped.has_value();
    state.stop_size = loader_reports_size_late();
  }
  GError* close_error = nullptr;
  bool closed = gdk_pixbuf_loader_close(loader.get(), &close_error);
  g_clear_error(&close_error);

  if (state.refused) {
    if (!state.size_seen) return std::unexpected(PictureError::too_large(0, 0));
    // stopped holds a too-large error without numbers; this one carries the size that the loader
    // reported.
    return std::unexpected(PictureError::too_large(static_cast<std::uint32_t>(std::max(state.reported_width, 0)),
                                                   static_cast<std::uint32_t>(std::max(state.reported_height, 0))));
  }
  if (stopped) return std::unexpected(*stopped);
  // Closing may do decoding work of its own, so the time is tested once more.
  if (limits.time_limit.reached_since(start)) return std::unexpected(PictureError{PictureErrorKind::TimedOut});
  if (!closed)
    return std::unexpected(
        PictureError{state.size_seen ? PictureErrorKind::Undecodable : PictureErrorKind::Unreadable});
  // The loader can return a partly filled picture for a PNG that breaks off, so the end of IEND
  // must have been seen.
  if (png.is_png() && !png.reached_end()) return std::unexpected(PictureError{PictureErrorKind::Undecodable});
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr || !state.size_seen) return std::unexpected(PictureError{PictureErrorKind::Unreadable});
  // Makes a new pixbuf; if that fails, the loader's own is shared, and the reference keeps it
  // alive after the loader is gone.
  Ref<GdkPixbuf> upright = Ref<GdkPixbuf>::adopt(gdk_pixbuf_apply_embedded_orientation(pixbuf));
  if (!upright) upright = Ref<GdkPixbuf>::share(pixbuf);
  // The size as stored: a photo turned by its orientation keeps its stored width and height.
  return DecodedPicture{std::move(upright), static_cast<std::uint32_t>(state.reported_width),
                        static_cast<std::uint32_t>(state.reported_height)};
}

PictureResult streaming_decode_bytes(std::span<const unsigned char> bytes, DecodeBox box, const PictureLimits& limits,
                                     std::chrono::steady_clock::time_point start) {
  std::size_t at = 0;
  PieceReader reader = [&](unsigned char* into, std::size_t capacity) -> std::expected<std::size_t, PictureError> {
    // At the end of the bytes this is 0, which streaming_decode takes as the end of the input.
    std::size_t n = std::min(capacity, bytes.size() - at);
    std::memcpy(into, bytes.data() + at, n);
    at += n;
    return n;
  };
  return streaming_decode({}, reader, box, limits, start);
}

void lower_limit(int resource, std::uint64_t value) {
  struct rlimit current {};
  if (prlimit(0, static_cast<__rlimit_resource>(resource), nullptr, &current) != 0) return;
  // Does not ask for more than the present hard limit: with a hard limit of 100, a value of 256
  // stays 100. Soft and hard limit are then set alike, so an ordinary process cannot raise them
  // again.
  rlim_t wanted = current.rlim_max == RLIM_INFINITY ? value : std::min<rlim_t>(value, current.rlim_max);
  struct rlimit lowered {wanted, wanted};
  (void)prlimit(0, static_cast<__rlimit_resource>(resource), &lowered, nullptr);
}

namespace {

// Reads the helper's input through an 8 KiB buffer and walks the chunks of one picture.
class RequestStream {
 public:
  explicit RequestStream(int fd) : pipe_(fd) {}
  bool exact(unsigned char* out, std::size_t n) { return pipe_.exact(out, n); }
  void begin_picture() {
    chunk_left_ = 0;
    picture_ended_ = false;
  }
  // Bytes of the picture: the count, 0 at its end, none on a broken stream.
  std::optional<std::size_t> read_request_data(unsigned char* into, std::size_t capacity) {
    // Keeps returning 0 after the end, so that a further read does not eat into the next request.
    if (picture_ended_) return 0;
    while (chunk_left_ == 0) {
      unsigned char length[4];
      if (!exact(length, 4)) return std::nullopt;
      std::uint32_t n;
      std::memcpy(&n, length, 4);
      // Each chunk starts with its length in four bytes, and a length of 0 ends the picture.
      if (n == 0) {
        picture_ended_ = true;
        return 0;
      }
      chunk_left_ = n;
    }
    // Limited to the present chunk, so the next length is read where it starts.
    std::size_t take = pipe_.some(into, std::min(capacity, chunk_left_));
    if (take == 0) return std::nullopt;
    chunk_left_ -= take;
    return take;
  }
  // A decode may stop early. The unread rest has to go, or the next request's head would be looked
  // for inside this picture.
  bool discard_rest() {
    unsigned char scratch[8192];
    while (true) {
      auto n = read_request_data(scratch, sizeof scratch);
      if (!n) return false;
      if (*n == 0) return true;
    }
  }

 private:
  PipeReader pipe_;
  std::size_t chunk_left_ = 0;
  bool picture_ended_ = false;
};

std::uint64_t le64(const unsigned char* b) {
  std::uint64_t v;
  std::memcpy(&v, b, 8);
  return v;
}

}  // namespace

void lower_decoder_limits() {
  // CPU time counts over the whole life of the process, all requests together.
  lower_limit(RLIMIT_CPU, 600);
  lower_limit(RLIMIT_DATA, 2'147'483'648ull);
  lower_limit(RLIMIT_FSIZE, 2'147'483'648ull);
  lower_limit(RLIMIT_CORE, 0);
  lower_limit(RLIMIT_NOFILE, 256);
}

void tighten_vector_limits() {
  struct timespec used {};
  rlim_t seconds = 0;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) == 0 && used.tv_sec > 0) seconds = static_cast<rlim_t>(used.tv_sec);
  // Counts from the time already used: after 7.4 seconds the limit is 18. If the clock cannot be
  // read, it is 11.
  lower_limit(RLIMIT_CPU, seconds + 11);
  lower_limit(RLIMIT_DATA, 1'073'741'824ull);
}

// Answers requests until the input ends, a head does not match or a vector picture has been
// handled, which all give true. False means that an answer could not be written or the rest of a
// picture could not be read.
bool serve_decode_requests(int in_fd, int out_fd) {
  static constexpr unsigned char kMagic[8] = {0, 'T', 'W', 'R', 'E', 'Q', '1', 0};
  RequestStream stream(in_fd);
  std::vector<unsigned char> piece(kPictureChunk);
  while (true) {
    unsigned char head[40];
    if (!stream.exact(head, 8) || std::memcmp(head, kMagic, 8) != 0) return true;
    if (!stream.exact(head + 8, 32)) return true;
    // Taken after the head has arrived, so waiting for a request does not use up its time.
    auto start = std::chrono::steady_clock::now();
    std::int32_t width, height;
    std::memcpy(&width, head + 8, 4);
    std::memcpy(&height, head + 12, 4);
    PictureLimits limits{le64(head + 16), le64(head + 24), duration_of_ms(le64(head + 32))};
    DecodeBox box{std::max(width, 1), std::max(height, 1)};
    stream.begin_picture();

    bool exit_mark = false;
    std::optional<PictureError> failed;
    // Reads one piece with the time check first; none after a failure.
    auto next = [&](std::vector<unsigned char>& into) -> std::optional<std::size_t> {
      if (limits.time_limit.reached_since(start)) {
        failed = PictureError{PictureErrorKind::TimedOut};
        return std::nullopt;
      }
      auto n = stream.read_request_data(piece.data(), piece.size());
      if (!n) {
        failed = PictureError{PictureErrorKind::Unreadable};
        return std::nullopt;
      }
      into.insert(into.end(), piece.begin(), piece.begin() + static_cast<long>(*n));
      return n;
    };
    std::vector<unsigned char> prefix;
    // Gathers enough of the start to tell a vector picture from the others; a shorter picture ends
    // the loop sooner.
    while (prefix.size() < 4096) {
      auto n = next(prefix);
      if (!n || *n == 0) break;
    }
    PictureResult result = std::unexpected(PictureError{});
    if (failed) {
      result = std::unexpected(*failed);
    } else if (is_vector_picture(prefix)) {
      // The same buffer under another name: the text goes on after the bytes already read.
      std::vector<unsigned char>& text = prefix;
      while (true) {
        auto n = next(text);
        if (!n || *n == 0) break;
        if (text.size() > kVectorTextLimit) {
          failed = PictureError::too_large(0, 0);
          break;
        }
      }
      if (failed) {
        result = std::unexpected(*failed);
      } else {
        // The tightened limits cannot be undone, so the process serves no further request, and the
        // answer frame says so.
        exit_mark = true;
        tighten_vector_limits();
        result = streaming_decode_bytes(text, box, limits, start);
      }
    } else {
      PieceReader reader = [&](unsigned char* into, std::size_t capacity) -> std::expected<std::size_t, PictureError> {
        // Needs no time check of its own, as streaming_decode tests the time before each read.
        auto n = stream.read_request_data(into, capacity);
        if (!n) return std::unexpected(PictureError{PictureErrorKind::Unreadable});
        return *n;
      };
      result = streaming_decode(prefix, reader, box, limits, start);
    }
    PictureBytes frame = encode_answer_frame(result, exit_mark);
    if (!write_all_fd(out_fd, frame.data(), frame.size())) return false;
    if (exit_mark) return true;
    if (!stream.discard_rest()) return false;
  }
}

int run_decoder_helper() {
  // Set before any input is read, so they hold from the first request on.
  lower_decoder_limits();
  return serve_decode_requests(STDIN_FILENO, STDOUT_FILENO) ? 0 : 1;
}

}  // namespace tw
