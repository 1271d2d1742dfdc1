// Scenes played by the built program (--scene): the captured frame and its hotspots, the first
// window's start-up marks, failures, and a save dialog's scene served as a portal serves it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "program.hpp"

namespace {

using twtest::run;
using twtest::tmp_path;

// Holds the program to its output: a picture of exactly the size asked for in TIDEWELL_SIZE, and a
// hotspot file that is valid JSON with a fixed first line.
TEST(ScriptedScene, CapturesTheVisibleFrameAndItsHotspots) {
  std::string png = tmp_path("scene.png"), hotspots = tmp_path("scene.json");
  auto result = run({}, {{"TIDEWELL_SNAPSHOT", png}, {"TIDEWELL_SIZE", "640x400"}, {"TIDEWELL_HOTSPOTS", hotspots},
                         {"TIDEWELL_THEME", "light"}, {"TIDEWELL_SCENE", "wait=50"}});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Tidewell snapshot: first frame at "), std::string::npos) << result.err;
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(png.c_str(), &error);
  // The loader returns null and sets the error when it fails; the inner test keeps the message
  // from being read through a null error.
  ASSERT_NE(picture, nullptr) << (error ? error->message : "");
  EXPECT_EQ(gdk_pixbuf_get_width(picture), 640);
  EXPECT_EQ(gdk_pixbuf_get_height(picture), 400);
  // The frame has no shadow: even its corner pixels are the window's own, opaque.
  int stride = gdk_pixbuf_get_rowstride(picture), channels = gdk_pixbuf_get_n_channels(picture);
  const guchar* pixels = gdk_pixbuf_read_pixels(picture);
  // Two pixels in from the top left corner, two in from the bottom right (the last pixel is 639,
  // 399), and the centre.
  for (auto [x, y] : {std::pair{2, 2}, std::pair{637, 397}, std::pair{320, 200}}) {
    // Rows lie stride bytes apart, which may be more than width times channels. With 4 channels
    // and a stride of 2560, the pixel 2, 2 starts at byte 5128.
    const guchar* p = pixels + y * stride + x * channels;
    // A picture with 3 channels has no alpha and is opaque by its format, so there is nothing to
    // test.
    if (channels == 4) {
      EXPECT_EQ(p[3], 255) << x << "," << y;
    }
  }
  g_object_unref(picture);
  std::ifstream in(hotspots);
  std::string head;
  std::getline(in, head);
  // Compared as text, so spacing and the order of the keys count too, which the parse below would
  // not notice.
  EXPECT_EQ(head, "{\"width\": 640, \"height\": 400, \"hotspots\": [");
  std::stringstream whole;
  // Opens the file a second time, because the first stream has already read past the head.
  whole << std::ifstream(hotspots).rdbuf();
  // With exceptions turned off, bad JSON gives a discarded value, which the next line turns into a
  // test failure.
  auto parsed = nlohmann::json::parse(whole.str(), nullptr, false);
  ASSERT_FALSE(parsed.is_discarded());
  EXPECT_TRUE(parsed["hotspots"].is_array());
}

TEST(ScriptedScene, TheFirstWindowTracesItsOwnStartupMarks) {
  std::string png = tmp_path("traced.png");
  auto result = run({}, {{"TIDEWELL_SNAPSHOT", png}, {"TW_STARTUP_TRACE", "1"}});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto built = result.err.find("tw-startup built ");
  // The whole prefix is needed: "painted " alone would also be found inside "list-painted ".
  const auto painted = result.err.find("tw-startup painted ");
  // A missing mark gives npos, the largest offset, which could pass a less-than comparison; so
  // each mark is asserted before it is compared.
  ASSERT_NE(built, std::string::npos) << result.err;
  ASSERT_NE(painted, std::string::npos) << result.err;
  EXPECT_LT(built, painted);
  // The first listing is marked, and so is the frame painted after it.
  const auto listed = result.err.find("tw-startup listed ");
  const auto list_painted = result.err.find("tw-startup list-painted ");
  ASSERT_NE(listed, std::string::npos) << result.err;
  ASSERT_NE(list_painted, std::string::npos) << result.err;
  // Offsets in the error output stand for order in time. No order is asked for between the first
  // paint and the first listing.
  EXPECT_LT(built, listed);
  EXPECT_LT(listed, list_painted);
  // Only later windows of the process carry the "window-" marks.
  EXPECT_EQ(result.err.find("tw-startup window-built "), std::string::npos);
  // Without TW_STARTUP_TRACE the same run must print no marks at all.
  auto quiet = run({}, {{"TIDEWELL_SNAPSHOT", png}});
  EXPECT_EQ(quiet.err.find("tw-startup "), std::string::npos);
}

// The runs share one picture path. As none of them may write it, finding a file there after a run
// means that a failed scene left a picture.
TEST(ScriptedScene, FailuresEndWithAMessageAndCodeOne) {
  std::string png = tmp_path("failed.png");
  auto step = run({}, {{"TIDEWELL_SNAPSHOT", png}, {"TIDEWELL_SCENE", "action=no-such-action"}});
  EXPECT_EQ(step.exit_code, 1);
  EXPECT_NE(step.err.find("Tidewell snapshot: the scene step Action { name: \"no-such-action\", target: None } failed: "
                          "the window has no action \u201cno-such-action\u201d"),
            std::string::npos)
      << step.err;
  EXPECT_FALSE(g_file_test(png.c_str(), G_FILE_TEST_EXISTS));
  // A tab number beyond every tab fails, however large.
  auto tab = run({}, {{"TIDEWELL_SNAPSHOT", png}, {"TIDEWELL_SCENE", "tab-menu=18446744073709551615"}});
  EXPECT_EQ(tab.exit_code, 1) << tab.err;
  EXPECT_NE(tab.err.find("the scene step TabMenu(18446744073709551615) failed: there is no tab 18446744073709551615"),
            std::string::npos)
      << tab.err;
  EXPECT_FALSE(g_file_test(png.c_str(), G_FILE_TEST_EXISTS));
  auto dialog = run({}, {{"TIDEWELL_SNAPSHOT", png}, {"TIDEWELL_DIALOG", "1"}});
  EXPECT_EQ(dialog.exit_code, 1);
  EXPECT_NE(dialog.err.find("the scene step TIDEWELL_DIALOG=1 failed: the scene opened no dialog"), std::string::npos);
  // A Save dialog needs the session bus: without one the run ends plainly, not with a crash.
  auto no_bus = run({}, {{"TIDEWELL_SNAPSHOT", png}, {"TIDEWELL_SAVE_DIALOG", "1"},
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
  // Tells an end by a signal from an ordinary exit, which the code alone might not make plain.
  EXPECT_FALSE(no_bus.signalled) << no_bus.err;
  EXPECT_EQ(no_bus.exit_code, 1) << no_bus.err;
  EXPECT_NE(no_bus.err.find("Tidewell snapshot: the Save dialog needs a session bus"), std::string::npos) << no_bus.err;
}

TEST(ScriptedScene, ASaveDialogSceneServesItsRequestLikeAPortals) {
  std::string png = tmp_path("save-dialog.png");
  // A picture left by an earlier run would satisfy the last check; removing an absent file is no
  // error.
  std::filesystem::remove(png);
  auto result = run({}, {{"TIDEWELL_SNAPSHOT", png}, {"TIDEWELL_SAVE_DIALOG", "1"}, {"TIDEWELL_START", g_get_tmp_dir()}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(g_file_test(png.c_str(), G_FILE_TEST_EXISTS)) << result.err;
}

TEST(ScriptedScene, AWindowGoneBeforeTheCaptureFailsAndSavesNoSession) {
  std::string png = tmp_path("gone.png");
  auto config = std::filesystem::path(g_get_user_config_dir());
  // Counts the session files at any depth below the configuration folder. The error code forms do
  // not throw: if the folder is missing the iterator is at its end at once and the count is 0.
  auto sessions = [&] {
    int found = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(config, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      found += it->path().filename() == "session.json";
    return found;
  };
  // Earlier tests may have left session files, so the count is compared with this one and not with
  // 0.
  const int before = sessions();
  // The quit key closes the window while the scene still has a step to run.
  auto quit = run({}, {{"TIDEWELL_SNAPSHOT", png}, {"TIDEWELL_SCENE", "key=<Control>q;wait=50"}});
  EXPECT_FALSE(quit.signalled) << quit.err;
  EXPECT_EQ(quit.exit_code, 1) << quit.err;
  EXPECT_NE(quit.err.find("Tidewell snapshot: the window went away before the capture"), std::string::npos)
      << quit.err;
  EXPECT_FALSE(g_file_test(png.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(sessions(), before);
}

}  // namespace
