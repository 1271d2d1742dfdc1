// The helper modes of the built program over real pipes, the decoder pool, and the roads a
// hostile pixbuf module (crash, spin, flood, lie) sends a picture down.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "fixtures.hpp"
#include "tw-app/picture_guard/decode.hpp"
#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/picture_batch.hpp"
#include "tw-app/picture_guard/process.hpp"
#include "tw-app/picture_guard/trace.hpp"
#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/picture_guard/spawn.hpp"
#include "tw-core/thumbnail_cache/policy.hpp"

namespace {

using namespace tw;
using Bytes = std::vector<unsigned char>;

using twtest::shape;

// The environment's SetUp has already required TW_PROGRAM, so the pointer is not null when a test
// gets here.
std::string program() { return std::getenv("TW_PROGRAM"); }

// Builds one whole request as the helper reads it from its input: the head, then chunks that each
// follow their four-byte length, then a zero length as the end. An empty picture is just the head
// and the zero.
Bytes request(const Bytes& picture, std::int32_t w, std::int32_t h, PictureLimits limits = kPictureLimits) {
  Bytes out = encode_request_head(w, h, limits);
  for (std::size_t at = 0; at < picture.size(); at += kPictureChunk) {
    auto n = static_cast<std::uint32_t>(std::min(kPictureChunk, picture.size() - at));
    out.insert(out.end(), reinterpret_cast<unsigned char*>(&n), reinterpret_cast<unsigned char*>(&n) + 4);
    out.insert(out.end(), picture.begin() + static_cast<long>(at), picture.begin() + static_cast<long>(at + n));
  }
  out.insert(out.end(), {0, 0, 0, 0});
  return out;
}

struct Served {
  std::vector<Bytes> bodies;
  // Stays -1 when the helper was ended by a signal instead of exiting.
  int exit_code = -1;
};

// Writes the whole input to a fresh decoder helper, closes it, reads every answer.
Served serve(const Bytes& input) {
  auto child = spawn_helper({{program(), "--tw-decode-picture"}, helper_environment()});
  EXPECT_TRUE(child);
  if (!child) return {};
  // Taking the descriptor out of the child leaves the writer thread as its only owner, so
  // end_helper() does not close the number a second time.
  int in = std::exchange(child->input, -1);
  // Input and answers have to flow at the same time. A pipe holds only a limited amount, so
  // writing everything first could leave both processes blocked on full pipes.
  std::thread writer([&] {
    (void)write_all_fd(in, input.data(), input.size());
    // Closing is what tells the helper that no further request comes; without it the read loop
    // below might never see the end of the output.
    close(in);
  });
  Bytes output;
  unsigned char piece[65536];
  ssize_t n;
  while ((n = read(child->output, piece, sizeof piece)) > 0) output.insert(output.end(), piece, piece + n);
  writer.join();
  int status = 0;
  waitpid(child->pid, &status, 0);
  // The exit status was collected just above, and a process can be waited for only once; the mark
  // has to be set before end_helper() runs.
  child->reaped = true;
  end_helper(*child);
  Served served;
  served.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // An answer is eight bytes of magic, eight of body length and then the body. The next one starts
  // right behind it, and fewer than 16 bytes left over are not looked at.
  for (std::size_t at = 0; at + 16 <= output.size();) {
    EXPECT_EQ(std::memcmp(output.data() + at, "\0TWFRM1\0", 8), 0);
    std::uint64_t length;
    std::memcpy(&length, output.data() + at + 8, 8);
    served.bodies.emplace_back(output.begin() + static_cast<long>(at + 16),
                               output.begin() + static_cast<long>(at + 16 + length));
    at += 16 + length;
  }
  return served;
}

Bytes svg(int w, int h, std::size_t padding = 0) {
  std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" +
                     std::to_string(h) + "'><rect width='100%' height='100%' fill='red'/>";
  // The padding sits in a comment, so it makes the text longer without changing the picture drawn.
  text += "<!--" + std::string(padding, 'p') + "--></svg>";
  return Bytes(text.begin(), text.end());
}

TEST(DecoderHelper, ServesRequestsOneAfterAnother) {
  Bytes png = twtest::read_file(twtest::make_picture("served.png", "-size 64x32 xc:red"));
  Bytes input = request(png, 0, 0, {67'108'864, 0, {0, 0}});  // no time: answered, its data skipped
  Bytes second = request(png, 16, 16);
  Bytes empty = request({}, 16, 16);
  input.insert(input.end(), second.begin(), second.end());
  input.insert(input.end(), empty.begin(), empty.end());
  input.insert(input.end(), {'n', 'o', 't', ' ', 'a', ' ', 'r', 'q'});  // a wrong magic ends it quietly
  Served served = serve(input);
  EXPECT_EQ(served.exit_code, 0);
  ASSERT_EQ(served.bodies.size(), 3u);
  EXPECT_EQ(shape(parse_picture_answer(served.bodies[0])), "timed-out");
  // A right answer here also shows that the data of the timed-out request before it was consumed
  // to its end; otherwise its bytes would have been taken for this request's head.
  EXPECT_EQ(shape(parse_picture_answer(served.bodies[1])), "16x8 of 64x32");
  EXPECT_EQ(shape(parse_picture_answer(served.bodies[2])), "unreadable");
}

TEST(DecoderHelper, VectorPicturesEndTheHelper) {
  Bytes input = request(svg(1000, 500), 256, 256);
  Bytes after = request(twtest::read_file(twtest::make_picture("after.png", "-size 4x4 xc:red")), 8, 8);
  // 40u << 20 is 41,943,040 bytes of padding around a 10x10 drawing, so only the length of the
  // text can be the reason for the refusal.
  Bytes huge = request(svg(10, 10, 40u << 20), 256, 256);
  // A 40 MB text is refused and the helper goes on; a drawn one carries the exit mark.
  Served refused = serve(huge);
  ASSERT_EQ(refused.bodies.size(), 1u);
  // The refusal carries no picture size, which shape() prints as 0x0.
  EXPECT_EQ(shape(parse_picture_answer(refused.bodies[0])), "too-large 0x0");
  input.insert(input.end(), after.begin(), after.end());
  Served drawn = serve(input);
  EXPECT_EQ(drawn.exit_code, 0);
  ASSERT_EQ(drawn.bodies.size(), 1u) << "nothing is served after a vector picture";
  EXPECT_EQ(drawn.bodies[0][0], kExitMark);
  EXPECT_EQ(shape(parse_picture_answer(drawn.bodies[0])), "256x128 of 1000x500");
}

// Reads to the end of the stream instead of asking for the size, since files under /proc report a
// size of zero. If the process is gone, the result is an empty string, which callers treat as not
// there yet or not a match.
std::string proc_text(pid_t pid, const char* what) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + what, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A running process's variables, NAME=value each.
std::vector<std::string> environment_of(pid_t pid) {
  const std::string environment = proc_text(pid, "environ");
  std::vector<std::string> variables;
  for (std::size_t at = 0; at < environment.size();) {
    const std::size_t end = environment.find('\0', at);
    variables.push_back(environment.substr(at, end - at));
    at = end + 1;
  }
  return variables;
}

TEST(DecoderHelper, StartsWithKeptVariablesOwnGroupAndLowLimits) {
  // The first two must reach the helper and the other two must not. They are set here so that the
  // outcome does not depend on the shell the test was started from.
  g_setenv("LC_ALL", "C.UTF-8", TRUE);
  g_setenv("LANG", "C.UTF-8", TRUE);
  g_setenv("DISPLAY", ":77", TRUE);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere", TRUE);
  auto decoder = start_decoder({program()});
  ASSERT_TRUE(decoder);
  pid_t pid = decoder->child.pid;
  // The limits are set once the helper runs: wait for its own line of them.
  std::string limits;
  // The spaces belong to the column layout of /proc/<pid>/limits and have to match exactly. The
  // wait ends after 200 rounds of 10 ms, about two seconds.
  for (int i = 0; i < 200 && limits.find("Max open files            256") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    limits = proc_text(pid, "limits");
  }
  const std::vector<std::string> variables = environment_of(pid);
  auto has = [&](std::string prefix) {
    return std::ranges::any_of(variables, [&](const std::string& v) { return v.starts_with(prefix); });
  };
  EXPECT_TRUE(has("LC_ALL=C.UTF-8"));
  EXPECT_TRUE(has("LANG=C.UTF-8"));
  EXPECT_FALSE(has("DISPLAY="));
  EXPECT_FALSE(has("DBUS_SESSION_BUS_ADDRESS="));
  EXPECT_FALSE(has("HOME="));
  // Being the leader of a group of its own is what lets a helper be killed with everything it
  // started, without touching the test program.
  EXPECT_EQ(getpgid(pid), pid) << "leads its own process group";
  EXPECT_NE(limits.find("Max cpu time              600                  600"), std::string::npos) << limits;
  EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos) << limits;
  // The two columns are the soft and the hard limit. Both are 2 GiB here, so the helper cannot
  // raise its own limit again.
  EXPECT_NE(limits.find("Max data size             2147483648           2147483648"), std::string::npos) << limits;
  EXPECT_NE(limits.find("Max open files            256                  256"), std::string::npos) << limits;
  end_decoder(*decoder);
  // Signal 0 only asks whether the process exists. One that has ended but was not waited for still
  // counts as existing, so the failure shows it was reaped too.
  EXPECT_NE(kill(pid, 0), 0) << "ended and reaped";
  // The environment belongs to the whole process, so values left behind would leak into later
  // tests.
  g_unsetenv("DISPLAY");
  g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(GuardedDecoding, HelperRoadPoolsAndReplacesDecoders) {
  ASSERT_TRUE(get_decoder_launcher().has_value()) << "a decoder runs here";
  // Where bubblewrap is not installed, the pointer is null and the check is skipped.
  if (GLibPtr<char> bwrap{g_find_program_in_path("bwrap")}) {
    EXPECT_EQ(get_decoder_launcher()->front(), bwrap.get()) << "bubblewrap confines the helpers here";
  }
  auto cancelled = Ref<GCancellable>::adopt(g_cancellable_new());
  // Cancelled before the decode begins, so the answer must come without a helper being taken or
  // started; the idle count before and after shows it.
  g_cancellable_cancel(cancelled.get());
  std::size_t idle_before = idle_decoder_count();
  EXPECT_EQ(shape(decode_picture(PictureSource::reader(bytes_reader({1, 2, 3})), 8, 8, kPictureLimits, cancelled.get())),
            "cancelled");
  EXPECT_EQ(idle_decoder_count(), idle_before) << "a cancelled decode starts nothing";

  std::string path = twtest::make_picture("pooled.png", "-size 40x20 xc:red");
  auto file = Ref<GFile>::adopt(g_file_new_for_path(path.c_str()));
  EXPECT_EQ(shape(decode_picture(PictureSource::file(file.get()), 256, 256, kPictureLimits, nullptr)), "40x20 of 40x20");
  // The helper that served the picture goes back to the pool after its answer, and the pool then
  // needs the reaper to end it once it has been idle too long.
  ASSERT_GE(idle_decoder_count(), 1u);
  EXPECT_TRUE(idle_reaper_armed());
  // A helper killed while idle is skipped; the next decode starts or takes another.
  while (auto idle = take_idle_decoder()) {
    kill(idle->child.pid, SIGKILL);
    // The decoder goes back dead, so the pool holds a helper it still believes usable. Each round
    // returns what it took, so the loop ends only when the pool finds no live helper or the count
    // reaches the limit.
    return_decoder(std::move(*idle));
    if (idle_decoder_count() >= kIdleDecoderLimit) break;
  }
  EXPECT_EQ(shape(decode_picture(PictureSource::file(file.get()), 10, 10, kPictureLimits, nullptr)), "10x5 of 40x20");
  auto missing = Ref<GFile>::adopt(g_file_new_for_path("/nonexistent/picture.png"));
  EXPECT_EQ(shape(decode_picture(PictureSource::file(missing.get()), 10, 10, kPictureLimits, nullptr)), "unreadable");
  // Size probes through the helper.
  Bytes photo = twtest::read_file(twtest::make_plain_picture("probe.jpg", 600, 400));
  // The probe's limits refuse the picture on purpose: the error carries the size from the header,
  // so the size is learned without decoding any pixels.
  EXPECT_EQ(shape(decode_picture(PictureSource::reader(bytes_reader(photo)), 1, 1, kPictureSizeProbe, nullptr)),
            "too-large 600x400");
}

// A picture asked for by address comes back in a box of twice the size; the doubling never
// wraps, and anything that does not decode is simply no texture.
// The pool ends what has been idle for the limit or longer and keeps the rest, in order; a
// helper whose idle mark lies ahead of the clock counts as idle for no time.
TEST(GuardedDecoding, IdleDecodersSplitAtTheLimit) {
  using namespace std::chrono;
  // The split is not given this reading, so time goes on until it runs. An idle time of 29.9
  // seconds leaves 100 ms of room before it would count as 30.
  const auto now = steady_clock::now();
  const struct {
    steady_clock::duration idle;
    bool ended;
  } decoders[] = {{milliseconds(29'900), false}, {seconds(30), true}, {seconds(0), false},
                  {minutes(5), true},            {-seconds(10), false}};
  std::vector<DecoderProcess> idle;
  std::vector<int> ended_order, kept_order;
  for (std::size_t i = 0; i < std::size(decoders); ++i) {
    auto [sender, receiver] = PictureAnswerChannel::create();
    // No process stands behind these decoders: an empty child and the receiving end of a channel
    // are enough for an object with an idle time.
    DecoderProcess decoder(HelperChild{}, std::move(receiver), nullptr);
    decoder.last_used = now - decoders[i].idle;
    // The count of served pictures is used as a label, so that the order can be checked after the
    // split.
    decoder.served = static_cast<std::uint32_t>(i);
    idle.push_back(std::move(decoder));
    (decoders[i].ended ? ended_order : kept_order).push_back(static_cast<int>(i));
  }
  // Decoders 1 and 3 have to come out as ended and 0, 2 and 4 as kept, each list in its old order.
  auto [ended, kept] = split_idle_decoders(std::move(idle), seconds(30));
  auto order = [](const std::vector<DecoderProcess>& list) {
    std::vector<int> out;
    for (const DecoderProcess& d : list) out.push_back(static_cast<int>(d.served));
    return out;
  };
  EXPECT_EQ(order(ended), ended_order);
  EXPECT_EQ(order(kept), kept_order);
}

// A helper gets only the variables the keep-list names, a later equal name replacing an earlier.
TEST(DecoderHelper, OnlyKeptVariablesReachItsEnvironment) {
  HelperCommand command{{"helper"}, {}};
  pass_decoder_environment(command,
                           {{"PATH", "/bin"}, {"LD_PRELOAD", "x.so"}, {"LC_ALL", "C"}, {"HOME", "/root"},
                            {"PATH", "/usr/bin"}, {"LC", "x"}, {"GDK_PIXBUF_MODULE_FILE", "/m"}},
                           keeps_helper_variable);
  // The later PATH replaces the value but keeps the first one's place in the list. The bare name
  // LC is dropped although LC_ALL is kept.
  EXPECT_EQ(command.environment, (std::vector<std::string>{"PATH=/usr/bin", "LC_ALL=C", "GDK_PIXBUF_MODULE_FILE=/m"}));
}

// What a feed wrote into a pipe, split into the head and the chunk lengths.
struct Fed {
  Bytes head;
  std::vector<std::uint32_t> chunks;
  bool ended = false;  // the stream ended after the zero length
};

// Reads one feed from the pipe and returns what it has as soon as the stream ends early, so a feed
// that breaks off right after its head shows as an empty chunk list.
Fed read_fed(int fd, std::size_t head_size) {
  Fed fed;
  fed.head.resize(head_size);
  if (read(fd, fed.head.data(), head_size) != static_cast<ssize_t>(head_size)) return fed;
  for (;;) {
    std::uint32_t length = 0;
    if (read(fd, &length, 4) != 4) return fed;
    fed.chunks.push_back(length);
    // The zero is listed as well, so the chunk list of a complete feed ends in 0.
    if (length == 0) return fed;
    Bytes piece(length);
    // A read from a pipe may return less than was asked for, so a 65,536 byte chunk can arrive in
    // several parts.
    for (std::size_t got = 0; got < length;) {
      ssize_t n = read(fd, piece.data() + got, length - got);
      if (n <= 0) return fed;
      got += static_cast<std::size_t>(n);
    }
  }
}

class ClaimingReader : public PictureReader {
 public:
  // Claims one byte more than it had room for and writes nothing. A feed that took the count at
  // its word would send memory from beyond its buffer.
  std::expected<std::size_t, std::monostate> read(unsigned char*, std::size_t capacity) override { return capacity + 1; }
};

// The feed writes the head, the picture in chunks of at most 64 KiB and the zero length, then
// hands the pipe back; a missing file and a stop before the first read send no chunk; a reader
// that claims more than it had room for ends the feed with the pipe closed and nothing back.
TEST(DecoderHelper, TheFeedFramesThePictureAndHandsThePipeBack) {
  auto missing = Ref<GFile>::adopt(g_file_new_for_path("/nonexistent/fed.png"));
  struct Case {
    const char* what;
    // A function and not a source, because a reader is used up by its feed and the table is const.
    std::function<PictureSource()> source;
    bool stopped;
    std::vector<std::uint32_t> chunks;
    bool handed_back;
  };
  // 150,000 bytes are two full chunks of 65,536 and a rest of 18,928, followed by the closing
  // zero.
  const Case cases[] = {
      {"150,000 bytes", [] { return PictureSource::reader(bytes_reader(Bytes(150'000, 7))); }, false,
       {65'536, 65'536, 18'928, 0}, true},
      {"empty", [] { return PictureSource::reader(bytes_reader({})); }, false, {0}, true},
      {"missing file", [&] { return PictureSource::file(missing.get()); }, false, {0}, true},
      {"stopped", [] { return PictureSource::reader(bytes_reader(Bytes(10, 1))); }, true, {0}, true},
      {"claims too much", [] { return PictureSource::reader(std::make_unique<ClaimingReader>()); }, false, {}, false},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto [done, back] = DescriptorChannel::create();
    const Bytes head = encode_request_head(16, 16, kPictureLimits);
    // The feed needs a thread of its own: 150,000 bytes are more than a pipe usually holds, so it
    // would block until someone reads. The channel's sender is moved in, which is why the lambda
    // is mutable.
    std::thread feeder([&, done = std::move(done)]() mutable {
      feed_picture_to_decoder({std::move(done), head, std::make_shared<std::atomic<bool>>(c.stopped), c.source(),
                               nullptr, fds[1]});
    });
    const Fed fed = read_fed(fds[0], head.size());
    feeder.join();
    EXPECT_EQ(fed.head, head) << c.what;
    EXPECT_EQ(fed.chunks, c.chunks) << c.what;
    // The feeder has been joined, so whatever it sent is already there and no waiting is needed.
    auto returned = back.receive(std::chrono::seconds(0));
    ASSERT_TRUE(returned) << c.what;
    // The outer value says that a message came; the inner one holds the descriptor, or nothing
    // when the feed closed the pipe itself.
    EXPECT_EQ(returned->has_value(), c.handed_back) << c.what;
    if (*returned) {
      EXPECT_EQ(**returned, fds[1]);
      // This was the last writing end. Left open, it would make the read below wait for ever
      // instead of reporting the end.
      close(**returned);
    }
    unsigned char extra;
    EXPECT_EQ(read(fds[0], &extra, 1), 0) << c.what << ": nothing after the end";
    close(fds[0]);
  }
}

// The vector helper's reader stops at its cap without error and gives nothing after a read
// error; the writer closes the pipe, also after writing nothing.
TEST(VectorHelper, PipeReaderCapsAndWriterCloses) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // 100,000 bytes do not fit into a pipe of the usual 64 KiB, so the writer has to run beside the
  // reader. Its later writes fail once the reader closes, which is harmless because SIGPIPE is
  // ignored.
  std::thread writer([fd = fds[1]] { write_pipe_all(Bytes(100'000, 3), fd); });
  auto capped = read_pipe_capped(fds[0], 70'000);
  writer.join();  // the rest of its bytes met a closed pipe
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->size(), 70'000u);
  ASSERT_EQ(pipe(fds), 0);
  // With nothing to write, the call cannot block, so no thread is needed; its close is what lets
  // the read below end.
  write_pipe_all({}, fds[1]);
  auto empty = read_pipe_capped(fds[0]);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // Opening a folder for reading works and reading from it fails, which gives a certain read error
  // without any special setup.
  const int folder = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  EXPECT_FALSE(read_pipe_capped(folder)) << "a read error (EISDIR) drops what was read";
}

TEST(GuardedDecoding, PicturesByAddressFillTwiceTheBox) {
  const struct {
    std::int32_t size, box;
  } boxes[] = {{0, 0}, {96, 192}, {1'073'741'823, 2'147'483'646}, {1'500'000'000, 2'147'483'647},
               {2'147'483'647, 2'147'483'647}};
  // 1,073,741,823 still doubles exactly to 2,147,483,646. Twice 1,500,000,000 would pass the
  // 32-bit limit, so the box stops at 2,147,483,647.
  for (const auto& b : boxes) EXPECT_EQ(doubled_picture_box(b.size), b.box) << b.size;
  const std::string path = twtest::make_picture("by-address.png", "-size 40x20 xc:green");
  GLibPtr<char> uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
  // Size 8 asks for a 16x16 box, and the 40x20 picture fits into it as 16x8.
  Ref<GdkTexture> texture = picture_decode_job(uri.get(), 8);
  ASSERT_TRUE(texture);
  EXPECT_EQ(gdk_texture_get_width(texture.get()), 16);
  EXPECT_EQ(gdk_texture_get_height(texture.get()), 8);
  EXPECT_FALSE(picture_decode_job("file:///nonexistent/picture.png", 8));
}

// Each bad picture is followed by a good one, so a helper left broken or out of step by the first
// would show in the second answer. The 'L' picture's frame has the right magic and a length of
// 2^40 bytes, so the length itself must be refused before anything waits for a body that size.
TEST(GuardedDecoding, HostilePicturesCostOnlyThemselves) {
  ASSERT_TRUE(get_decoder_launcher().has_value());
  struct Case {
    char mode;
    PictureLimits limits;
    std::string shape;
  } cases[] = {
      {'C', kPictureLimits, "undecodable"},                    // the helper crashes
      {'F', kPictureLimits, "undecodable"},                    // it floods its output
      {'L', kPictureLimits, "undecodable"},                    // its answer is far over the bound
      {'S', {67'108'864, 268'435'456, {1, 0}}, "timed-out"},  // it never answers
  };
  Bytes good = twtest::read_file(twtest::make_picture("after-hostile.png", "-size 30x30 xc:blue"));
  for (const auto& c : cases) {
    EXPECT_EQ(shape(decode_picture(PictureSource::reader(bytes_reader(twtest::hostile_picture(c.mode))), 256, 256,
                                   c.limits, nullptr)),
              c.shape)
        << c.mode;
    EXPECT_EQ(shape(decode_picture(PictureSource::reader(bytes_reader(good)), 256, 256, kPictureLimits, nullptr)),
              "30x30 of 30x30")
        << "after " << c.mode;
  }
}

TEST(GuardedDecoding, HostileHelperIsKilledWithItsGroup) {
  // Started directly and not taken from the pool, so the process id is known before the exchange
  // takes ownership of the decoder.
  auto decoder = start_decoder({program()});
  ASSERT_TRUE(decoder);
  pid_t pid = decoder->child.pid;
  auto done = exchange_picture(std::move(*decoder), PictureSource::reader(bytes_reader(twtest::hostile_picture('S'))),
                               64, 64, {1, 1, {0, 200'000'000}}, nullptr);
  EXPECT_EQ(shape(done.result), "timed-out");
  // A decoder that did not answer in time is not handed back, so it cannot reach the pool with an
  // old request still running.
  EXPECT_FALSE(done.decoder.has_value());
  // A negative id addresses the whole process group, and the call fails only when no member of it
  // is left.
  EXPECT_NE(kill(-pid, 0), 0) << "its process group is gone";
}

TEST(PictureBatchDecoding, OneAnswerPerPictureInOrder) {
  Bytes good = twtest::read_file(twtest::make_picture("batch.png", "-size 20x10 xc:red"));
  std::vector<Bytes> pictures(10, good);
  // The crash comes in the middle, so the pictures after it show that the batch goes on and that
  // no neighbour loses its answer.
  pictures[3] = twtest::hostile_picture('C');
  std::vector<std::pair<std::size_t, std::string>> answers;
  decode_picture_batch(pictures, 256, 256, kCachedThumbnailLimits, nullptr,
                       [&](std::size_t i, PictureResult r) { answers.emplace_back(i, shape(r)); });
  // The answers are counted as soon as the call returns, so the last callback must have run by
  // then.
  ASSERT_EQ(answers.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(answers[i].first, i);
    EXPECT_EQ(answers[i].second, i == 3 ? "undecodable" : "20x10 of 20x10") << i;
  }
  answers.clear();
  decode_picture_batch({}, 256, 256, kCachedThumbnailLimits, nullptr,
                       [&](std::size_t i, PictureResult r) { answers.emplace_back(i, shape(r)); });
  EXPECT_TRUE(answers.empty());
}

TEST(PictureBatchDecoding, CancellingWhileAPictureIsAwaited) {
  Bytes good = twtest::read_file(twtest::make_picture("batch-cancel.png", "-size 20x10 xc:red"));
  std::vector<Bytes> pictures(8, good);
  // This picture never gets an answer of its own, so the batch is sure to be waiting on it when
  // the cancel arrives.
  pictures[4] = twtest::hostile_picture('S');
  auto cancellable = Ref<GCancellable>::adopt(g_cancellable_new());
  std::vector<std::pair<std::size_t, std::string>> answers;
  decode_picture_batch(pictures, 256, 256, kCachedThumbnailLimits, cancellable.get(), [&](std::size_t i, PictureResult r) {
    answers.emplace_back(i, shape(r));
    // Answers come in order, so after the one with index 3 the batch waits for index 4, the
    // picture that spins.
    if (i == 3) {
      // Cancel once the fifth picture is being waited for.
      std::thread([c = cancellable] {
        // The pause gives the batch time to start waiting. The thread holds its own reference, so
        // the cancellable outlives the test body if need be.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        g_cancellable_cancel(c.get());
      }).detach();
    }
  });
  ASSERT_EQ(answers.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(answers[i].first, i);
    // Pictures 5 to 7 are good ones and still come back as cancelled: a cancelled batch owes one
    // answer for each picture all the same.
    EXPECT_EQ(answers[i].second, i < 4 ? "20x10 of 20x10" : "cancelled") << i;
  }
}

TEST(VectorHelper, DrawsInItsOwnProcess) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(shape(run_vector_helper(svg(1000, 500), 256, 256, kPictureLimits, start, nullptr)), "256x128 of 1000x500");
  // Smaller than the box, so it keeps its own size; drawings are not scaled up here either.
  EXPECT_EQ(shape(run_vector_helper(svg(100, 50), 256, 256, kPictureLimits, start, nullptr)), "100x50 of 100x50");
  Bytes junk = {'<', 'n', 'o', 't', '>', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  EXPECT_EQ(shape(run_vector_helper(junk, 64, 64, kPictureLimits, start, nullptr)), "unreadable");
  auto cancelled = Ref<GCancellable>::adopt(g_cancellable_new());
  g_cancellable_cancel(cancelled.get());
  EXPECT_EQ(shape(run_vector_helper(svg(10, 10), 64, 64, kPictureLimits, start, cancelled.get())), "cancelled");
}

// The vector helper runs with our environment but the display variables, in our own process
// group; the watch loop's kill ends it alone.
TEST(VectorHelper, InheritsTheEnvironmentButTheDisplayAndStaysInTheCallersGroup) {
  g_setenv("DISPLAY", ":77", TRUE);
  g_setenv("WAYLAND_DISPLAY", "wayland-7", TRUE);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere", TRUE);
  // A name no other program sets, so finding it in the helper's environment proves that it was
  // inherited from here.
  g_setenv("TW_VECTOR_MARK", "kept", TRUE);
  auto cancel = Ref<GCancellable>::adopt(g_cancellable_new());
  std::string result;
  // The hostile loader's picture never ends drawing, so the helper can be looked at.
  std::thread client([&] {
    result = shape(run_vector_helper(twtest::hostile_picture('S'), 64, 64, kPictureLimits,
                                     std::chrono::steady_clock::now(), cancel.get()));
  });
  pid_t helper = -1;
  for (int i = 0; i < 1000 && helper < 0; ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      // Only the entries of /proc made up of digits are processes.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string line = proc_text(std::stoi(name), "cmdline");
      const std::string stat = proc_text(std::stoi(name), "stat");
      // The program name stands in brackets and may itself hold spaces or brackets, so the fields
      // are counted from the last closing one. If the process has gone meanwhile, the text is
      // empty and the entry is skipped.
      const std::size_t close = stat.rfind(')');
      // Arguments in cmdline end in a zero byte. The length of 25 is the 24 characters and that
      // byte, so only an argument that ends right there matches.
      if (line.find(std::string("--tw-draw-vector-picture\0", 25)) == std::string::npos || close == std::string::npos)
        continue;
      // The fourth field is the parent's id.
      std::istringstream fields(stat.substr(close + 2));
      std::string state;
      pid_t parent = 0;
      fields >> state >> parent;
      // Checking the parent keeps out the helpers of other programs running at the same time.
      if (parent == getpid()) helper = std::stoi(name);
    }
    if (helper < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(helper, 0) << "the vector helper runs";
  // Its environment is complete once it has execed: wait for the mark.
  std::vector<std::string> variables;
  auto has = [&](const std::string& prefix) {
    return std::ranges::any_of(variables, [&](const std::string& v) { return v.starts_with(prefix); });
  };
  for (int i = 0; i < 200 && !has("TW_VECTOR_MARK="); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    variables = environment_of(helper);
  }
  EXPECT_TRUE(has("TW_VECTOR_MARK=kept"));
  EXPECT_TRUE(has("DBUS_SESSION_BUS_ADDRESS=unix:path=/nowhere"));
  EXPECT_TRUE(has("HOME="));
  EXPECT_FALSE(has("DISPLAY="));
  EXPECT_FALSE(has("WAYLAND_DISPLAY="));
  // Sharing the group means the helper has to be killed by its own id; a kill of the group would
  // take the test program with it.
  EXPECT_EQ(getpgid(helper), getpgrp()) << "in the caller's process group";
  g_cancellable_cancel(cancel.get());
  // The join comes before result is read, because the client thread writes it.
  client.join();
  EXPECT_EQ(result, "cancelled");
  EXPECT_NE(kill(helper, 0), 0) << "ended and reaped";
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "TW_VECTOR_MARK"}) g_unsetenv(name);
}

TEST(VectorHelper, InAppRoadRefusesHugeTexts) {
  // The same limit on the text's length has to hold when no helper is used and the picture is
  // drawn in this process.
  EXPECT_EQ(shape(decode_in_app(PictureSource::reader(bytes_reader(svg(10, 10, 40u << 20))), 64, 64, kPictureLimits,
                                nullptr)),
            "too-large 0x0");
  EXPECT_EQ(shape(decode_in_app(PictureSource::reader(bytes_reader(svg(200, 100))), 64, 64, kPictureLimits, nullptr)),
            "64x32 of 200x100");
}

}  // namespace

namespace {

// The trace is decided once per process: each case runs this program anew, which then only
// writes the one line it is given and ends (0 when the trace was on).
[[maybe_unused]] const bool trace_one_line = [] {
  // This initialiser runs before main, so a child started with the variable ends without running
  // any test. In a normal run the variable is unset and nothing happens.
  const char* detail = std::getenv("TW_TRACE_ONE_LINE");
  if (detail == nullptr) return false;
  tw::picture_trace("decode-batch", detail);
  // _exit skips destructors and exit handlers, which suits a program whose start-up is only half
  // done.
  _exit(tw::picture_trace_on() ? 0 : 3);
}();

int traced_child(const std::string& trace_path, const char* detail) {
  // The link is resolved here because inside the command /proc/self would mean the process that
  // reads it, not this test program.
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  // Assignments in front of a command hold for that command alone, so the test's own environment
  // stays unchanged.
  std::string command = "TW_THUMBNAIL_TRACE='" + trace_path + "' TW_TRACE_ONE_LINE='" + detail + "' " + self;
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PictureTrace, PrivateAppendOnlyAndNeverThroughALink) {
  std::string dir = twtest::scratch_dir();
  std::string trace = dir + "/trace.log";
  EXPECT_EQ(traced_child(trace, "first run"), 0);
  // The two spaces are deliberate: the detail must reach the file as it was given.
  EXPECT_EQ(traced_child(trace, "second  run"), 0);
  const auto bytes = twtest::read_file(trace);
  std::string text(bytes.begin(), bytes.end());
  auto first = text.find(" decode-batch first run\n"), second = text.find(" decode-batch second  run\n");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_NE(second, std::string::npos) << text;
  // Both lines are present and in order, so the second process added to the file instead of
  // starting it over.
  EXPECT_LT(first, second);
  struct stat st {};
  ASSERT_EQ(stat(trace.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A trace named by a link, dangling or not, writes nowhere.
  std::string victim = dir + "/victim", dangling = dir + "/absent";
  twtest::write_file(victim, {'k', 'e', 'e', 'p'});
  ASSERT_EQ(symlink(victim.c_str(), (dir + "/to-victim").c_str()), 0);
  ASSERT_EQ(symlink(dangling.c_str(), (dir + "/to-absent").c_str()), 0);
  // Exit code 3 means that the child found its trace switched off.
  EXPECT_EQ(traced_child(dir + "/to-victim", "x"), 3);
  EXPECT_EQ(traced_child(dir + "/to-absent", "x"), 3);
  EXPECT_EQ(twtest::read_file(victim).size(), 4u);
  // Opening the link for writing could have created its missing target, so the file must still be
  // absent.
  EXPECT_NE(access(dangling.c_str(), F_OK), 0);
  // Missing folders are not created for the trace; it just stays off.
  EXPECT_EQ(traced_child(dir + "/no/such/folder/trace", "x"), 3);
}

}  // namespace
