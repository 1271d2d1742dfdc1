/*
 * Checks the byte formats in which decoded pictures, refusals, requests and drawn vector images
 * pass between processes. Most tests encode a value, damage or surround the bytes, and look at
 * what the parser makes of them. Others feed raw streams through a pipe to the frame reader, which
 * must find frames behind a little noise and respect a size bound. Limits are tested at their
 * edges, including sums that would overflow 64 bits.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "fixtures.hpp"
#include "tw-app/picture_guard/protocol.hpp"

namespace {

using namespace tw;
using Bytes = std::vector<unsigned char>;

// A frame opens with 16 bytes, an 8-byte mark and an 8-byte length, and the answer parser wants
// what follows. The frame must be at least that long.
Bytes body_of(const Bytes& frame) { return Bytes(frame.begin() + 16, frame.end()); }

// The source size is always given as 4000 by 3000, far from the pixbuf's own, so a mix-up of the
// two shows in the results. The fill colour is RGBA; its last byte, 0x44, counts only with alpha.
DecodedPicture picture(int w, int h, bool alpha) {
  auto pixbuf = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h));
  gdk_pixbuf_fill(pixbuf.get(), 0x11223344);
  return {pixbuf, 4000, 3000};
}


// Appends the lowest byte first whatever the machine's byte order, so 3 becomes 3, 0, 0, 0.
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

TEST(PictureProtocol, AnswersParseOrAreUnreadable) {
  Bytes good = body_of(encode_answer_frame(picture(5, 3, true), false));
  Bytes marked = body_of(encode_answer_frame(picture(5, 3, false), true));
  // The pixels come last in the body, so dropping or adding one byte at the end spoils only their
  // length, which must match exactly.
  Bytes short_pixels(good.begin(), good.end() - 1);
  Bytes long_pixels = good;
  long_pixels.push_back(0);
  Bytes magic = {0, 'T', 'W', 'P', 'I', 'X', '1', 0};
  auto status = [&](std::initializer_list<unsigned char> rest) {
    Bytes b = magic;
    b.insert(b.end(), rest);
    return b;
  };
  // A picture payload with the given options before 1 by 1 RGB pixels.
  auto with_options = [&](std::vector<std::pair<std::string, std::string>> options) {
    Bytes b = status({0});
    for (std::uint32_t v : {1u, 1u, 1u, 1u, 3u}) put32(b, v);
    b.push_back(0);
    // The count comes first, then each key and value with its own 32-bit length, so neither needs
    // a terminator.
    put32(b, static_cast<std::uint32_t>(options.size()));
    for (auto& [k, v] : options) {
      put32(b, static_cast<std::uint32_t>(k.size()));
      b.insert(b.end(), k.begin(), k.end());
      put32(b, static_cast<std::uint32_t>(v.size()));
      b.insert(b.end(), v.begin(), v.end());
    }
    b.insert(b.end(), {1, 2, 3});
    return b;
  };
  // Status 1 needs a width and a height after it: 0x70 0x17 0 0 is 6000 and 0xA0 0x0F 0 0 is 4000,
  // and with half of those bytes the answer is unreadable. Status 4 tolerates extra bytes. An
  // unknown option key is merely dropped, whereas five options or a key that is not UTF-8 reject
  // the whole picture.
  struct Case {
    const char* what;
    Bytes body;
    std::string result;
  } cases[] = {
      {"picture", good, "5x3 of 4000x3000"},
      {"with the exit mark", marked, "5x3 of 4000x3000"},
      {"one pixel byte short", short_pixels, "unreadable"},
      {"one pixel byte too many", long_pixels, "unreadable"},
      {"too large with 4 bytes", status({1, 1, 0, 0, 0}), "unreadable"},
      {"too large with 8 bytes", status({1, 0x70, 0x17, 0, 0, 0xA0, 0x0F, 0, 0}), "too-large 6000x4000"},
      {"status 6", status({6}), "unreadable"},
      {"status 5", status({5}), "cancelled"},
      {"status 4", status({4, 9, 9}), "timed-out"},
      {"no magic", Bytes{1, 2, 3}, "unreadable"},
      {"unknown key dropped", with_options({{"tEXt::Other", "x"}}), "1x1 of 1x1"},
      {"five options", with_options({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}), "unreadable"},
      {"key not UTF-8", with_options({{"\xFF", "1"}}), "unreadable"},
  };
  for (const auto& c : cases) EXPECT_EQ(twtest::shape(parse_picture_answer(c.body)), c.result) << c.what;

  // Sends a known and an unknown key together, to show that dropping one leaves the other in
  // place.
  auto kept = parse_picture_answer(with_options({{"tEXt::Thumb::URI", "file:///a.png"}, {"tEXt::Other", "x"}}));
  ASSERT_TRUE(kept);
  EXPECT_STREQ(gdk_pixbuf_get_option(kept->pixbuf.get(), "tEXt::Thumb::URI"), "file:///a.png");
  EXPECT_EQ(gdk_pixbuf_get_option(kept->pixbuf.get(), "tEXt::Other"), nullptr);
}

TEST(PictureProtocol, PixelsAndOptionsSurviveTheWire) {
  DecodedPicture sent = picture(7, 2, true);
  // With alpha, byte 3 is the first pixel's alpha. Setting it apart from the fill's 0x44 shows
  // that the real pixel bytes are carried over.
  gdk_pixbuf_get_pixels(sent.pixbuf.get())[3] = 0x99;
  gdk_pixbuf_set_option(sent.pixbuf.get(), "tEXt::Thumb::MTime", "12345");
  auto got = parse_picture_answer(body_of(encode_answer_frame(sent, false)));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->source_width, 4000u);
  EXPECT_EQ(got->source_height, 3000u);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(got->pixbuf.get()));
  EXPECT_EQ(gdk_pixbuf_get_pixels(got->pixbuf.get())[3], 0x99);
  EXPECT_STREQ(gdk_pixbuf_get_option(got->pixbuf.get(), "tEXt::Thumb::MTime"), "12345");
}

TEST(PictureProtocol, TimeLimitsInTheRequestHead) {
  auto millis = [](PictureDuration d) {
    auto head = encode_request_head(1, 1, {0, 0, d});
    std::uint64_t v;
    // The time limit is the 64-bit number at byte 32 of the head, in milliseconds: 2 s and
    // 500000000 ns give 2500.
    std::memcpy(&v, head.data() + 32, 8);
    return v;
  };
  EXPECT_EQ(millis({2, 500'000'000}), 2500u);
  EXPECT_EQ(millis({1ull << 63, 0}), UINT64_MAX);
}

// For the 256 by 256 box the sum is 8 * 256 = 2048, plus 4 * 65536 = 262144, plus 1048576, which
// makes 1312768. With INT32_MAX on both sides and no effective cap, rows and pixels alone come to
// 2^64 - 4, so the last MiB would overflow and the bound becomes UINT64_MAX.
TEST(PictureProtocol, AnswerBoundFollowsTheBoxAndThePixelCap) {
  const PictureLimits limits{67'108'864, 268'435'456, {10, 0}};
  const struct {
    std::int32_t w, h;
    PictureLimits limits;
    std::uint64_t bound;
  } cases[] = {
      // Eight bytes a row of the box, four a pixel, one MiB for the rest.
      {256, 256, limits, 1'312'768},
      // A tall box: its rows count whole, its pixels up to the larger cap.
      {1, INT32_MAX, limits, 8ull * INT32_MAX + 4ull * 268'435'456 + 1'048'576},
      // A size probe's huge box: pixels up to the least cap.
      {INT32_MAX, INT32_MAX, {0, 0, {10, 0}}, 8ull * INT32_MAX + 4ull * 67'108'864 + 1'048'576},
      // No box is taken as one pixel.
      {0, -5, limits, 8 + 4 + 1'048'576},
      // Pixel caps beyond any box: the largest box's own pixels leave no bound.
      {INT32_MAX, INT32_MAX, {UINT64_MAX, 0, {10, 0}}, UINT64_MAX},
      {1 << 30, 1 << 30, {UINT64_MAX, 0, {10, 0}}, 8ull * (1 << 30) + (1ull << 62) + 1'048'576},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_limit_for(c.w, c.h, c.limits), c.bound) << c.w << " x " << c.h;
}

// Feeds `stream` into a reader thread and collects what reaches the channel.
std::vector<Bytes> frames_read(const Bytes& stream, std::uint64_t bound) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  auto [sender, receiver] = PictureAnswerChannel::create();
  auto limit = std::make_shared<std::atomic<std::uint64_t>>(bound);
  std::thread reader([&, fd = fds[0], s = std::make_shared<PictureAnswerChannel::Sender>(std::move(sender))]() mutable {
    read_answer_frames(fd, std::move(*s), limit);
  });
  // Writing needs its own thread beside the reader, since a stream larger than the pipe's buffer
  // blocks until someone drains it. Closing the write end afterwards is what lets the reader see
  // the end of the stream.
  std::thread writer([&] {
    (void)write_all_fd(fds[1], stream.data(), stream.size());
    close(fds[1]);
  });
  writer.join();
  // Both threads are finished before the channel is emptied, so a wait of zero milliseconds misses
  // nothing.
  reader.join();
  std::vector<Bytes> got;
  Bytes body;
  while (receiver.receive(std::chrono::milliseconds(0), body) == PictureAnswerChannel::Wait::Message) got.push_back(body);
  return got;
}

TEST(PictureProtocol, FramesAreFoundBehindNoiseButNotBehindAFlood) {
  Bytes frame = encode_answer_frame(picture(2, 2, false), false);
  Bytes noisy(100, 'x');
  noisy.insert(noisy.end(), frame.begin(), frame.end());
  noisy.insert(noisy.end(), frame.begin(), frame.end());
  EXPECT_EQ(frames_read(noisy, 1 << 20).size(), 2u);
  // 100 stray bytes are skipped and both frames found, but after 70000 the reader has given up and
  // even a good frame is not delivered.
  Bytes flooded(70000, 'x');
  flooded.insert(flooded.end(), frame.begin(), frame.end());
  EXPECT_EQ(frames_read(flooded, 1 << 20).size(), 0u);
  // A frame over the bound ends the reader, and what follows is never read.
  Bytes over = frame;
  over.insert(over.end(), frame.begin(), frame.end());
  // The bound applies to the body, which is the frame less its 16 leading bytes. One byte under
  // that length refuses the first frame and the second is lost with it; exactly that length lets
  // both through.
  EXPECT_EQ(frames_read(over, frame.size() - 17).size(), 0u);
  EXPECT_EQ(frames_read(over, frame.size() - 16).size(), 2u);
}

TEST(PictureProtocol, AnAnnouncedLengthIsNotAllocatedBeforeItsBytesCome) {
  // A terabyte announced under an unlimited bound, then the helper stops after a few bytes.
  Bytes lie = {0, 'T', 'W', 'F', 'R', 'M', '1', 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 2, 3, 4, 5};
  // The body never becomes complete, so nothing is delivered. Reserving the announced 2^40 bytes
  // up front could fail before the end of the stream was noticed.
  EXPECT_EQ(frames_read(lie, UINT64_MAX).size(), 0u);
}

TEST(PictureProtocol, VectorAnswers) {
  // The PNG signature and two more bytes, not a whole image: the parser is expected to pass the
  // data on without decoding it.
  static constexpr unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
  Bytes drawn = encode_vector_answer(std::pair{1000u, 500u}, kPng);
  auto answer = parse_vector_answer(drawn);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->width, 1000u);
  EXPECT_EQ(answer->png.size(), sizeof kPng);
  Bytes truncated(drawn.begin(), drawn.end() - 4);
  Bytes after_noise(50, 'z');
  after_noise.insert(after_noise.end(), drawn.begin(), drawn.end());
  Bytes status_five = drawn;
  // Byte 20 holds the status, right after the answer line. This index has to move if the length of
  // that line changes.
  status_five[20] = 5;
  struct Case {
    const char* what;
    Bytes output;
    bool parses;
  } cases[] = {{"truncated PNG", truncated, false},
               {"after other output", after_noise, true},
               {"status 5", status_five, false},
               {"just the line", Bytes(kVectorAnswerLine.begin(), kVectorAnswerLine.end()), false},
               {"nothing", Bytes{}, false}};
  for (const auto& c : cases) EXPECT_EQ(parse_vector_answer(c.output).has_value(), c.parses) << c.what;
  // A refusal is still a well-formed answer, so it parses and carries a status, here 1 with the
  // size 9 by 8. An empty result is kept for output that cannot be understood.
  auto refused = parse_vector_answer(encode_vector_answer(std::unexpected(PictureError::too_large(9, 8)), {}));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 1);
  EXPECT_EQ(refused->height, 8u);
  auto cancelled = parse_vector_answer(encode_vector_answer(std::unexpected(PictureError{PictureErrorKind::Cancelled}), {}));
  ASSERT_TRUE(cancelled);
  // Cancelled is 3 here but 5 in a picture answer: the two formats number their statuses
  // separately, and 5 does not parse in this one.
  EXPECT_EQ(cancelled->status, 3);
}

}  // namespace
