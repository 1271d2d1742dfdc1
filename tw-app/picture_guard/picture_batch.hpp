// Picture batches: many pictures already in memory, one box and one set of limits, served
// through one decoder helper with one stream of requests. The thread tw-picture-batch writes
// one request per picture (the 40-byte head, chunks of at most 64 KiB, an end mark) to a
// decoder's input and hands the descriptor back, or nothing when a write failed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "tw-app/picture_guard/protocol.hpp"

namespace tw {

using PictureList = std::shared_ptr<const std::vector<PictureBytes>>;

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

// Every index gets exactly one answer, in increasing order, on the calling thread. Blocks.
using BatchAnswer = std::function<void(std::size_t index, PictureResult result)>;
void decode_picture_batch(std::vector<PictureBytes> pictures, std::int32_t max_width, std::int32_t max_height,
                          const PictureLimits& limits, GCancellable* cancellable, const BatchAnswer& answer);

}  // namespace tw
