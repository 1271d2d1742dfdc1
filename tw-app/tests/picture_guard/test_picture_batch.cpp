/*
 * Checks how a list of pictures is streamed to a decoder through a pipe, and who ends up owning
 * the pipe's write end. Each picture travels as a fixed 40-byte head, length-prefixed chunks and a
 * zero length as end mark. After a complete batch the descriptor returns through a channel; if the
 * decoder is gone or nobody listens, the writer closes it. The tests read the other end of the
 * pipe and take the stream apart again.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "tw-app/picture_guard/picture_batch.hpp"

namespace {

// Returns only at end of stream or on an error, so it blocks until each copy of the write end is
// closed.
std::vector<unsigned char> read_all(int fd) {
  std::vector<unsigned char> out;
  unsigned char buffer[8192];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

tw::PictureList pictures_of(std::initializer_list<std::size_t> sizes) {
  auto list = std::make_shared<std::vector<tw::PictureBytes>>();
  unsigned char fill = 1;
  for (std::size_t size : sizes) list->push_back(tw::PictureBytes(size, fill++));
  return list;
}

// Splits the stream into (header ok, chunk sizes) per request.
std::vector<std::vector<std::uint32_t>> requests_in(const std::vector<unsigned char>& stream,
                                                    const std::vector<unsigned char>& header) {
  std::vector<std::vector<std::uint32_t>> requests;
  std::size_t at = 0;
  while (at < stream.size()) {
    EXPECT_EQ(std::memcmp(stream.data() + at, header.data(), 40), 0);
    at += 40;
    std::vector<std::uint32_t> chunks;
    // For a picture of 70000 bytes this reads the lengths 65536, 4464 and then 0, which ends the
    // request. An empty picture has the 0 straight after its head and gives an empty list.
    while (true) {
      std::uint32_t n = 0;
      std::memcpy(&n, stream.data() + at, 4);
      at += 4;
      if (n == 0) break;
      chunks.push_back(n);
      at += n;
    }
    requests.push_back(chunks);
  }
  return requests;
}

struct PictureBatch : ::testing::Test {
  // Without this, writing to a pipe whose read end is closed would kill the test process instead
  // of returning an error to the writer.
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
  std::vector<unsigned char> header = tw::encode_request_head(256, 128, {1048576, 1048576, {10, 0}});
};

TEST_F(PictureBatch, HeaderLayout) {
  ASSERT_EQ(header.size(), 40u);
  // The mark starts with a zero byte, so it needs memcmp with a length; a C string comparison
  // would stop at once.
  EXPECT_EQ(std::memcmp(header.data(), "\0TWREQ1\0", 8), 0);
  std::int32_t w = 0;
  std::uint64_t budget = 0, pixels = 0;
  std::memcpy(&w, header.data() + 8, 4);
  std::memcpy(&pixels, header.data() + 16, 8);
  std::memcpy(&budget, header.data() + 32, 8);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(pixels, 1048576u);
  EXPECT_EQ(budget, 10000u);
  // 1 s is 1000 ms and 2999999 ns count as 2 whole ms, giving 1002: parts of a millisecond are
  // dropped.
  auto odd = tw::encode_request_head(1, 1, {0, 0, {1, 2999999}});
  std::memcpy(&budget, odd.data() + 32, 8);
  EXPECT_EQ(budget, 1002u);
  // 2^63 seconds do not fit in 64 bits as milliseconds, so the budget stays at the largest value
  // instead of wrapping round.
  auto huge = tw::encode_request_head(1, 1, {0, 0, {1ull << 63, 0}});
  std::memcpy(&budget, huge.data() + 32, 8);
  EXPECT_EQ(budget, UINT64_MAX);
}

TEST_F(PictureBatch, StreamOfChunksAndEndMarksThenTheDescriptorComesBack) {
  struct Case {
    std::initializer_list<std::size_t> sizes;
    // Index of the first picture to send: with sizes 1, 2, 3 and first 2, only the 3-byte one goes
    // out. An index equal to the count sends nothing, and the descriptor still comes back.
    std::size_t first;
    std::vector<std::vector<std::uint32_t>> chunks;
  } cases[] = {
      {{10, 0, 70000}, 0, {{10}, {}, {65536, 4464}}},
      {{65536}, 0, {{65536}}},
      {{65537}, 0, {{65536, 1}}},
      {{1, 2, 3}, 2, {{3}}},
      {{1, 2}, 2, {}},
  };
  for (const auto& c : cases) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::vector<unsigned char> stream;
    // The reader has to run during the write, because a pipe holds a limited amount and a large
    // picture would otherwise block the writer for good.
    std::thread reader([&] { stream = read_all(pipe_fds[0]); });
    auto [sender, receiver] = tw::DescriptorChannel::create();
    ASSERT_TRUE(tw::start_picture_batch(std::move(sender), header, pictures_of(c.sizes), c.first, pipe_fds[1]));
    auto back = receiver.receive(std::chrono::seconds(10));
    ASSERT_TRUE(back.has_value());
    ASSERT_TRUE(back->has_value());
    EXPECT_EQ(**back, pipe_fds[1]);
    ::close(**back);  // the starter keeps it; here the reader sees the end
    // The stream may be looked at only after this join, as the reader thread fills it until then.
    reader.join();
    ::close(pipe_fds[0]);
    EXPECT_EQ(requests_in(stream, header), c.chunks);
  }
}

TEST_F(PictureBatch, ADecoderThatGoesAwayGetsNothingMoreAndNoDescriptorComesBack) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);  // the decoder has ended
  auto [sender, receiver] = tw::DescriptorChannel::create();
  // Called directly on this thread, so the descriptor's fate is settled on return and can be
  // checked without waiting.
  tw::write_picture_batch(std::move(sender), header, pictures_of({200000}), 0, pipe_fds[1]);
  auto back = receiver.receive(std::chrono::seconds(1));
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->has_value());
  EXPECT_EQ(fcntl(pipe_fds[1], F_GETFD), -1);  // closed by the writer
  EXPECT_EQ(errno, EBADF);
}

TEST_F(PictureBatch, WhenTheStarterStoppedListeningTheWriterClosesTheDescriptor) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int write_end = pipe_fds[1];
  {
    auto [sender, receiver] = tw::DescriptorChannel::create();
    { auto gone = std::move(receiver); }
    tw::write_picture_batch(std::move(sender), header, pictures_of({5}), 0, write_end);
  }
  EXPECT_EQ(fcntl(write_end, F_GETFD), -1);
  // The read end sees the whole request, then the end of the stream.
  auto stream = read_all(pipe_fds[0]);
  // 40 bytes of head, 4 of length, 5 of picture and 4 of end mark. So little fits in the pipe,
  // which is why no reader thread is needed here.
  EXPECT_EQ(stream.size(), 40u + 4 + 5 + 4);
  ::close(pipe_fds[0]);
}

}  // namespace
