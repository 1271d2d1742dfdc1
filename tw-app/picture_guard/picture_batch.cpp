/*
 * Sends pictures held in memory to decoder helpers and gives back their answers in index order,
 * while a second thread does the writing. decode_picture_batch takes or starts a decoder, lends
 * its input descriptor to that thread and reads the answers itself, so the pipes never have to
 * hold a whole batch. The descriptor comes back through DescriptorChannel, whose two ends share
 * one slot under a mutex. A decoder returns to the pool only once its descriptor came back;
 * otherwise it is ended, and the outer loop goes on with another one from the next unanswered
 * picture.
 */
#include "tw-app/picture_guard/picture_batch.hpp"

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
  // The outer optional tells whether a message came, the inner one whether it carries a
  // descriptor: empty outside means nothing yet, empty inside means the writing failed.
  std::optional<std::optional<int>> message;
};

std::pair<DescriptorChannel::Sender, DescriptorChannel::Receiver> DescriptorChannel::create() {
  auto shared = std::make_shared<Shared>();
  return {Sender(shared), Receiver(shared)};
}

// The check and the store share one lock, so a descriptor either lies in the slot for the receiver
// to take or close, or is refused and stays with the sender.
bool DescriptorChannel::Sender::send(std::optional<int> fd) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->receiver_alive) return false;
  shared_->message = fd;
  shared_->cv.notify_all();
  return true;
}

DescriptorChannel::Receiver::~Receiver() {
  // A moved-from Receiver holds no shared state, such as the temporary that create() moves into
  // its pair.
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->receiver_alive = false;
  // A descriptor that arrived but was never taken is closed here.
  if (shared_->message && shared_->message->has_value()) ::close(**shared_->message);
  shared_->message.reset();
}

std::optional<std::optional<int>> DescriptorChannel::Receiver::receive(std::chrono::milliseconds wait) {
  std::unique_lock lock(shared_->mutex);
  shared_->cv.wait_for(lock, wait, [&] { return shared_->message.has_value(); });
  auto message = std::move(shared_->message);
  // Moving from an optional leaves it engaged, so without this reset the destructor would close
  // the descriptor that was just handed out.
  shared_->message.reset();
  if (message) shared_->receiver_alive = false;  // one message only
  return message;
}

namespace {

// A pipe may accept part of the data, so the loop goes on from where the last write stopped; an
// interrupted write is simply tried again.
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

// The length travels as four bytes in the machine's own byte order.
bool write_length(int fd, std::uint32_t length) {
  unsigned char bytes[4];
  std::memcpy(bytes, &length, 4);
  return write_all(fd, bytes, 4);
}

}  // namespace

void write_picture_batch(DescriptorChannel::Sender reply, std::vector<unsigned char> header, PictureList pictures,
                         std::size_t first_index, int fd) {
  bool ok = true;
  // After the first failed write nothing more is sent, since the stream may have stopped in the
  // middle of a request. A null list writes nothing and hands the descriptor straight back.
  for (std::size_t i = first_index; ok && pictures && i < pictures->size(); ++i) {
    const PictureBytes& picture = (*pictures)[i];
    ok = write_all(fd, header.data(), header.size());
    // With chunks of 65,536 bytes, a picture of 150,000 goes out as 65,536, 65,536 and 18,928,
    // then the zero length that ends it. An empty picture is just the head and that zero.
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
  // A refused descriptor has no other owner left, so it is closed here.
  if (!reply.send(back) && back) ::close(*back);
}

// Takes over `fd` in either case: the thread body closes it or hands it back, and a failed start
// closes it before returning.
std::expected<void, std::string> start_picture_batch(DescriptorChannel::Sender reply,
                                                     std::vector<unsigned char> header, PictureList pictures,
                                                     std::size_t first_index, int fd) {
  auto started = start_detached_thread(
      "tw-picture-batch", [reply = std::move(reply), header = std::move(header), pictures = std::move(pictures),
                           first_index, fd]() mutable {
        write_picture_batch(std::move(reply), std::move(header), std::move(pictures), first_index, fd);
      });
  if (!started) {
    ::close(fd);
    return std::unexpected(started.error());
  }
  return {};
}

}  // namespace tw

#include <format>

#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/process.hpp"
#include "tw-app/picture_guard/source.hpp"
#include "tw-app/picture_guard/trace.hpp"

namespace tw {

void decode_picture_batch(std::vector<PictureBytes> pictures, std::int32_t max_width, std::int32_t max_height,
                          const PictureLimits& limits, GCancellable* cancellable, const BatchAnswer& answer) {
  picture_trace("decode-batch", std::format("{}", pictures.size()));
  auto list = std::make_shared<const std::vector<PictureBytes>>(std::move(pictures));
  const std::size_t count = list->size();
  const DecoderLauncher& launcher = get_decoder_launcher();
  if (!launcher) {
    for (std::size_t i = 0; i < count; ++i)
      answer(i, decode_in_app(PictureSource::reader(shared_bytes_reader(list, i)), max_width, max_height, limits,
                              cancellable));
    return;
  }
  auto cancelled = [&] { return cancellable != nullptr && g_cancellable_is_cancelled(cancellable); };
  auto answer_rest = [&](std::size_t from, PictureError error) {
    for (std::size_t i = from; i < count; ++i) answer(i, std::unexpected(error));
  };
  PictureDuration patience = limits.time_limit;
  // The helper gets three seconds beyond its own time limit, so a limit of 10 waits 13; near the
  // top of the range the sum stays at UINT64_MAX instead of wrapping round.
  patience.seconds = patience.seconds > UINT64_MAX - 3 ? UINT64_MAX : patience.seconds + 3;
  std::size_t next = 0;
  while (next < count) {
    if (cancelled()) {
      answer_rest(next, {PictureErrorKind::Cancelled});
      break;
    }
    std::optional<DecoderProcess> decoder = take_idle_decoder();
    if (!decoder) {
      auto started = start_decoder(*launcher);
      if (!started) {
        answer_rest(next, started.error());
        break;
      }
      decoder.emplace(std::move(*started));
    }
    decoder->answers->drain();
    // Stored before the writer starts, because the thread reading this decoder's answers shares
    // the value.
    decoder->answer_limit->store(answer_limit_for(max_width, max_height, limits));
    auto [sender, receiver] = DescriptorChannel::create();
    // The writer owns the descriptor from here on; -1 keeps the decoder from holding a number that
    // the writer may close.
    int input = std::exchange(decoder->child.input, -1);
    if (!start_picture_batch(std::move(sender), encode_request_head(max_width, max_height, limits), list, next, input)) {
      answer_rest(next, {PictureErrorKind::Unreadable});
      end_decoder(*decoder);
      break;
    }
    const std::size_t first = next;
    bool ended_early = false;
    while (next < count && !ended_early) {
      // The clock starts anew for each picture, so the patience covers one answer and not the
      // batch.
      auto waiting_since = std::chrono::steady_clock::now();
      PictureBytes body;
      while (true) {
        auto waited = decoder->answers->receive(std::chrono::milliseconds(5), body);
        if (waited == PictureAnswerChannel::Wait::Message) {
          answer(next, parse_picture_answer(body));
          // The answer still counts for this picture, but the decoder takes no further one.
          if (!body.empty() && body[0] == kExitMark) ended_early = true;
          break;
        }
        if (waited == PictureAnswerChannel::Wait::Disconnected) {
          // The picture being waited for bears the failure. Since `next` moves on even then, the
          // outer loop always makes progress.
          answer(next, std::unexpected(PictureError{PictureErrorKind::Undecodable}));
          ended_early = true;
          break;
        }
        if (cancelled()) {
          answer_rest(next, {PictureErrorKind::Cancelled});
          end_decoder(*decoder);
          arm_idle_reaper();
          return;
        }
        if (patience.reached_since(waiting_since)) {
          answer(next, std::unexpected(PictureError{PictureErrorKind::TimedOut}));
          ended_early = true;
          break;
        }
      }
      ++next;
    }
    std::optional<std::optional<int>> back;
    if (!ended_early) back = receiver.receive(std::chrono::seconds(2));
    if (back && *back) {
      decoder->child.input = **back;
      // A batch counts as many pictures as it got answered here: from first 3 to next 10 adds 7,
      // held at the 32-bit maximum.
      auto served = static_cast<std::uint64_t>(decoder->served) + (next - first);
      decoder->served = static_cast<std::uint32_t>(std::min<std::uint64_t>(served, UINT32_MAX));
      decoder->last_used = std::chrono::steady_clock::now();
      return_decoder(std::move(*decoder));
    } else {
      end_decoder(*decoder);
    }
  }
  arm_idle_reaper();
}

}  // namespace tw
