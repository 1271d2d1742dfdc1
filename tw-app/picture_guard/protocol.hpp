// The bytes between the application and its picture helpers: decode requests, framed
// answers, the picture answer and the vector helper's answer. Little-endian throughout.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

using PictureBytes = std::vector<unsigned char>;

inline constexpr std::size_t kPictureChunk = 65'536;
inline constexpr std::size_t kVectorTextLimit = 33'554'432;
inline constexpr std::size_t kAnswerTextLimit = 65'536;
inline constexpr unsigned char kExitMark = 0x45;

// A duration of whole seconds and nanoseconds, wide enough for any limit a caller passes.
struct PictureDuration {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;
  [[nodiscard]] std::uint64_t milliseconds() const;
  // Whether `since` has lasted this long by now.
  [[nodiscard]] bool reached_since(std::chrono::steady_clock::time_point since) const;
};

struct PictureLimits {
  std::uint64_t pixel_limit = 0;
  std::uint64_t jpeg_pixel_limit = 0;
  PictureDuration time_limit;
};

enum class PictureErrorKind : std::uint8_t { TooLarge = 0, Unreadable = 1, Undecodable = 2, TimedOut = 3, Cancelled = 4 };

struct PictureError {
  PictureErrorKind kind = PictureErrorKind::Unreadable;
  std::uint32_t width = 0;  // TooLarge only: the picture's own size, 0 when unknown
  std::uint32_t height = 0;
  static PictureError too_large(std::uint32_t w, std::uint32_t h) { return {PictureErrorKind::TooLarge, w, h}; }
  bool operator==(const PictureError&) const = default;
};

struct DecodedPicture {
  Ref<GdkPixbuf> pixbuf;
  // The picture's own size as the decoder first reported it: before scaling, and in its stored
  // order even when its orientation turns the pixels.
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
};

using PictureResult = std::expected<DecodedPicture, PictureError>;

// The 40-byte head of a decode request.
[[nodiscard]] PictureBytes encode_request_head(std::int32_t max_width, std::int32_t max_height,
                                               const PictureLimits& limits);

// The largest answer frame accepted for a request with this box and these limits. Rows are
// counted at most once per pixel and with the parser's slack, so a lying helper cannot make
// us accept (or allocate) far more than the picture could need.
[[nodiscard]] std::uint64_t answer_limit_for(std::int32_t max_width, std::int32_t max_height,
                                             const PictureLimits& limits);

// An unbounded one-way channel of answer bodies whose receiver sees the sender go away.
class PictureAnswerChannel {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<PictureBytes> queue;
    bool sender_alive = true;
    bool receiver_alive = true;
  };
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    Sender(Sender&&) = default;
    Sender& operator=(Sender&&) = default;
    ~Sender();
    // False when the receiver is gone.
    bool send(PictureBytes body);

   private:
    std::shared_ptr<Shared> shared_;
  };
  enum class Wait { Message, Empty, Disconnected };
  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    Receiver(Receiver&&) = default;
    Receiver& operator=(Receiver&&) = default;
    ~Receiver();
    Wait receive(std::chrono::milliseconds wait, PictureBytes& out);
    void drain();

   private:
    std::shared_ptr<Shared> shared_;
  };
  static std::pair<Sender, Receiver> create();
};

// Body of a decoder's answers thread: reads frames from `fd` (closed at the end) and sends
// each body on; stops at a stream without a frame mark in 64 KiB, a frame over the bound,
// the end of the pipe, or a receiver that is gone. Bodies grow as their bytes arrive.
void read_answer_frames(int fd, PictureAnswerChannel::Sender answers, std::shared_ptr<std::atomic<std::uint64_t>> limit);

[[nodiscard]] PictureResult parse_picture_answer(std::span<const unsigned char> body);
// One length-prefixed UTF-8 text at `at`, which moves past it.
[[nodiscard]] std::optional<std::string> read_answer_text(std::span<const unsigned char> body, std::size_t& at);

// Helper side: the thumbnail text options of a decoded buffer, in the wire's order.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> collect_picture_options(GdkPixbuf* pixbuf);
// Helper side: a whole frame (magic, length, body) for a result.
[[nodiscard]] PictureBytes encode_answer_frame(const PictureResult& result, bool exit_mark);

// The vector helper's answer.
inline constexpr std::string_view kVectorAnswerLine = "TW-VECTOR-PICTURE-1\n";
[[nodiscard]] PictureBytes encode_vector_answer(const std::expected<std::pair<std::uint32_t, std::uint32_t>, PictureError>& head,
                                                std::span<const unsigned char> png);
// The parsed answer: the status, the two numbers and the PNG's bytes (status 0 only), or
// Undecodable for output that is not an answer.
struct VectorAnswer {
  std::uint8_t status = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const unsigned char> png;
};
[[nodiscard]] std::expected<VectorAnswer, PictureError> parse_vector_answer(std::span<const unsigned char> output);

// Reads a pipe through an 8 KiB buffer; every call is false (or 0) at its end or on an error.
class PipeReader {
 public:
  explicit PipeReader(int fd) : fd_(fd) {}
  bool byte(unsigned char& out);
  bool exact(unsigned char* out, std::size_t n);
  // Up to n bytes, at least one unless the pipe ended.
  std::size_t some(unsigned char* out, std::size_t n);

 private:
  bool fill();
  int fd_;
  unsigned char buffer_[8192];
  std::size_t at_ = 0, filled_ = 0;
};

// Writes everything, again after signals and short writes.
bool write_all_fd(int fd, const void* data, std::size_t size);

}  // namespace tw
