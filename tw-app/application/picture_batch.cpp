/*
 * Streams a list of pictures to a descriptor on a detached thread and passes the descriptor back
 * through a one-message channel. Each picture is sent as the request header, length-prefixed
 * chunks and a zero length. The descriptor has one owner at a time: the writing thread, then the
 * message, then whoever receives it, and it is closed wherever that chain breaks.
 */
#include "tw-app/application/picture_batch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "tw-app/startup_trace/named_thread.hpp"

namespace tw {

struct DescriptorChannel::Shared {
  std::mutex mutex;
  std::condition_variable cv;
  bool receiver_alive = true;
  // The outer optional says whether a message has come, the inner one whether it carries a
  // descriptor; an empty inner value reports a failed write.
  std::optional<std::optional<int>> message;
};

std::pair<DescriptorChannel::Sender, DescriptorChannel::Receiver> DescriptorChannel::create() {
  auto shared = std::make_shared<Shared>();
  return {Sender(shared), Receiver(shared)};
}

// The test and the store share one lock, so a descriptor is either left where the receiver will
// take or close it, or refused and still the caller's.
bool DescriptorChannel::Sender::send(std::optional<int> fd) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->receiver_alive) return false;
  shared_->message = fd;
  shared_->cv.notify_all();
  return true;
}

DescriptorChannel::Receiver::~Receiver() {
  // A moved-from receiver has no shared state and nothing to close.
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->receiver_alive = false;
  // A descriptor that arrived but was never taken is closed here.
  if (shared_->message && shared_->message->has_value()) ::close(**shared_->message);
  shared_->message.reset();
}

std::optional<std::optional<int>> DescriptorChannel::Receiver::receive(std::chrono::milliseconds wait) {
  std::unique_lock lock(shared_->mutex);
  // Returns at once if the message is already there. A timeout leaves the receiver alive, so
  // receive() can be tried again.
  shared_->cv.wait_for(lock, wait, [&] { return shared_->message.has_value(); });
  auto message = std::move(shared_->message);
  shared_->message.reset();
  if (message) shared_->receiver_alive = false;  // one message only
  return message;
}

std::vector<unsigned char> picture_request_header(std::int32_t max_width, std::int32_t max_height,
                                                  const PictureLimits& limits) {
  // Fields sit at fixed offsets in the machine's byte order: magic 0, width 8, height 12, pixel
  // limits 16 and 24, budget 32, which makes 40 bytes.
  std::vector<unsigned char> header(40, 0);
  const char magic[8] = {'\0', 'T', 'W', 'R', 'E', 'Q', '1', '\0'};
  std::memcpy(header.data(), magic, 8);
  std::memcpy(header.data() + 8, &max_width, 4);
  std::memcpy(header.data() + 12, &max_height, 4);
  std::memcpy(header.data() + 16, &limits.max_pixels, 8);
  std::memcpy(header.data() + 24, &limits.max_jpeg_pixels, 8);
  std::uint64_t seconds = static_cast<std::uint64_t>(limits.budget_seconds.count());
  std::uint64_t millis = static_cast<std::uint64_t>(limits.budget_nanos.count()) / 1000000u;
  std::uint64_t budget;
  // Tested before multiplying, so that a huge budget becomes the maximum instead of wrapping. 2 s
  // and 500000000 ns give 2500 ms.
  if (seconds > (std::numeric_limits<std::uint64_t>::max() - millis) / 1000u) budget = std::numeric_limits<std::uint64_t>::max();
  else budget = seconds * 1000u + millis;
  std::memcpy(header.data() + 32, &budget, 8);
  return header;
}

namespace {

// A write may take just part of the data, so the loop goes on from where it stopped, and an
// interrupted write is retried.
bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_length(int fd, std::uint32_t length) {
  unsigned char bytes[4];
  std::memcpy(bytes, &length, 4);
  return write_all(fd, bytes, 4);
}

}  // namespace

void write_picture_batch(DescriptorChannel::Sender reply, std::vector<unsigned char> header, PictureList pictures,
                         std::size_t first_index, int fd) {
  bool ok = true;
  for (std::size_t i = first_index; ok && pictures && i < pictures->size(); ++i) {
    const PictureBytes& picture = (*pictures)[i];
    ok = write_all(fd, header.data(), header.size());
    // A picture of 150000 bytes goes out as chunks of 65536, 65536 and 18928, then the zero
    // length. An empty picture has no chunks, just header and end mark.
    for (std::size_t offset = 0; ok && offset < picture.size(); offset += kPictureChunk) {
      std::size_t n = std::min(kPictureChunk, picture.size() - offset);
      ok = write_length(fd, static_cast<std::uint32_t>(n)) && write_all(fd, picture.data() + offset, n);
    }
    ok = ok && write_length(fd, 0);
  }
  std::optional<int> back;
  if (ok) {
    back = fd;
  } else {
    ::close(fd);
  }
  if (!reply.send(back) && back) ::close(*back);
}

std::expected<void, std::string> start_picture_batch(DescriptorChannel::Sender reply,
                                                     std::vector<unsigned char> header, PictureList pictures,
                                                     std::size_t first_index, int fd) {
  auto started = start_detached_thread(
      "tw-picture-batch", [reply = std::move(reply), header = std::move(header), pictures = std::move(pictures),
                           first_index, fd]() mutable {
        write_picture_batch(std::move(reply), std::move(header), std::move(pictures), first_index, fd);
      });
  // The thread's body has not run, so the descriptor is still to be closed here. No message is
  // sent, and a waiting receiver runs into its timeout.
  if (!started) {
    ::close(fd);
    return std::unexpected(started.error());
  }
  return {};
}

}  // namespace tw
