// The application's side of media details: the built program runs as the helper, and stand-in
// helpers (shell scripts) show what answers are refused.
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <fstream>

#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/tests/player/helper_scripts.hpp"
#include "tw-app/player/media_details_reader.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

using testing::spin_until;
using testing::uri_of;

class MediaDetailsReader : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-media-reader-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
    const char* program = std::getenv("TW_PROGRAM");
    ASSERT_NE(program, nullptr);
    use_helper_program(program);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // A stand-in helper that runs `body` as a shell script.
  void stand_in(const std::string& body) { testing::stand_in_helper(folder_, body); }
  struct Outcome {
    bool done = false;
    std::optional<MediaDetails> details;
  };
  // The callback owns a share of the outcome, so an answer that arrives after the caller has
  // dropped its own share still writes to live memory.
  std::shared_ptr<Outcome> start(const std::string& uri, MediaKind kind, std::optional<std::uint64_t> size = {}) {
    auto outcome = std::make_shared<Outcome>();
    read_media_details_async(uri, kind, size, slot_, [outcome](std::optional<MediaDetails> d) {
      outcome->done = true;
      outcome->details = std::move(d);
    });
    return outcome;
  }
  // A timeout also returns no details, but it fails the test here, so it cannot pass for a refused
  // answer.
  std::optional<MediaDetails> await(const std::shared_ptr<Outcome>& outcome) {
    EXPECT_TRUE(spin_until([&] { return outcome->done; }, 15000));
    return outcome->details;
  }
  fs::path folder_;
  MediaHelperSlot slot_ = std::make_shared<MediaHelperCell>();
};

TEST_F(MediaDetailsReader, TheProgramAnswersForAudioAndUnreadableFiles) {
  const fs::path ogg = folder_ / "tone.ogg";
  const std::string make = "gst-launch-1.0 -q audiotestsrc num-buffers=20 ! taginject tags=\"title=Tide\" ! audioconvert ! "
                           "vorbisenc ! oggmux ! filesink location=" + ogg.string();
  // GLib splits the command without a shell and strips the quotes round the tag.
  gint status = 1;
  if (!g_spawn_command_line_sync(make.c_str(), nullptr, nullptr, &status, nullptr) || status != 0)
    TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the file");
  std::optional<MediaDetails> audio = await(start(uri_of(ogg), MediaKind::Audio, fs::file_size(ogg)));
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->title, "Tide");
  EXPECT_TRUE(audio->rating_readable);
  EXPECT_TRUE(audio->sample_rate);
  EXPECT_FALSE(slot_->helper);

  // GStreamer's own log sent to standard output does not spoil the answer line.
  g_setenv("GST_DEBUG", "*:5", TRUE);
  // Set in this process for the helper to inherit, and unset only once the answer is in.
  g_setenv("GST_DEBUG_FILE", "/dev/stdout", TRUE);
  std::optional<MediaDetails> logged = await(start(uri_of(ogg), MediaKind::Audio));
  g_unsetenv("GST_DEBUG");
  g_unsetenv("GST_DEBUG_FILE");
  ASSERT_TRUE(logged);
  EXPECT_EQ(logged->title, "Tide");

  // A picture that cannot be opened still gets a record: every field absent.
  std::optional<MediaDetails> none = await(start(uri_of(folder_ / "missing.png"), MediaKind::Picture));
  // An empty record differs from no record, which is what a refused answer gives.
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, MediaDetails{});
}

TEST_F(MediaDetailsReader, TheHelperSeesItsArguments) {
  const fs::path seen = folder_ / "args";
  // The shell's printf repeats its format for each argument, so an empty one shows as two bars in
  // a row: here the size, which was not given.
  stand_in("printf '%s|' \"$@\" > '" + seen.string() + "'; printf '{\"rating_readable\":true}'");
  ASSERT_TRUE(await(start("file:///x%20y.ogg", MediaKind::Video)));
  std::ifstream in(seen);
  std::string args((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(args, "--tw-read-media-details|video|file:///x%20y.ogg||");
  ASSERT_TRUE(await(start("file:///a.flac", MediaKind::Audio, 1234)));
  std::ifstream again(seen);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "--tw-read-media-details|audio|file:///a.flac|1234|");
}

TEST_F(MediaDetailsReader, AnswersThatAreRefused) {
  const std::string record = "{\"rating_readable\":true}";
  // The record is 24 bytes, so padding of the limit less 24 makes the answer exactly the limit
  // long.
  const std::string pad_to_limit = std::to_string(kMediaAnswerLimit - record.size());
  // Trailing white space is accepted, but other trailing text is not. A complete record is still
  // refused when the helper exits with 1 or dies by a signal.
  struct Case {
    std::string script;
    bool reads;
  } cases[] = {
      {"printf '" + record + "\\n\\n  '", true},
      {"printf '" + record + "x'", false},
      {"printf '" + record + "'; exit 1", false},
      {"printf '" + record + "'; kill -9 $$", false},
      {"true", false},
      // Exactly the limit is read; one byte more is refused.
      {"printf '" + record + "'; head -c " + pad_to_limit + " /dev/zero | tr '\\0' ' '", true},
      {"printf '" + record + "'; head -c " + std::to_string(kMediaAnswerLimit - record.size() + 1) +
           " /dev/zero | tr '\\0' ' '",
       false},
      // A helper that never stops talking is ended, not read to the end.
      {"printf '" + record + "'; exec yes", false},
  };
  for (const Case& c : cases) {
    stand_in(c.script);
    EXPECT_EQ(await(start("file:///a.ogg", MediaKind::Audio)).has_value(), c.reads) << c.script;
    EXPECT_FALSE(slot_->helper) << c.script;
  }
}

TEST_F(MediaDetailsReader, ANewerRequestEndsTheOlderHelper) {
  // The third argument is the URI. The slow helper sleeps for 30 seconds, so finishing within the
  // 5 allowed below means it was ended early.
  stand_in("if [ \"$3\" = file:///slow ]; then sleep 30; fi; printf '{\"rating_readable\":true}'");
  auto first = start("file:///slow", MediaKind::Audio);
  auto second = start("file:///quick", MediaKind::Audio);
  EXPECT_TRUE(await(second));
  ASSERT_TRUE(spin_until([&] { return first->done; }, 5000));
  EXPECT_FALSE(first->details);
}

TEST_F(MediaDetailsReader, AHelperThatCannotStartAnswersLaterAndLeavesTheRunningOne) {
  stand_in("sleep 30; printf '{\"rating_readable\":true}'");
  auto running = start("file:///slow", MediaKind::Audio);
  ASSERT_TRUE(slot_->helper);
  GSubprocess* const older = slot_->helper.get();
  use_helper_program((folder_ / "missing").string());
  auto failed = start("file:///b.ogg", MediaKind::Audio);
  // Even a failed start reports through the main loop, not from inside the call.
  EXPECT_FALSE(failed->done);
  EXPECT_FALSE(await(failed));
  EXPECT_EQ(slot_->helper.get(), older);
  EXPECT_FALSE(running->done);
  // This kills only the shell. Its sleep may still hold the output pipe, so the answer must not
  // depend on that pipe closing.
  g_subprocess_force_exit(older);
  EXPECT_FALSE(await(running));
}

}  // namespace
}  // namespace tw
