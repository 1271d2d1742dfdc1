// Player streams over the built program's player helper playing real files made by
// gst-launch-1.0, and over stand-in helpers (shell scripts) that break the protocol.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <format>
#include <fstream>

#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/tests/player/helper_scripts.hpp"
#include "tw-app/player/busy_files.hpp"
#include "tw-app/tests/player/release_now.hpp"
#include "tw-app/player/player_stream.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

using testing::spin_until;
using testing::uri_of;

std::string error_of(TwPlayerStream* stream) {
  const GError* error = gtk_media_stream_get_error(GTK_MEDIA_STREAM(stream));
  return error ? error->message : "";
}

class PlayerStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gchar* dir = g_dir_make_tmp("tw-player-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
    fs::create_directories(folder_ / "films");
    const std::pair<const char*, const char*> files[] = {
        {"tone.wav", "audiotestsrc num-buffers=20 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=1 ! wavenc"},
        {"films/clip.webm",
         "videotestsrc num-buffers=30 ! video/x-raw,width=320,height=240,framerate=30/1 ! vp8enc ! webmmux"},
        // Uncompressed, each picture the first one moved two pixels further to the left.
        {"sliding.mkv",
         "videotestsrc num-buffers=30 pattern=smpte horizontal-speed=2 ! "
         "video/x-raw,format=I420,width=64,height=48,framerate=30/1 ! matroskamux"},
    };
    for (const auto& [name, pipeline] : files) {
      const std::string command =
          std::string("gst-launch-1.0 -q ") + pipeline + " ! filesink location=" + (folder_ / name).string();
      gint status = 1;
      made_ = g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
      if (!made_) return;
    }
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }
  void SetUp() override {
    const char* program = std::getenv("TW_PROGRAM");
    ASSERT_NE(program, nullptr);
    use_helper_program(program);
  }
  void need_files() {
    if (!made_) TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the files");
  }
  void stand_in(const std::string& body) { testing::stand_in_helper(folder_, body); }
  // The built helper playing the sliding pictures in a 64 by 48 box, started by `launcher` with
  // its input and output piped; none when it could not start or take the play command.
  Ref<GSubprocess> play_sliding(GSubprocessLauncher* launcher) {
    const std::string uri = uri_of(folder_ / "sliding.mkv");
    const gchar* argv[] = {std::getenv("TW_PROGRAM"), "--tw-play-media", "video", "64", "48", uri.c_str(), nullptr};
    Ref<GSubprocess> helper = adopt(g_subprocess_launcher_spawnv(launcher, argv, nullptr));
    if (helper && !g_output_stream_write_all(g_subprocess_get_stdin_pipe(helper.get()), "play\n", 5, nullptr, nullptr,
                                             nullptr))
      return {};
    return helper;
  }
  static inline fs::path folder_;
  static inline bool made_ = false;
};

TEST_F(PlayerStreams, AudioPlaysToItsEnd) {
  need_files();
  Ref<TwPlayerStream> stream = PlayerStream::start((folder_ / "tone.wav").string(), "", PlayerKind::Audio, 1, 1);
  GtkMediaStream* media = GTK_MEDIA_STREAM(stream.get());
  ASSERT_TRUE(spin_until([&] { return gtk_media_stream_is_prepared(media) || gtk_media_stream_get_error(media); }, 15000));
  ASSERT_EQ(error_of(stream.get()), "");
  EXPECT_TRUE(gtk_media_stream_has_audio(media));
  EXPECT_FALSE(gtk_media_stream_has_video(media));
  EXPECT_NEAR(double(gtk_media_stream_get_duration(media)), 20.0 * 1024 / 44100 * 1e6, 50'000.0);
  gtk_media_stream_play(media);
  ASSERT_TRUE(spin_until([&] { return gtk_media_stream_get_ended(media); }, 15000));
  EXPECT_GT(gtk_media_stream_get_timestamp(media), 0);
}

TEST_F(PlayerStreams, VideoFramesBecomeTheStreamsPicture) {
  need_files();
  Ref<TwPlayerStream> stream =
      PlayerStream::start((folder_ / "films/clip.webm").string(), "", PlayerKind::Video, 160, 160);
  GtkMediaStream* media = GTK_MEDIA_STREAM(stream.get());
  GdkPaintable* paintable = GDK_PAINTABLE(stream.get());
  int sizes = 0;
  g_signal_connect(paintable, "invalidate-size", G_CALLBACK(+[](GdkPaintable*, int* n) { ++*n; }), &sizes);
  ASSERT_TRUE(spin_until([&] { return gtk_media_stream_is_prepared(media) || gtk_media_stream_get_error(media); }, 15000));
  ASSERT_EQ(error_of(stream.get()), "");
  EXPECT_TRUE(gtk_media_stream_has_video(media));
  EXPECT_TRUE(gtk_media_stream_is_seekable(media));
  // The preroll picture, scaled into the box with square pixels.
  ASSERT_TRUE(spin_until([&] { return gdk_paintable_get_intrinsic_width(paintable) > 0; }, 10000));
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(paintable), 160);
  EXPECT_EQ(gdk_paintable_get_intrinsic_height(paintable), 120);
  gtk_media_stream_play(media);
  ASSERT_TRUE(spin_until([&] { return gtk_media_stream_get_timestamp(media) > 300'000; }, 10000));
  EXPECT_EQ(sizes, 1);  // later frames of the same size change only the contents
  gtk_media_stream_pause(media);
  gtk_media_stream_seek(media, 0);
  EXPECT_TRUE(spin_until([&] { return !gtk_media_stream_is_seeking(media); }, 10000));
  EXPECT_EQ(error_of(stream.get()), "");
}

TEST_F(PlayerStreams, BusyFilesAreRefusedAndReleasedStreamsStop) {
  need_files();
  const fs::path clip = folder_ / "films/clip.webm";
  {
    BusyFilesGuard moving = testing::release_now({uri_of(folder_ / "films")});
    Ref<TwPlayerStream> refused = PlayerStream::start(clip.string(), "", PlayerKind::Video, 64, 64);
    EXPECT_EQ(error_of(refused.get()), "The file is being changed");
    EXPECT_EQ(gtk_media_stream_get_error(GTK_MEDIA_STREAM(refused.get()))->code, G_IO_ERROR_BUSY);
    EXPECT_TRUE(PlayerStream::is_stopped(refused.get()));
  }
  Ref<TwPlayerStream> stream = PlayerStream::start(clip.string(), "", PlayerKind::Video, 64, 64);
  GtkMediaStream* media = GTK_MEDIA_STREAM(stream.get());
  ASSERT_TRUE(spin_until([&] { return gtk_media_stream_is_prepared(media) || gtk_media_stream_get_error(media); }, 15000));
  ASSERT_EQ(error_of(stream.get()), "");
  int released = 0;
  g_signal_connect(stream.get(), "released", G_CALLBACK(+[](TwPlayerStream*, int* n) { ++*n; }), &released);
  {
    BusyFilesGuard elsewhere = testing::release_now({uri_of(folder_ / "tone.wav")});
    EXPECT_EQ(released, 0);
    EXPECT_FALSE(PlayerStream::is_stopped(stream.get()));
  }
  BusyFilesGuard renaming = testing::release_now({uri_of(folder_ / "films")});
  EXPECT_EQ(released, 1);
  EXPECT_TRUE(PlayerStream::is_stopped(stream.get()));
  EXPECT_FALSE(gtk_media_stream_get_playing(media));
  gtk_media_stream_play(media);
  EXPECT_FALSE(gtk_media_stream_get_playing(media));
}

TEST_F(PlayerStreams, CommandsAsTheHelperReadsThem) {
  const fs::path heard = folder_ / "heard";
  stand_in("echo noise; echo 'tw-player 1'; echo 'ready 2000000 1 1 0'; cat > '" + heard.string() + "'");
  Ref<TwPlayerStream> stream = PlayerStream::start("/nowhere/a.ogg", "", PlayerKind::Audio, 1, 1);
  GtkMediaStream* media = GTK_MEDIA_STREAM(stream.get());
  ASSERT_TRUE(spin_until([&] { return gtk_media_stream_is_prepared(media); }, 10000)) << error_of(stream.get());
  EXPECT_EQ(gtk_media_stream_get_duration(media), 2'000'000);
  // GTK refuses a negative seek itself; the stream still sends none below 0.
  GTK_MEDIA_STREAM_GET_CLASS(media)->seek(media, -5);
  gtk_media_stream_set_volume(media, 0.5);
  gtk_media_stream_set_muted(media, TRUE);
  gtk_media_stream_set_volume(media, -0.2);
  reap_player_helper(PlayerStream::stop(stream.get()));
  EXPECT_FALSE(PlayerStream::send_command(stream.get(), player::Play{}));
  ASSERT_TRUE(spin_until([&] {
    std::ifstream in(heard);
    return std::string((std::istreambuf_iterator<char>(in)), {}).ends_with("quit\n");
  }, 5000));
  std::ifstream in(heard);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}),
            "seek 0\nvolume 0.5 0\nvolume 0.5 1\nvolume 0 1\nquit\n");
}

// The picture GTK is handed shows the helper's straight red, green, blue, alpha bytes exactly,
// whatever order the stream keeps them in: frames with padded rows, opaque or with a translucent
// pixel in the first or the last row, following their line or (blue first) in a shared slot.
TEST_F(PlayerStreams, TheStreamsPictureHasTheFramesColours) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> rgba;  // 3 by 2 pixels, rows top to bottom
    bool in_slot;
  } cases[] = {
      {"opaque", {10, 20, 30, 255, 200, 100, 0, 255, 1, 2, 3, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}, false},
      {"translucent first row", {10, 20, 30, 128, 200, 100, 0, 255, 1, 2, 3, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}, false},
      {"translucent last row", {10, 20, 30, 255, 200, 100, 0, 255, 1, 2, 3, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0}, false},
      {"opaque in a slot", {10, 20, 30, 255, 200, 100, 0, 255, 1, 2, 3, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}, true},
      {"translucent in a slot", {10, 20, 30, 128, 200, 100, 0, 255, 1, 2, 3, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0}, true},
  };
  constexpr int kWidth = 3, kHeight = 2, kStride = 16;
  // The second slot of those made for a 64 by 64 box, after the page of state words.
  const std::size_t slot_at = kPlayerSlotHead + player_slot_bytes(64, 64);
  for (const Case& c : cases) {
    std::string data;
    bool opaque = true;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::uint8_t* p = &c.rgba[std::size_t((y * kWidth + x) * 4)];
        const std::uint8_t pixel[4] = {c.in_slot ? p[2] : p[0], p[1], c.in_slot ? p[0] : p[2], p[3]};
        for (std::uint8_t byte : pixel) data += std::format("\\{:03o}", byte);
        opaque = opaque && p[3] == 255;
      }
      data += "\\377\\377\\377\\377";  // row padding
    }
    if (c.in_slot)
      stand_in(std::format("echo 'tw-player 1'; printf '{}' | dd of=/proc/self/fd/3 bs={} seek=1 conv=notrunc "
                           "status=none; echo 'slot-frame {} {} {} 1 {}'; sleep 30",
                           data, slot_at, kWidth, kHeight, kStride, int(opaque)));
    else
      stand_in(std::format("echo 'tw-player 1'; printf 'frame {} {} {}\\n{}'; sleep 30", kWidth, kHeight, kStride, data));
    Ref<TwPlayerStream> stream = PlayerStream::start("/nowhere/a.webm", "", PlayerKind::Video, 64, 64);
    GdkPaintable* paintable = GDK_PAINTABLE(stream.get());
    ASSERT_TRUE(spin_until([&] { return gdk_paintable_get_intrinsic_width(paintable) > 0; }, 10000)) << c.name;
    Ref<GdkPaintable> image = adopt(gdk_paintable_get_current_image(paintable));
    ASSERT_TRUE(GDK_IS_TEXTURE(image.get())) << c.name;
    GdkTextureDownloader* down = gdk_texture_downloader_new(GDK_TEXTURE(image.get()));
    gdk_texture_downloader_set_format(down, GDK_MEMORY_R8G8B8A8);
    gsize stride = 0;
    GBytes* bytes = gdk_texture_downloader_download_bytes(down, &stride);
    gdk_texture_downloader_free(down);
    const auto* got = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, nullptr));
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < kHeight; ++y) pixels.insert(pixels.end(), got + y * stride, got + y * stride + kWidth * 4);
    g_bytes_unref(bytes);
    EXPECT_EQ(pixels, c.rgba) << c.name;
    reap_player_helper(PlayerStream::stop(stream.get()));
  }
}

// The helper itself over its pipes, with every line of input written at once and its input then
// closed: its exit status and what it wrote.
std::pair<int, std::string> run_helper(const std::vector<std::string>& args, const std::string& input) {
  Ref<GSubprocessLauncher> launcher =
      adopt(g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE)));
  // A critical inside the helper ends it, so a wrong call into GStreamer shows.
  g_subprocess_launcher_setenv(launcher.get(), "G_DEBUG", "fatal-criticals", TRUE);
  std::vector<const gchar*> argv{std::getenv("TW_PROGRAM")};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  Ref<GSubprocess> helper = adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), nullptr));
  if (!helper) return {-1, ""};
  GBytes* in = g_bytes_new(input.data(), input.size());
  GBytes* out = nullptr;
  (void)g_subprocess_communicate(helper.get(), in, nullptr, &out, nullptr, nullptr);
  g_bytes_unref(in);
  std::string text;
  if (out != nullptr) {
    gsize n = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(out, &n));
    text.assign(data != nullptr ? data : "", n);
    g_bytes_unref(out);
  }
  const int status = g_subprocess_get_if_exited(helper.get()) ? g_subprocess_get_exit_status(helper.get()) : -2;
  return {status, text};
}

TEST_F(PlayerStreams, TheHelperRefusesBadArgumentsAndSeeksItCannotMake) {
  need_files();
  const std::string tone = uri_of(folder_ / "tone.wav");
  // Refused before anything is written.
  const std::vector<std::string> refused[] = {
      {"--tw-play-media", "audio", "1", "1"},
      {"--tw-play-media", "sound", "1", "1", tone},
      {"--tw-play-media", "Audio", "1", "1", tone},
      {"--tw-play-media", "audio", "-1", "1", tone},
      {"--tw-play-media", "audio", "+", "1", tone},
      {"--tw-play-media", "audio", "1", "", tone},
      {"--tw-play-media", "audio", "1", "4294967296", tone},
  };
  for (const auto& args : refused) {
    auto [status, out] = run_helper(args, "");
    EXPECT_EQ(status, 1) << args[1] << " " << args[2] << " " << args[3];
    EXPECT_EQ(out, "") << args[2] << " " << args[3];
  }
  struct Case {
    const char* input;
    const char* answer;  // a line the helper must write, or none
  } cases[] = {
      {"", nullptr},  // closing its input ends it
      // Past what a clock in nanoseconds holds: refused, and the helper goes on to the quit.
      {"seek 9223372036854775807\nquit\n", "seek-failed\n"},
      {"seek 9223372036854776\nquit\n", "seek-failed\n"},
  };
  for (const Case& c : cases) {
    auto [status, out] = run_helper({"--tw-play-media", "audio", "0", "+0", tone}, c.input);
    EXPECT_EQ(status, 0) << c.input;
    EXPECT_TRUE(out.starts_with("tw-player 1\n")) << c.input << out;
    if (c.answer != nullptr) { EXPECT_NE(out.find(c.answer), std::string::npos) << c.input << out; }
  }
}

// Each picture has slid further than the one before it from the first (of width by height
// pixels, red, green, blue, alpha or blue, green, red, alpha alike).
void expect_sliding(const std::vector<std::string>& pictures, int width, int height) {
  // How far a picture has slid from the first one: the shift that leaves the fewest pixels
  // different. Columns next to the edges and to the seam where the pattern wraps are left out,
  // and a few pixels along the bars' edges differ anyway (the colours are made per picture).
  auto slid = [&](const std::string& picture) {
    auto pixel = [&](const std::string& p, int x, int y) {
      return std::string_view(p).substr(std::size_t(y * width + x) * 4, 4);
    };
    int best = -1;
    int fewest = width * height / 4;
    for (int s = 0; s < width; ++s) {
      int differ = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 3; x < width - 3; ++x) {
          const int from = (x + s) % width;
          if (from >= 3 && from < width - 3 && pixel(picture, x, y) != pixel(pictures[0], from, y)) ++differ;
        }
      if (differ < fewest) {
        fewest = differ;
        best = s;
      }
    }
    return best;
  };
  // The second picture may repeat the first: the paused picture is sent again when playing starts.
  int last = slid(pictures[1]);
  EXPECT_GE(last, 0);
  for (std::size_t i = 2; i < pictures.size(); ++i) {
    const int s = slid(pictures[i]);
    EXPECT_GT(s, last) << "picture " << i << " of " << pictures.size();
    last = std::max(last, s);
  }
}

// Pictures handed to the pipe stay as they were until the reader has taken them, even while a
// full pipe holds several: every picture read is a later one than the picture before it.
TEST_F(PlayerStreams, TheHelpersPicturesStayWholeWhileThePipeIsFull) {
  need_files();
  Ref<GSubprocessLauncher> launcher =
      adopt(g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE)));
  Ref<GSubprocess> helper = play_sliding(launcher.get());
  ASSERT_TRUE(helper);
  GOutputStream* commands = g_subprocess_get_stdin_pipe(helper.get());
  // Nobody reads for a while: the pipe fills with pictures and the helper goes on decoding.
  g_usleep(700'000);
  GInputStream* events = g_subprocess_get_stdout_pipe(helper.get());
  constexpr int kWidth = 64, kHeight = 48;
  std::vector<std::string> pictures;
  std::string out;
  std::size_t at = 0;
  auto more = [&] {
    char chunk[65536];
    const gssize n = g_input_stream_read(events, chunk, sizeof chunk, nullptr, nullptr);
    if (n > 0) out.append(chunk, std::size_t(n));
    return n > 0;
  };
  // Line by line, each frame's bytes taken after its line, up to the end of the recording.
  bool ended = false;
  while (!ended) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) {
      if (!more()) break;
      continue;
    }
    std::optional<PlayerEvent> event = parse_player_event(out.substr(at, end + 1 - at));
    at = end + 1;
    if (!event) continue;  // the greeting
    ended = std::holds_alternative<player::Ended>(*event);
    const auto* frame = std::get_if<player::FrameHeader>(&*event);
    if (frame == nullptr) continue;
    ASSERT_EQ(frame->width, std::uint32_t(kWidth));
    ASSERT_EQ(frame->height, std::uint32_t(kHeight));
    const std::size_t size = std::size_t(frame->height) * frame->stride;
    while (out.size() < at + size) ASSERT_TRUE(more());
    std::string picture;
    for (int y = 0; y < kHeight; ++y) picture += out.substr(at + std::size_t(y) * frame->stride, kWidth * 4);
    pictures.push_back(std::move(picture));
    at += size;
  }
  (void)g_output_stream_write_all(commands, "quit\n", 5, nullptr, nullptr, nullptr);
  (void)g_output_stream_close(commands, nullptr, nullptr);
  ASSERT_TRUE(g_subprocess_wait(helper.get(), nullptr, nullptr));
  ASSERT_TRUE(ended);
  ASSERT_GE(pictures.size(), 6u);
  expect_sliding(pictures, kWidth, kHeight);
}

// With shared frame slots the helper fills only slots the window has let go: while the window
// holds every one, their pictures stay as they were; once it lets them go, playing goes on into
// them, each picture a later one than the one before it.
TEST_F(PlayerStreams, TheHelperFillsOnlySlotsTheWindowHasLetGo) {
  need_files();
  constexpr int kWidth = 64, kHeight = 48;
  const std::size_t slot_bytes = player_slot_bytes(kWidth, kHeight);
  const std::size_t total = kPlayerSlotHead + kPlayerFrameSlots * slot_bytes;
  const int memory = memfd_create("test-slots", MFD_CLOEXEC);
  ASSERT_GE(memory, 0);
  ASSERT_EQ(ftruncate(memory, off_t(total)), 0);
  void* mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* map = static_cast<char*>(mapped);
  auto state = [&](std::uint32_t slot) { return std::atomic_ref<std::uint32_t>(reinterpret_cast<std::uint32_t*>(map)[slot]); };
  Ref<GSubprocessLauncher> launcher =
      adopt(g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE)));
  g_subprocess_launcher_take_fd(launcher.get(), memory, 3);
  g_subprocess_launcher_setenv(launcher.get(), kPlayerSlotsVariable, std::format("3 {}", slot_bytes).c_str(), TRUE);
  Ref<GSubprocess> helper = play_sliding(launcher.get());
  ASSERT_TRUE(helper);
  GOutputStream* commands = g_subprocess_get_stdin_pipe(helper.get());
  GDataInputStream* events = g_data_input_stream_new(g_subprocess_get_stdout_pipe(helper.get()));
  auto picture_in = [&](std::uint32_t slot, std::uint32_t stride) {
    std::string picture;
    const char* at = map + kPlayerSlotHead + slot * slot_bytes;
    for (int y = 0; y < kHeight; ++y) picture.append(at + std::size_t(y) * stride, kWidth * 4);
    return picture;
  };
  std::vector<std::string> pictures;
  std::vector<std::pair<player::SlotFrame, std::string>> held;
  bool ended = false;
  while (!ended) {
    gchar* line = g_data_input_stream_read_line(events, nullptr, nullptr, nullptr);
    if (line == nullptr) break;
    std::optional<PlayerEvent> event = parse_player_event(line);
    g_free(line);
    if (!event) continue;  // the greeting
    ended = std::holds_alternative<player::Ended>(*event);
    ASSERT_FALSE(std::holds_alternative<player::FrameHeader>(*event)) << "a picture came down the pipe";
    const auto* frame = std::get_if<player::SlotFrame>(&*event);
    if (frame == nullptr) continue;
    ASSERT_EQ(frame->shape.width, std::uint32_t(kWidth));
    ASSERT_EQ(frame->shape.height, std::uint32_t(kHeight));
    ASSERT_LT(frame->slot, kPlayerFrameSlots);
    EXPECT_TRUE(frame->opaque);
    for (const auto& [other, picture] : held) ASSERT_NE(other.slot, frame->slot) << "a held slot was filled";
    pictures.push_back(picture_in(frame->slot, frame->shape.stride));
    held.emplace_back(*frame, pictures.back());
    if (held.size() < kPlayerFrameSlots) continue;
    // Every slot held: the helper goes on decoding, but writes into none of them.
    g_usleep(300'000);
    for (const auto& [other, picture] : held) EXPECT_EQ(picture_in(other.slot, other.shape.stride), picture);
    for (const auto& [other, picture] : held) state(other.slot).store(0, std::memory_order_release);
    held.clear();
  }
  g_object_unref(events);
  (void)g_output_stream_write_all(commands, "quit\n", 5, nullptr, nullptr, nullptr);
  (void)g_output_stream_close(commands, nullptr, nullptr);
  ASSERT_TRUE(g_subprocess_wait(helper.get(), nullptr, nullptr));
  munmap(mapped, total);
  ASSERT_TRUE(ended);
  ASSERT_GE(pictures.size(), 6u);
  // Blue first in a slot; the sliding is the same whatever the byte order.
  expect_sliding(pictures, kWidth, kHeight);
}

// A paused helper, and one at the end of its recording, sleeps until a command or a bus message
// comes: its main thread does not wake every few tens of milliseconds to look.
TEST_F(PlayerStreams, TheHelperSleepsWhilePausedAndAtTheEnd) {
  need_files();
  Ref<GSubprocessLauncher> launcher =
      adopt(g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE)));
  const std::string uri = uri_of(folder_ / "tone.wav");
  const gchar* argv[] = {std::getenv("TW_PROGRAM"), "--tw-play-media", "audio", "1", "1", uri.c_str(), nullptr};
  Ref<GSubprocess> helper = adopt(g_subprocess_launcher_spawnv(launcher.get(), argv, nullptr));
  ASSERT_TRUE(helper);
  GOutputStream* commands = g_subprocess_get_stdin_pipe(helper.get());
  GDataInputStream* events = g_data_input_stream_new(g_subprocess_get_stdout_pipe(helper.get()));
  auto wait_for = [&](auto is_it) {
    while (gchar* line = g_data_input_stream_read_line(events, nullptr, nullptr, nullptr)) {
      std::optional<PlayerEvent> event = parse_player_event(line);
      g_free(line);
      if (event && is_it(*event)) return true;
    }
    return false;
  };
  const std::string status = std::format("/proc/{0}/task/{0}/status", g_subprocess_get_identifier(helper.get()));
  auto wakeups_in = [&](gulong microseconds) {
    auto count = [&] {
      std::ifstream in(status);
      std::string line;
      while (std::getline(in, line))
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
      return -1L;
    };
    const long before = count();
    g_usleep(microseconds);
    return count() - before;
  };
  ASSERT_TRUE(wait_for([](const PlayerEvent& e) { return std::holds_alternative<player::Ready>(e); }));
  // Looking every 40 ms would be 15 wakeups.
  EXPECT_LT(wakeups_in(600'000), 5);
  ASSERT_TRUE(g_output_stream_write_all(commands, "play\n", 5, nullptr, nullptr, nullptr));
  ASSERT_TRUE(wait_for([](const PlayerEvent& e) { return std::holds_alternative<player::Ended>(e); }));
  EXPECT_LT(wakeups_in(600'000), 5);
  g_object_unref(events);
  (void)g_output_stream_write_all(commands, "quit\n", 5, nullptr, nullptr, nullptr);
  (void)g_output_stream_close(commands, nullptr, nullptr);
  ASSERT_TRUE(g_subprocess_wait(helper.get(), nullptr, nullptr));
  EXPECT_TRUE(g_subprocess_get_if_exited(helper.get()));
}

TEST_F(PlayerStreams, ABrokenHelperStopsTheStream) {
  const char* scripts[] = {
      "exit 0",                                            // ends before its greeting
      "echo 'tw-player 1'; echo 'frame 4097 1 16388'; sleep 30",  // too wide a frame
      "echo 'tw-player 1'; echo 'frame 10 10 104'; sleep 30",     // too much padding
      "echo 'tw-player 1'; printf 'frame 2 2 8\\nshort'; exit 0",  // fewer bytes than the frame
      "echo 'tw-player 1'; echo 'hello'; sleep 30",               // not a line of the protocol
      "echo 'tw-player 1'; echo 'slot-frame 2 2 8 4 1'; sleep 30",  // past the last slot
      "echo 'tw-player 1'; echo 'slot-frame 4097 1 16388 0 1'; sleep 30",  // too wide for a slot
  };
  for (const char* script : scripts) {
    stand_in(script);
    Ref<TwPlayerStream> stream = PlayerStream::start("/nowhere/a.webm", "", PlayerKind::Video, 64, 64);
    ASSERT_TRUE(spin_until([&] { return gtk_media_stream_get_error(GTK_MEDIA_STREAM(stream.get())); }, 10000)) << script;
    EXPECT_EQ(error_of(stream.get()), "The player stopped") << script;
    EXPECT_TRUE(PlayerStream::is_stopped(stream.get()));
  }
  stand_in("echo 'tw-player 1'; echo 'failed no decoder for this'; sleep 30");
  Ref<TwPlayerStream> failed = PlayerStream::start("/nowhere/a.webm", "", PlayerKind::Video, 64, 64);
  ASSERT_TRUE(spin_until([&] { return gtk_media_stream_get_error(GTK_MEDIA_STREAM(failed.get())); }, 10000));
  EXPECT_EQ(error_of(failed.get()), "no decoder for this");
}

}  // namespace
}  // namespace tw
