// The writing side of a picture batch: the thread tw-picture-batch writes one request per
// picture (the 40-byte header, chunks of at most 64 KiB, an end mark) to a decoder's input
// and hands the descriptor back, or nothing when a write failed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tw {

using PictureBytes = std::vector<unsigned char>;
using PictureList = std::shared_ptr<const std::vector<PictureBytes>>;

inline constexpr std::size_t kPictureChunk = 65536;

struct PictureLimits {
  std::uint64_t max_pixels = 0;
  std::uint64_t max_jpeg_pixels = 0;
  std::chrono::seconds budget_seconds{0};
  std::chrono::nanoseconds budget_nanos{0};  // below one second
};

// Magic "\0TWREQ1\0", max width and height (i32), pixel limits (u64) and the time budget in ms.
std::vector<unsigned char> picture_request_header(std::int32_t max_width, std::int32_t max_height,
                                                  const PictureLimits& limits);

// One message from the writer to the starter: the descriptor, or none.
class DescriptorChannel {
 public:
  struct Shared;
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    // False when the receiving end is gone (the descriptor then stays the caller's).
    bool send(std::optional<int> fd);

   private:
    std::shared_ptr<Shared> shared_;
  };
  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    ~Receiver();
    Receiver(Receiver&&) = default;
    // The message once it came within the wait, else nothing.
    std::optional<std::optional<int>> receive(std::chrono::milliseconds wait);

   private:
    std::shared_ptr<Shared> shared_;
  };
  static std::pair<Sender, Receiver> create();
};

// The thread's body.
void write_picture_batch(DescriptorChannel::Sender reply, std::vector<unsigned char> header, PictureList pictures,
                         std::size_t first_index, int fd);

// Starts it on a detached thread named tw-picture-batch; when the thread cannot start the
// descriptor is closed and the error returned.
std::expected<void, std::string> start_picture_batch(DescriptorChannel::Sender reply,
                                                     std::vector<unsigned char> header, PictureList pictures,
                                                     std::size_t first_index, int fd);

}  // namespace tw
