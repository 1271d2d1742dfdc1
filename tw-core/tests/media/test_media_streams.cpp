// Audio and video facts of real files made by gst-launch-1.0, read through GStreamer.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>

#include "tw-core/media/media_streams.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Has GStreamer's command line tool make three small files, then checks the facts read back from
// them. The files are made once for the whole suite in a temporary folder, and a flag records
// whether that worked; SetUp looks at it before every test. The tests go through a helper that
// turns a file name into a URI and returns a new record. Expected lengths and rates follow from
// the numbers in the pipelines, so the two must be changed together.
class MediaStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gchar* dir = g_dir_make_tmp("tw-media-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
    // The buffer counts, rates, sizes and tags here are the source of the values expected below.
    const struct {
      const char* name;
      const char* pipeline;
    } files[] = {
        {"tone.wav", "audiotestsrc num-buffers=43 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! wavenc"},
        {"tagged.ogg",
         "audiotestsrc num-buffers=40 ! audio/x-raw,rate=48000,channels=1 ! "
         "taginject tags=\"title=Tide,artist=Ann,album=Shore,track-number=(uint)3\" ! audioconvert ! vorbisenc ! oggmux"},
        {"clip.webm",
         "videotestsrc num-buffers=15 ! video/x-raw,width=320,height=240,framerate=30000/1001 ! vp8enc ! webmmux"},
    };
    for (const auto& f : files) {
      const std::string command = std::string("gst-launch-1.0 -q ") + f.pipeline + " ! filesink location=" +
                                  (folder_ / f.name).string();
      gchar* err = nullptr;
      gint status = 0;
      // A true result from the spawn call just means that the tool ran; its exit status must be 0
      // as well.
      made_ = g_spawn_command_line_sync(command.c_str(), nullptr, &err, &status, nullptr) && status == 0;
      g_free(err);
      // The flag is overwritten for each file, so without this return a later success would hide
      // an earlier failure.
      if (!made_) return;
    }
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }
  void SetUp() override {
    if (!made_) TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the files");
  }
  // size is optional, so a test can choose whether the reader is told the file's length in bytes.
  static MediaDetails read(const char* name, std::optional<std::uint64_t> size = std::nullopt) {
    gchar* uri = g_filename_to_uri((folder_ / name).c_str(), nullptr, nullptr);
    MediaDetails record;
    read_media_streams(uri, size, record);
    g_free(uri);
    return record;
  }
  // Static, because the suite's static set-up fills them before any test object exists.
  static inline fs::path folder_;
  static inline bool made_ = false;
};

TEST_F(MediaStreams, AudioFactsAndTags) {
  MediaDetails wav = read("tone.wav", fs::file_size(folder_ / "tone.wav"));
  EXPECT_TRUE(wav.rating_readable);
  EXPECT_EQ(wav.channels, 2u);
  EXPECT_EQ(wav.sample_rate, 44100u);
  ASSERT_TRUE(wav.length);
  // 43 buffers of 1024 samples at 44100 per second last about 0.998 seconds. The length is in
  // nanoseconds, hence the division.
  EXPECT_NEAR(double(*wav.length) / 1e9, 43.0 * 1024 / 44100, 0.05);
  // 16-bit stereo PCM: about 1,411 kbps whether the rate was reported or worked out.
  ASSERT_TRUE(wav.audio_bitrate);
  EXPECT_NEAR(double(*wav.audio_bitrate), 1'411'200.0, 20'000.0);
  EXPECT_FALSE(wav.frame_width);

  // No size is handed in here, yet a bit rate is still expected at the end.
  MediaDetails ogg = read("tagged.ogg");
  EXPECT_EQ(ogg.title, "Tide");
  EXPECT_EQ(ogg.artists, "Ann");
  EXPECT_EQ(ogg.album, "Shore");
  EXPECT_EQ(ogg.track, 3u);
  EXPECT_EQ(ogg.channels, 1u);
  EXPECT_EQ(ogg.sample_rate, 48000u);
  EXPECT_TRUE(ogg.audio_bitrate);
}

TEST_F(MediaStreams, VideoFacts) {
  MediaDetails webm = read("clip.webm", fs::file_size(folder_ / "clip.webm"));
  EXPECT_EQ(webm.frame_width, 320u);
  EXPECT_EQ(webm.frame_height, 240u);
  // Kept as the exact fraction from the pipeline, not rounded to 29.97.
  EXPECT_EQ(webm.frame_rate, (U32Pair{30000, 1001}));
  EXPECT_FALSE(webm.channels);
  ASSERT_TRUE(webm.length);
  // 15 frames of 1001/30000 seconds each make about 0.5 seconds.
  EXPECT_NEAR(double(*webm.length) / 1e9, 15 * 1001.0 / 30000, 0.1);
  // No stream reports a rate: the file's size over its time gives both.
  EXPECT_TRUE(webm.total_bitrate);
  EXPECT_EQ(webm.data_rate, webm.total_bitrate);
}

TEST_F(MediaStreams, NoStreamLeavesTheRecordEmpty) {
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // the file is read. Its name says Ogg, but its content does not.
  std::ofstream(folder_ / "noise.ogg") << std::string(5000, 'x');
  // Comparing with a default record also proves that rating_readable stays false when no stream is
  // found.
  EXPECT_EQ(read("noise.ogg"), MediaDetails{});
  EXPECT_EQ(read("missing.webm"), MediaDetails{});
}

}  // namespace
}  // namespace tw
